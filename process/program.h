// What Fadewell's programs share as processes: the program's name, set once
// at the start; the one-line failure that ends it; names quoted onto one
// line for its messages; and what is removed however it ends (by fail() or
// by an ending signal, see ending_signals.h).
//
//   int main(int argc, char** argv) {
//     setProgramName("fadewell-compare");
//     ...
//     if (trouble) fail("cannot read " + quotedName(path));  // "fadewell-compare: cannot read …"
//   }

#ifndef FADEWELL_PROCESS_PROGRAM_H
#define FADEWELL_PROCESS_PROGRAM_H

#include <string>

// The name that starts each of the program's messages. Until it is set,
// the name the program was started by, without its folder.
void setProgramName(const char* name);
const char* programName();

// "NAME: message" on standard error, the cleanups run (cleanUpAtEnd) and a
// part file removed, status 1 or what setFailStatus last set.
[[noreturn]] void fail(const std::string& message);
void setFailStatus(int status);

// `text` with control characters, backslashes and quotes escaped (\n, \t,
// \\, \", \xHH), so it always stays on one line; quotedName puts it in
// double quotes.
std::string escapedText(const std::string& text);
std::string quotedName(const std::string& name);

// Adds `cleanup` to what fail() and the ending signals' handler run, in
// the order added, before the process ends. It must be safe in a signal
// handler (system calls only) and do nothing when there is nothing to do.
// A few at most (four); the same one added again is run once.
void cleanUpAtEnd(void (*cleanup)());

// Runs the cleanups, a part file's removal first. Safe in a signal handler.
void runEndCleanups();

// A file being written (a new file that replaces another once whole):
// until forgetPartFile, the cleanups remove it too, in the process that
// named it. One at a time.
void removePartFileAtEnd(const std::string& path);
void forgetPartFile();

#endif
