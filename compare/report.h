// --report OUTDIR: a static page, OUTDIR/index.html, beside the marks of a
// folder run: a row for each pair that differs or that one folder lacks,
// with both pictures, the marks, a swipe between the pictures to drag, and
// the pair's lines. It works opened as a file, with no network; every name
// on it is escaped where it stands and every link is relative and
// URL-encoded, so no file name can run anything.

#ifndef FADEWELL_COMPARE_REPORT_H
#define FADEWELL_COMPARE_REPORT_H

#include <string>
#include <vector>

namespace compare {

struct ReportRow {
  std::string path;    // the pictures' path in each folder
  int only = -1;       // 0 or 1: only that folder has it
  bool marks = false;  // OUTDIR/PATH.png was written
  std::string lines;   // the pair's lines as --check prints them
};

// Writes the page into the open folder `out` (named `outShown`), the
// pictures linked from `folders`; "" or the one line saying why not.
std::string writeReport(int out, const std::string& outShown, const std::string folders[2],
                        const std::vector<ReportRow>& rows, const std::string& totals);

// `text` fit for HTML text and attribute values: & < > " ' escaped, bytes
// that are not UTF-8 as U+FFFD.
std::string htmlText(const std::string& text);

// A relative URL of `path`: each byte but letters, digits and -._~ as %XX,
// '/' kept.
std::string urlOf(const std::string& path);

}  // namespace compare

#endif  // FADEWELL_COMPARE_REPORT_H
