/*
 * Builds the whole page in one string, then puts it in place as index.html. writeReport works out
 * the relative way from the page's folder to each picture folder, and row joins those ways to a
 * pair's path, so the pictures are linked and not copied. Text enters the string through htmlText
 * and paths through urlOf. The bytes go to a part file in the same folder, renamed to index.html
 * only once they are all written and the file is closed without error, so a failed write leaves an
 * earlier page as it was.
 */
#include "compare/report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compare/json.h"
#include "process/ending_signals.h"
#include "process/program.h"

namespace compare {
namespace {

// Empty parts are dropped: "/a//b/" gives "a" and "b", and "/" gives none. "." and ".." are kept
// as ordinary parts, so paths need resolving before they are compared.
std::vector<std::string> partsOf(const std::string& path) {
  std::vector<std::string> parts;
  for (size_t from = 0; from <= path.size();) {
    size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    if (slash > from) parts.push_back(path.substr(from, slash - from));
    from = slash + 1;
  }
  return parts;
}

// The way from folder `from` to folder `to`, both whole paths with every
// link resolved: "../../b/" or "".
std::string wayBetween(const std::string& from, const std::string& to) {
  const std::vector<std::string> a = partsOf(from), b = partsOf(to);
  size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  // From /a/b/c to /a/d, common is 1: two "../" climb out of c and b, then "d/" goes down. The
  // result is empty or ends in '/', so a picture's path can be appended directly.
  std::string way;
  for (size_t i = common; i < a.size(); ++i) way += "../";
  for (size_t i = common; i < b.size(); ++i) way += b[i] + "/";
  return way;
}

// A path that realpath cannot resolve comes back unchanged.
std::string resolvedFolder(const std::string& path) {
  char out[PATH_MAX];
  return realpath(path.c_str(), out) != nullptr ? std::string(out) : path;
}

// Dragging across a swipe shows the second picture left of the pointer,
// the first right of it. No name is in the script: they are in the page.
const char* const kScript = R"(
for (const swipe of document.querySelectorAll('.swipe')) {
  const over = swipe.querySelector('.over');
  let held = false;
  const to = (e) => {
    const box = swipe.getBoundingClientRect();
    const x = Math.max(0, Math.min(box.width, e.clientX - box.left));
    over.style.width = x + 'px';
    swipe.dataset.at = Math.round(100 * x / box.width);
  };
  swipe.addEventListener('pointerdown', (e) => {
    held = true;
    swipe.setPointerCapture(e.pointerId);
    to(e);
    e.preventDefault();
  });
  swipe.addEventListener('pointermove', (e) => { if (held) to(e); });
  swipe.addEventListener('pointerup', () => { held = false; });
}
)";

// The upper box of a swipe clips its picture: dragging changes the box's width, while the picture
// inside keeps --w, the lower picture's shown width as kSizing sets it. The 50% start matches the
// data-at that row writes.
const char* const kStyle = R"(
body { font: 14px sans-serif; margin: 1em; background: #fff; color: #111; }
table { border-collapse: collapse; }
td, th { border-top: 1px solid #ccc; padding: 0.5em; vertical-align: top; text-align: left; }
th code { white-space: pre-wrap; word-break: break-all; }
pre { margin: 0; white-space: pre-wrap; }
figure { margin: 0 0.5em 0 0; display: inline-block; vertical-align: top; }
figcaption { font-size: 12px; color: #555; }
img { max-width: 320px; image-rendering: pixelated; display: block; }
.swipe { position: relative; display: inline-block; cursor: ew-resize; user-select: none;
  touch-action: none; outline: 1px solid #999; }
.swipe img { max-width: 320px; pointer-events: none; }
.swipe .over { position: absolute; left: 0; top: 0; bottom: 0; width: 50%; overflow: hidden;
  border-right: 2px solid #e0f; }
.swipe .over img { max-width: none; width: var(--w); }
.missing { color: #a00; }
)";

std::string image(const std::string& url, const std::string& caption) {
  return "<figure><img src=\"" + htmlText(url) + "\" alt=\"\"><figcaption>" + htmlText(caption) +
         "</figcaption></figure>";
}

std::string row(const ReportRow& r, const std::string ways[2]) {
  // The ways are already URL-encoded, so only the path is encoded here; a second pass would turn a
  // '%' into "%25".
  const std::string first = ways[0] + urlOf(r.path), second = ways[1] + urlOf(r.path);
  std::string h = "<tr class=\"pair\"><th><code>" + htmlText(r.path) + "</code></th><td>";
  h += "<pre class=\"numbers\">" + htmlText(r.lines) + "</pre>";
  if (r.only >= 0) {
    h += "<p class=\"missing\">only in the " + std::string(r.only == 0 ? "first" : "second") +
         " folder</p>" + image(r.only == 0 ? first : second, r.only == 0 ? "first" : "second");
  } else {
    // The second picture's width is the first's on the page: the swipe
    // keeps them one over the other.
    h += "<div class=\"swipe\" data-at=\"50\"><img class=\"under\" src=\"" + htmlText(first) +
         "\" alt=\"\"><div class=\"over\"><img src=\"" + htmlText(second) +
         "\" alt=\"\"></div></div>";
    h += image(first, "first") + image(second, "second");
    // The marks lie under the page's own folder, so their link takes no way. The suffix follows
    // the full name: "b/x.png" links to "b/x.png.png".
    if (r.marks) h += image(urlOf(r.path + ".png"), "marks");
  }
  return h + "</td></tr>\n";
}

// Sizes the swipe's upper picture as the lower one is shown, once both
// are in.
const char* const kSizing = R"(
for (const swipe of document.querySelectorAll('.swipe')) {
  const under = swipe.querySelector('.under');
  const fit = () => swipe.style.setProperty('--w', under.getBoundingClientRect().width + 'px');
  if (under.complete) fit(); else under.addEventListener('load', fit);
}
)";

}  // namespace

std::string htmlText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t n = utf8Length(text, i);
    // Only the one bad byte is replaced and reading resumes at the next, so valid characters after
    // it are kept.
    if (n == 0) {
      out += "\xef\xbf\xbd";
      ++i;
      continue;
    }
    // For a longer character this is its lead byte, 0x80 or above, which matches none of the tests
    // below, so its n bytes are copied whole. A newline stays, as the pre blocks show it; a tab is
    // below 0x20 and becomes U+FFFD.
    const char c = text[i];
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '\'') {
      out += "&#39;";
    } else if (n == 1 && (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) && c != '\n') {
      out += "\xef\xbf\xbd";  // no control character in a page
    } else {
      out.append(text, i, n);
    }
    i += n;
  }
  return out;
}

std::string urlOf(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
        std::strchr("-._~/", c) != nullptr) {
      out += c;
    } else {
      // Bytes are encoded one by one: é, the bytes C3 A9, becomes %C3%A9. The unsigned copy keeps
      // both indexes within 0 to 15.
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  // ':' among the rest: "a:b.png" is never read as a scheme.
  return out;
}

std::string writeReport(int out, const std::string& outShown, const std::string folders[2],
                        const std::vector<ReportRow>& rows, const std::string& totals) {
  const std::string where = resolvedFolder(outShown);
  std::string ways[2];
  for (int n = 0; n < 2; ++n) ways[n] = urlOf(wayBetween(where, resolvedFolder(folders[n])));
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src *; "
      "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n<title>fadewell-compare: " +
      htmlText(folders[0]) + " and " + htmlText(folders[1]) + "</title>\n<style>" + kStyle +
      "</style></head>\n<body>\n<h1>" + htmlText(folders[0]) + " and " + htmlText(folders[1]) +
      "</h1>\n<p id=\"totals\">" + htmlText(totals) + "</p>\n<table>\n";
  for (const ReportRow& r : rows) page += row(r, ways);
  // The scripts stand after the table because they look up the swipes as soon as they run.
  page += std::string("</table>\n<script>") + kScript + kSizing + "</script>\n</body></html>\n";

  const std::string named = outShown + "/index.html";
  const auto trouble = [&](int e) {
    return "cannot write the report to " + quotedName(named) + ": " + std::strerror(e);
  };
  // The process id keeps two runs writing to one folder from sharing a part file, and O_EXCL below
  // refuses a name that already exists.
  const std::string part = ".index.html.fadewell-" + std::to_string(getpid());
  int fd;
  {
    const EndingSignalsHeld held;
    // Registered before openat creates the file, so that it never exists unregistered. If openat
    // fails, the name is forgotten without an unlink, since this run made no file.
    removePartFileAtEnd(outShown + "/" + part);
    fd = openat(out, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      // Saved first, as forgetPartFile may change errno.
      const int e = errno;
      forgetPartFile();
      return trouble(e);
    }
  }
  int error = 0;
  for (size_t done = 0; done < page.size() && error == 0;) {
    // A write may take only part of the bytes, so `done` moves on by what was taken. An
    // interrupted call is repeated; a result of 0 counts as EIO, or the loop could spin forever.
    const ssize_t n = write(fd, page.data() + done, page.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : EIO;
    if (n > 0) done += static_cast<size_t>(n);
  }
  // close can report a write error that came late, so it counts too, unless an earlier error is
  // already held.
  if (close(fd) != 0 && error == 0) error = errno;
  const EndingSignalsHeld held;
  // Both names are relative to the open folder `out`, so the rename stays within one folder and
  // replaces an old page in one step. The part file is forgotten only after it has been renamed or
  // unlinked.
  if (error == 0 && renameat(out, part.c_str(), out, "index.html") != 0) error = errno;
  if (error != 0) unlinkat(out, part.c_str(), 0);
  forgetPartFile();
  return error == 0 ? "" : trouble(error);
}

}  // namespace compare
