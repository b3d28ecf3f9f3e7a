/*
 * Asks the processor for its features, caps the wanted level at its best, and keeps the result in
 * one function-local static that level() and bytePermutes() read. Whichever call to choice() comes
 * first fills it, normally atStart's before main. levelFor() reads no process state, so it can be
 * tried with any best level.
 */
#include "simd/simd.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace simd {

namespace {

// levelFor() searches only this list, so a level left out would be reported as an unknown name.
constexpr Level kAll[] = {Level::kScalar, Level::kSse, Level::kAvx2, Level::kAvx512};

struct Choice {
  Level level = Level::kScalar;
  bool permutes = false;
};

Level processorBest() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  // Both are needed: a processor with F but not BW falls through to the AVX2 test.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) {
    return Level::kAvx512;
  }
  if (__builtin_cpu_supports("avx2")) return Level::kAvx2;
  if (__builtin_cpu_supports("ssse3")) return Level::kSse;
#endif
  return Level::kScalar;
}

bool processorPermutes() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  return __builtin_cpu_supports("avx512vbmi");
#else
  return false;
#endif
}

const Choice& choice() {
  static const Choice chosen = [] {
    Choice c;
    std::string complaint;
    c.level = levelFor(std::getenv("FADEWELL_SIMD"), best(), complaint);
    if (!complaint.empty())
      std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, complaint.c_str());
    // Tied to the chosen level, so FADEWELL_SIMD=avx2 turns the permutes off even where the
    // processor has them.
    c.permutes = c.level == Level::kAvx512 && processorPermutes();
    return c;
  }();
  return chosen;
}

// At start, so that a complaint comes before anything the program does.
[[maybe_unused]] const Choice& atStart = choice();

}  // namespace

Level level() { return choice().level; }

Level best() {
  static const Level has = processorBest();
  return has;
}

bool bytePermutes() { return choice().permutes; }

const char* levelName(Level level) {
  switch (level) {
    case Level::kScalar:
      return "scalar";
    case Level::kSse:
      return "sse";
    case Level::kAvx2:
      return "avx2";
    case Level::kAvx512:
      return "avx512";
  }
  return "scalar";
}

Level levelFor(const char* wanted, Level best, std::string& complaint) {
  complaint.clear();
  if (wanted == nullptr || *wanted == '\0') return best;
  for (Level l : kAll) {
    // Relies on Level's ascending order: "avx512" with best kAvx2 gives kAvx2, without a
    // complaint.
    if (strcasecmp(wanted, levelName(l)) == 0) return l < best ? l : best;
  }
  complaint = std::string("FADEWELL_SIMD is \"") + wanted +
              "\", not scalar, sse, avx2 or avx512: using " + levelName(best);
  return best;
}

}  // namespace simd
