// fadewell-open as a user runs it: real picture files of every kind it
// reads or refuses, the real program on a real X server, its window read
// back pixel by pixel, real signals.

#include <X11/Xatom.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "loader/picture.h"
#include "tests/support/black_png.h"
#include "tests/support/changed_file.h"
#include "tests/support/pictures.h"
#include "tests/support/pixel_cases.h"
#include "tests/support/program.h"

namespace {

namespace fs = std::filesystem;
using support::Image;
using support::kWhite;
using support::Ms;
using support::Quarters;
using support::Rgb;

constexpr int kSide = 256;
constexpr int kStrip = 20;
const char* const kTitle = "Fadewell";
const std::string kFormats = pictureFormats();
constexpr uid_t kNobody = 65534;

using support::kDeadline;
using support::kStartup;

const Quarters kQuarters = {{200, 30, 30}, {30, 180, 60}, {40, 60, 200}, {20, 20, 20}};
// Colours a CMYK press prints, so they survive the way there and back.
const Quarters kMuted = {{180, 120, 90}, {90, 140, 170}, {200, 190, 80}, {110, 90, 120}};

// Sixteen colours in a fine pattern: fits a palette, and shows a shifted
// or mirrored copy.
Image sixteenColours(int seed, int bands = 3) {
  return support::generated(kSide, kSide, bands, 8, [seed](int x, int y, int b) -> unsigned {
    const int i = ((x / 3) ^ (y / 2) ^ seed) & 15;
    const unsigned v[4] = {static_cast<unsigned>(i * 17), static_cast<unsigned>((i * 5 % 16) * 16),
                           static_cast<unsigned>(255 - i * 13), static_cast<unsigned>(i * 16 + 8)};
    return v[b];
  });
}

// Samples that land on every kind of rounding: all 16-bit values alike.
Image hashed(int bands, int bits, int seed) {
  return support::generated(kSide, kSide, bands, bits, [=](int x, int y, int b) -> unsigned {
    const unsigned h = static_cast<unsigned>(x * 40503 + y * 9973 + b * 21011 + seed * 7919);
    return bits == 16 ? (h ^ (h >> 7)) & 0xFFFF : (h ^ (h >> 5)) & 0xFF;
  });
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// The process id of a child of `parent` named `name` ("" for any) other
// than `except`, or 0.
pid_t childOf(pid_t parent, const std::string& name, pid_t except = 0) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    const pid_t pid = std::atoi(line.c_str());
    if (ppid == parent && pid != except &&
        (name.empty() || line.substr(open + 1, close - open - 1) == name))
      return pid;
  }
  return 0;
}

bool alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  return std::getline(stat, line) && line.find(") Z") == std::string::npos;
}

// Whether `sig` is set in the signal mask `field` ("SigIgn", "ShdPnd", …)
// of `pid`'s status.
bool inMask(pid_t pid, const std::string& field, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0)
      return (std::stoull(line.substr(field.size() + 1), nullptr, 16) >> (sig - 1) & 1) != 0;
  }
  return false;
}

// Whether `pid` ignores `sig`, from its SigIgn mask.
bool ignores(pid_t pid, int sig) { return inMask(pid, "SigIgn", sig); }

// `file` in /proc of `pid`, NUL bytes and all.
std::string procFile(pid_t pid, const std::string& file) {
  return support::readBytes("/proc/" + std::to_string(pid) + "/" + file);
}

// The PNG chunk `type` with `data`, its CRC computed.
std::string pngChunk(const std::string& type, const std::string& data) {
  std::string len(4, '\0');
  for (int i = 0; i < 4; ++i) len[i] = static_cast<char>(data.size() >> (24 - 8 * i));
  const std::string body = type + data;
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  std::string tail(4, '\0');
  for (int i = 0; i < 4; ++i) tail[i] = static_cast<char>(crc >> (24 - 8 * i));
  return len + body + tail;
}

// A 16384 × 16384 PNG (as many pixels as the launcher takes), written
// once beside the test binary for every run: its conversion takes long
// enough to signal into.
std::string largePng(std::string& error) {
  return support::cachedBlackPng("launcher-16384.png", 16384, 16384, error);
}

class Launcher : public testing::Test {
 public:
  void SetUp() override {
    ASSERT_EQ(harness_.setUp(nullptr), "");
    // The build tree's launcher, or FADEWELL_OPEN (an installed one).
    const char* open = std::getenv("FADEWELL_OPEN");
    launcher_ = open != nullptr && *open != '\0' ? open : FADEWELL_OPEN_BUILT;
    // Open to other users, for the launcher run as one.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (const std::string& d : {tmp(), home(), runtime()}) ASSERT_TRUE(fs::create_directory(d));
  }

  void TearDown() override {
    program_.stop();
    if (screen_.display() != nullptr) {
      EXPECT_TRUE(screen_.gone(kTitle, kDeadline)) << "the window outlived the launcher";
    }
    if (dir_.empty()) return;
    // Whatever ended the launcher, it left nothing of its own behind.
    EXPECT_EQ(leftIn(tmp()), std::vector<std::string>{});
    for (const std::string& d : {home(), runtime()}) {
      for (const std::string& name : leftIn(d))
        EXPECT_NE(name.rfind("orcexec.", 0), 0u) << name << " in " << d;
    }
  }

  std::string path(const std::string& name) const { return harness_.path(name); }
  // The launcher's TMPDIR, HOME and XDG_RUNTIME_DIR: whatever it leaves
  // there, it left behind.
  std::string tmp() const { return path("tmp"); }
  std::string home() const { return path("home"); }
  std::string runtime() const { return path("run"); }
  static std::vector<std::string> leftIn(const std::string& dir) {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename());
    return left;
  }
  // What the launcher made in TMPDIR so far. (Under memcheck, valgrind
  // makes and at once removes files of its own there as it starts the
  // program: "valgrind_…".)
  static std::vector<std::string> madeIn(const std::string& dir) {
    std::vector<std::string> made = leftIn(dir);
    made.erase(std::remove_if(made.begin(), made.end(),
                              [](const std::string& n) { return n.rfind("valgrind_", 0) == 0; }),
               made.end());
    return made;
  }

  // Starts the launcher (or `bin`) in the test's directory with these
  // arguments.
  void start(support::Program& p, const std::vector<std::string>& args,
             std::vector<std::string> env = {}, const support::Spawn& how = {},
             std::string bin = "") {
    std::vector<std::string> argv = {bin.empty() ? launcher_ : bin};
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("TMPDIR=" + tmp());
    env.push_back("HOME=" + home());
    env.push_back("XDG_RUNTIME_DIR=" + runtime());
    ASSERT_TRUE(p.start(argv, dir_, env, how)) << "cannot start " << argv[0];
  }
  void start(const std::vector<std::string>& args, std::vector<std::string> env = {},
             const support::Spawn& how = {}, std::string bin = "") {
    start(program_, args, env, how, bin);
  }

  // Waits for the launcher to end; its exit status (or -1 when a signal
  // ended it).
  static int finish(support::Program& p, Ms deadline = kStartup) {
    int status = 0;
    EXPECT_TRUE(p.waitExit(status, deadline)) << "the launcher did not end";
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int finish() { return finish(program_); }

  // Waits for the window of a started launcher.
  void waitWindow() {
    // The launcher may end first, with a message.
    support::eventually([&] { return screen_.find(kTitle, Ms(0)) || !program_.running(); },
                        kStartup, Ms(50));
    ASSERT_NE(screen_.window(), 0u) << "no window named Fadewell; output so far:\n"
                                    << program_.outText() << program_.errText();
    // The window can be read once it is mapped: its first reshape says so.
    ASSERT_TRUE(program_.waitOutCount(1, kStartup)) << program_.errText();
  }

  // Starts the launcher on two pictures and waits for its window.
  void open(const std::string& first, const std::string& second, const support::Spawn& how = {}) {
    ASSERT_NO_FATAL_FAILURE(start({first, second}, {}, how));
    ASSERT_NO_FATAL_FAILURE(waitWindow());
  }

  // Waits until the picture under the slider strip (x, y from its top-left
  // corner) is as `expect` says within `tolerance`, where it says anything
  // (true); else says where it is not.
  void expectShown(const std::function<bool(int, int, Rgb&)>& expect, int tolerance = 0) {
    std::string diff;
    support::eventually(
        [&] {
          xwin::Pixels px;
          if (!screen_.grab(px) || px.width < kSide || px.height < kSide + kStrip) {
            diff = "cannot read the whole window";
            return false;
          }
          long bad = 0;
          std::ostringstream first;
          for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
              const unsigned char* p = px.at(x, kStrip + y);
              Rgb want{};
              if (!expect(x, y, want)) continue;
              if (std::abs(p[0] - want.r) <= tolerance && std::abs(p[1] - want.g) <= tolerance &&
                  std::abs(p[2] - want.b) <= tolerance) {
                continue;
              }
              if (bad++ == 0) {
                first << "at (" << x << ", " << y << ") (" << +p[0] << "," << +p[1] << "," << +p[2]
                      << "), expected (" << want.r << "," << want.g << "," << want.b << ")";
              }
            }
          }
          diff = bad == 0 ? "" : std::to_string(bad) + " pixels differ; first " + first.str();
          return diff.empty();
        },
        kDeadline, Ms(50));
    ASSERT_EQ(diff, "") << program_.errText();
  }

  // `p` (no larger than the window's picture) centred unscaled on white.
  void expectExactly(const Image& p) {
    const std::vector<Rgb> want = support::shownOnWhite(p, kSide);
    ASSERT_NO_FATAL_FAILURE(expectShown([&](int x, int y, Rgb& w) {
      w = want[static_cast<size_t>(y) * kSide + x];
      return true;
    }));
  }

  // Ends the program the way a window manager's close button does.
  void closeWindow() {
    Display* dpy = screen_.display();
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = screen_.window();
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, screen_.window(), False, NoEventMask, &ev);
    XSync(dpy, False);
  }

  std::string launcher_;
  support::Harness harness_;
  support::Screen& screen_ = harness_.screen;
  const std::string& dir_ = harness_.dir;
  support::Program program_;
};

// ------------------------------------------------------------ showing

// Two lossless 256 × 256 pictures, a PPM and a PNG: the first is shown
// exactly at the start, the second exactly with the knob at the far end.
PIXEL_TEST_F(Launcher, ShowsBothPicturesExactlyInOrder) {
  const Image first = support::pattern(kSide, kSide, 0),
              second = support::pattern(kSide, kSide, 77);
  ASSERT_EQ(support::writePpm(path("first.ppm"), first), "");
  ASSERT_EQ(support::writePng(path("second.png"), second), "");
  ASSERT_NO_FATAL_FAILURE(open("first.ppm", "second.png"));
  ASSERT_NO_FATAL_FAILURE(expectExactly(first));

  // Drag the knob (at slider x 23, window x 33) well past the end.
  screen_.move(33, 10);
  screen_.button(true);
  for (int x = 40; x <= 250; x += 10) screen_.move(x, 10);
  screen_.button(false);
  ASSERT_TRUE(program_.waitOut(
      [](const std::vector<support::Line>& l) {
        return !l.empty() && l.back().text == "We got a \"slider(1.000000)\" event";
      },
      kDeadline))
      << program_.outText();
  ASSERT_NO_FATAL_FAILURE(expectExactly(second));
}

// Writes the case's file; "" or why not.
using Writer = std::function<std::string(const std::string& path)>;

// `write`, then checks that the file carries what its case is about.
Writer carrying(Writer write, std::function<bool(const support::Header&)> carries,
                const std::string& what) {
  return [=](const std::string& path) {
    const std::string error = write(path);
    if (!error.empty()) return error;
    support::Header h;
    const std::string read = support::readBack(path, h);
    if (!read.empty()) return "libvips cannot read the fixture back: " + read;
    return carries(h) ? ""
                      : "the fixture is no " + what + " (libvips finds " + h.loader + ", " +
                            std::to_string(h.bits) + " bits, orientation " +
                            std::to_string(h.orientation) + ", " + std::to_string(h.pages) +
                            " pages" + (h.profile ? ", a profile)" : ")");
  };
}

Writer png(const Image& p, support::PngExtras extras = {}) {
  return carrying([=](const std::string& f) { return support::writePng(f, p, extras); },
                  [=](const support::Header& h) {
                    return h.loader == "pngload" && h.bits == p.bits &&
                           h.palette == extras.palette && h.orientation == extras.orientation;
                  },
                  "PNG of that kind");
}

// A file of a libvips saver, checked to come back from `loader` with the
// orientation tag, pages and profile asked for.
Writer vipsFile(const Image& p, const char* saver, const char* options, const char* loader,
                support::VipsExtras extras = {}) {
  return carrying(
      [=](const std::string& f) { return support::saveVips(f, p, saver, options, extras); },
      [=](const support::Header& h) {
        // (Some savers tag every picture upright.)
        const int upright = h.orientation == 0 ? 1 : h.orientation;
        return h.loader == loader && upright == (extras.orientation ? extras.orientation : 1) &&
               h.pages == (extras.pageHeight ? p.height / extras.pageHeight : 1) &&
               (extras.profile == nullptr || h.profile);
      },
      std::string(loader) + " file of that kind");
}

Writer ppm(const Image& p) {
  return [=](const std::string& f) { return support::writePpm(f, p); };
}

// A JPEG in which flat quarters on 16-pixel blocks come back within a
// step or two.
Writer jpeg(const Image& p, support::VipsExtras extras = {}) {
  return vipsFile(p, "jpegsave", "Q=100,subsample_mode=off", "jpegload", extras);
}

// The first frame of a GIF must come back exactly, or the case would
// test the quantiser.
Writer gifFirstOfTwo(const Image& first, const Image& second) {
  const Writer write = vipsFile(support::stacked(first, second), "gifsave", "", "gifload",
                                {0, first.height, nullptr});
  return [=](const std::string& f) {
    std::string error = write(f);
    support::Header h;
    Image back;
    if (error.empty()) error = support::readBack(f, h, &back);
    for (int y = 0; error.empty() && y < first.height; ++y) {
      for (int x = 0; x < first.width; ++x) {
        for (int b = 0; b < 3; ++b)
          if (support::sample(back, x, y, b) != support::sample(first, x, y, b))
            error = "lossy GIF";
      }
    }
    return error;
  };
}

// A PNG in sRGB turned into another profile and tagged with it: its raw
// numbers stand far from the colours they mean.
Writer taggedPng(const Image& p, const char* profile) {
  const Writer write = vipsFile(p, "pngsave", "", "pngload", {0, 0, profile});
  return [=](const std::string& f) {
    std::string error = write(f);
    support::Header h;
    Image raw;
    if (error.empty()) error = support::readBack(f, h, &raw);
    unsigned far = 0;
    for (size_t i = 0; error.empty() && i < raw.samples.size(); ++i) {
      far = std::max(far, raw.samples[i] > p.samples[i] ? raw.samples[i] - p.samples[i]
                                                        : p.samples[i] - raw.samples[i]);
    }
    return !error.empty() ? error : far < 10 ? "the profile hardly changes the numbers" : "";
  };
}

struct ShowCase {
  const char* name;
  Writer write;
  // The colour expected at (x, y) of the window's picture; false where
  // anything goes.
  std::function<bool(int, int, Rgb&)> expect;
  int tolerance;
};

void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }

class Shows : public Launcher, public testing::WithParamInterface<ShowCase> {};

PIXEL_TEST_P(Shows, ThePictureUprightOnWhite) {
  const ShowCase& c = GetParam();
  ASSERT_EQ(c.write(path("picture")), "");
  ASSERT_EQ(support::writePpm(path("other.ppm"), support::pattern(kSide, kSide, 1)), "");
  ASSERT_NO_FATAL_FAILURE(open("picture", "other.ppm"));
  ASSERT_NO_FATAL_FAILURE(expectShown(c.expect, c.tolerance));
}

// `p` shown as its orientation says, centred unscaled on white.
std::function<bool(int, int, Rgb&)> exactly(const Image& p, int orientation = 1) {
  const std::vector<Rgb> want = support::shownOnWhite(support::turned(p, orientation), kSide);
  return [want](int x, int y, Rgb& w) {
    w = want[static_cast<size_t>(y) * kSide + x];
    return true;
  };
}

// A quartered picture of w × h fitted into the square (as large as fits,
// centred on white): each quarter keeps its colour away from the blur
// where quarters meet and a pixel or two at the edges.
std::function<bool(int, int, Rgb&)> fitted(int width, int height,
                                           const Quarters& quarters = kQuarters) {
  const double scale =
      std::min(static_cast<double>(kSide) / width, static_cast<double>(kSide) / height);
  const int w = static_cast<int>(std::lround(width * scale));
  const int h = static_cast<int>(std::lround(height * scale));
  const int x0 = (kSide - w) / 2, y0 = (kSide - h) / 2;
  const int edge = 2, inner = 4 + 2 * static_cast<int>(std::ceil(scale));
  return [=](int x, int y, Rgb& want) {
    if (x < x0 - edge || x >= x0 + w + edge || y < y0 - edge || y >= y0 + h + edge) {
      want = kWhite;
      return true;
    }
    const int midX = x0 + w / 2, midY = y0 + h / 2;
    const bool inside = x >= x0 + edge && x < x0 + w - edge && y >= y0 + edge && y < y0 + h - edge;
    if (!inside || std::abs(x - midX) < inner || std::abs(y - midY) < inner) return false;
    want = quarters[(y < midY ? 0 : 2) + (x < midX ? 0 : 1)];
    return true;
  };
}

const Image kWide = support::pattern(kSide, kSide / 2, 3);  // turned by 6 or 8, it fits unscaled
const Image kWideQuarters = support::quartered(kSide, kSide / 2, kQuarters);
const Image kPattern = support::pattern(kSide, kSide, 2);
const Image kQuartered = support::quartered(kSide, kSide, kQuarters);

ShowCase turnedCase(const char* name, const Image& p, int orientation, Writer write,
                    int tolerance) {
  return {name, write, exactly(p, orientation), tolerance};
}

ShowCase jpegTurned(const char* name, int orientation) {
  return turnedCase(name, kWideQuarters, orientation,
                    jpeg(kWideQuarters, {orientation, 0, nullptr}), 3);
}

ShowCase pngTurned(const char* name, int orientation) {
  return turnedCase(name, kWide, orientation, png(kWide, {false, orientation}), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Shows,
    testing::Values(
        ShowCase{"Jpeg", jpeg(kQuartered), exactly(kQuartered), 3},
        ShowCase{"Png", png(kPattern), exactly(kPattern), 0},
        ShowCase{"GifFirstFrameOfTwo", gifFirstOfTwo(sixteenColours(0), sixteenColours(9)),
                 exactly(sixteenColours(0)), 0},
        ShowCase{"WebpLossless", vipsFile(kPattern, "webpsave", "lossless=true", "webpload"),
                 exactly(kPattern), 0},
        ShowCase{
            "TiffBigEndian",
            carrying([](const std::string& f) { return support::writeBigEndianTiff(f, kPattern); },
                     [](const support::Header& h) { return h.loader == "tiffload"; }, "TIFF"),
            exactly(kPattern), 0},
        ShowCase{"TiffFirstPageOfTwo",
                 vipsFile(support::stacked(kPattern, support::pattern(kSide, kSide, 50)),
                          "tiffsave", "", "tiffload", {0, kSide, nullptr}),
                 exactly(kPattern), 0},
        ShowCase{"AvifLossless",
                 vipsFile(kQuartered, "heifsave", "compression=av1,lossless=true", "heifload"),
                 exactly(kQuartered), 2},
        ShowCase{"Ppm", ppm(kPattern), exactly(kPattern), 0}),
    [](const testing::TestParamInfo<ShowCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Orientation, Shows,
    testing::Values(
        jpegTurned("Jpeg1", 1), jpegTurned("Jpeg3", 3), jpegTurned("Jpeg6", 6),
        jpegTurned("Jpeg8", 8), pngTurned("Png1", 1), pngTurned("Png3", 3), pngTurned("Png6", 6),
        pngTurned("Png8", 8), pngTurned("Png2", 2), pngTurned("Png4", 4), pngTurned("Png5", 5),
        pngTurned("Png7", 7),
        turnedCase("Tiff6", kWide, 6, vipsFile(kWide, "tiffsave", "", "tiffload", {6, 0, nullptr}),
                   0),
        turnedCase("Webp8", kWide, 8,
                   vipsFile(kWide, "webpsave", "lossless=true", "webpload", {8, 0, nullptr}), 0)),
    [](const testing::TestParamInfo<ShowCase>& info) { return info.param.name; });

// Every sample kind in exact arithmetic: alpha over white rounded, 16 bits
// as round(v / 257), grey as three equal channels, palettes as their
// colours.
INSTANTIATE_TEST_SUITE_P(
    Samples, Shows,
    testing::Values(ShowCase{"Alpha", png(hashed(4, 8, 1)), exactly(hashed(4, 8, 1)), 0},
                    ShowCase{"Alpha16", png(hashed(4, 16, 2)), exactly(hashed(4, 16, 2)), 0},
                    ShowCase{"Rgb16", png(hashed(3, 16, 3)), exactly(hashed(3, 16, 3)), 0},
                    ShowCase{"Grey", png(hashed(1, 8, 4)), exactly(hashed(1, 8, 4)), 0},
                    ShowCase{"Grey16", png(hashed(1, 16, 5)), exactly(hashed(1, 16, 5)), 0},
                    ShowCase{"GreyAlpha", png(hashed(2, 8, 6)), exactly(hashed(2, 8, 6)), 0},
                    ShowCase{"Palette", png(sixteenColours(3), {true, 0}),
                             exactly(sixteenColours(3)), 0},
                    ShowCase{"PaletteWithTransparency", png(sixteenColours(4, 4), {true, 0}),
                             exactly(sixteenColours(4, 4)), 0}),
    [](const testing::TestParamInfo<ShowCase>& info) { return info.param.name; });

// Colour by profile: CMYK and a wide-gamut RGB come out as the sRGB
// colours they stand for.
INSTANTIATE_TEST_SUITE_P(
    Profiles, Shows,
    testing::Values(ShowCase{"CmykJpeg",
                             carrying(
                                 jpeg(support::quartered(kSide, kSide, kMuted), {0, 0, "cmyk"}),
                                 [](const support::Header& h) {
                                   return h.bands == 4 &&
                                          h.interpretation == VIPS_INTERPRETATION_CMYK;
                                 },
                                 "CMYK JPEG"),
                             exactly(support::quartered(kSide, kSide, kMuted)), 4},
                    ShowCase{"DisplayP3Png", taggedPng(kQuartered, "p3"), exactly(kQuartered), 2}),
    [](const testing::TestParamInfo<ShowCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Fitting, Shows,
    testing::Values(
        ShowCase{"Wider", ppm(support::quartered(512, 256, kQuarters)), fitted(512, 256), 3},
        ShowCase{"Taller", ppm(support::quartered(128, 512, kQuarters)), fitted(128, 512), 3},
        ShowCase{"SmallerAndWide", ppm(support::quartered(64, 32, kQuarters)), fitted(64, 32), 3},
        ShowCase{"SmallerAndTall", ppm(support::quartered(50, 100, kQuarters)), fitted(50, 100), 3},
        // A margin of one pixel in all: none above or left of the picture.
        ShowCase{"OneRowShort", ppm(support::pattern(kSide, kSide - 1, 4)),
                 exactly(support::pattern(kSide, kSide - 1, 4)), 0},
        ShowCase{"OneColumnShort", ppm(support::pattern(kSide - 1, kSide, 4)),
                 exactly(support::pattern(kSide - 1, kSide, 4)), 0}),
    [](const testing::TestParamInfo<ShowCase>& info) { return info.param.name; });

// ------------------------------------------------------------ names

class Names : public Launcher, public testing::WithParamInterface<const char*> {};

// Nothing in a name means anything; the file is shown and stays where it
// was, unchanged.
PIXEL_TEST_P(Names, AreTakenAsTheyAre) {
  const std::string name = GetParam();
  const Image first = support::pattern(kSide, kSide, 5);
  ASSERT_EQ(support::writePpm(path(name), first), "");
  ASSERT_EQ(support::writePpm(path("[second].ppm"), support::pattern(kSide, kSide, 6)), "");
  const std::string before = support::readBytes(path(name));
  ASSERT_NO_FATAL_FAILURE(open(name, "[second].ppm"));
  ASSERT_NO_FATAL_FAILURE(expectExactly(first));
  closeWindow();
  EXPECT_EQ(finish(), 0) << program_.errText();
  EXPECT_EQ(support::readBytes(path(name)), before) << name;
  EXPECT_TRUE(fs::exists(path("[second].ppm")));
}

INSTANTIATE_TEST_SUITE_P(Odd, Names,
                         testing::Values("with  two spaces.ppm", "it's \"quoted\" $HOME `id`.ppm",
                                         "-leading-dash.ppm", "--", "ephemeral:gone.ppm",
                                         "picture.ppm[0]", "pic[1-3].ppm", "@list.txt",
                                         "png:not-a-png.ppm", "ünïcödé — 图片.ppm", "*.ppm",
                                         "line\nbreak.ppm"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return "Name" + std::to_string(info.index);
                         });

// ------------------------------------------------------------ bad input

struct BadCase {
  const char* name;
  std::vector<std::string> args;
  std::function<std::string(Launcher&)> prepare;  // "" or why it could not
  // The line on standard error, without its newline; one that ends in a
  // space goes on (with the decoder's reason, or the usage's arguments).
  std::string line;
  std::vector<std::string> env = {};  // "NAME=value" for the launcher
};

BadCase bad(const char* name, std::vector<std::string> args,
            std::function<std::string(Launcher&)> prepare, std::string line,
            std::vector<std::string> env = {}) {
  return {name, std::move(args), std::move(prepare), std::move(line), std::move(env)};
}

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadInput : public Launcher, public testing::WithParamInterface<BadCase> {
 public:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Launcher::SetUp());
    ASSERT_EQ(support::writePpm(path("good.ppm"), support::pattern(kSide, kSide, 2)), "");
    if (GetParam().prepare) {
      ASSERT_EQ(GetParam().prepare(*this), "");
    }
  }

  // One line naming the trouble, status 1, no window, fadewell never run,
  // nothing left (TearDown looks).
  void expectRefused() {
    const std::string& line = GetParam().line;
    EXPECT_EQ(finish(), 1);
    const std::string err = program_.errText();
    ASSERT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    ASSERT_EQ(err.back(), '\n');
    if (line.back() == ' ') {
      EXPECT_EQ(err.rfind(line, 0), 0u) << err;
      EXPECT_GT(err.size(), line.size() + 1) << "nothing more in: " << err;
    } else {
      EXPECT_EQ(err, line + "\n");
    }
    EXPECT_EQ(program_.outText(), "") << "fadewell ran";
    EXPECT_EQ(screen_.lookup(kTitle), 0u);
  }
};

// Started, libvips says so on standard error under VIPS_INFO: a file
// refused by what it is, not by its pixels, costs no start of it, so the
// one line stays alone.
const std::string kLibvipsTells = "VIPS_INFO=1";

TEST_P(BadInput, OneLineAndStatusOne) {
  std::vector<std::string> env = GetParam().env;
  env.push_back(kLibvipsTells);
  ASSERT_NO_FATAL_FAILURE(start(GetParam().args, env));
  ASSERT_NO_FATAL_FAILURE(expectRefused());
}

// Pictures refused only once libvips has read them.
class Undecodable : public BadInput {};

TEST_P(Undecodable, OneLineAndStatusOne) {
  ASSERT_NO_FATAL_FAILURE(start(GetParam().args));
  ASSERT_NO_FATAL_FAILURE(expectRefused());
}

// Cases for a user who may not read everything (the tests run as root):
// nobody, with a TMPDIR of its own.
class Unprivileged : public BadInput {};

TEST_P(Unprivileged, OneLineAndStatusOne) {
  for (const std::string& d : {tmp(), home(), runtime()})
    ASSERT_EQ(chown(d.c_str(), kNobody, kNobody), 0) << d;
  support::Spawn nobody;
  nobody.uid = kNobody;
  nobody.gid = kNobody;
  // A build tree under a folder only root may enter (a checkout in a
  // private temporary folder) cannot be run by nobody: run copies of the
  // launcher and of the fadewell it looks for beside itself.
  std::string bin;
  support::Program probe;
  int status = 0;
  ASSERT_TRUE(probe.start({"/usr/bin/test", "-x", launcher_}, dir_, {}, nobody));
  ASSERT_TRUE(probe.waitExit(status, kDeadline));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string copies = path("bin");
    ASSERT_TRUE(fs::create_directory(copies));
    fs::permissions(copies, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    bin = copies + "/fadewell-open";
    fs::copy_file(FADEWELL_OPEN_BINARY, bin);
    fs::copy_file(FADEWELL_VIEWER_BINARY, copies + "/fadewell");
  }
  ASSERT_NO_FATAL_FAILURE(start(GetParam().args, {kLibvipsTells}, nobody, bin));
  ASSERT_NO_FATAL_FAILURE(expectRefused());
}

std::string writeIn(Launcher& t, const std::string& name, const std::string& bytes) {
  return support::writeBytes(t.path(name), bytes);
}

// A file of `bytes` named `name`, for the case's arguments.
std::function<std::string(Launcher&)> file(const std::string& name, const std::string& bytes) {
  return [=](Launcher& t) { return writeIn(t, name, bytes); };
}

std::function<std::string(Launcher&)> written(const std::string& name, Writer write) {
  return [=](Launcher& t) { return write(t.path(name)); };
}

// A good file of `write`, then changed by `change`.
std::function<std::string(Launcher&)> damaged(const std::string& name, Writer write,
                                              std::function<std::string(std::string)> change) {
  return [=](Launcher& t) {
    const std::string error = write(t.path(name));
    return !error.empty() ? error : writeIn(t, name, change(support::readBytes(t.path(name))));
  };
}

std::string refused(const std::string& name, const std::string& what) {
  return "fadewell-open: " + quoted(name) + " is " + what +
         ", which Fadewell does not read (it reads " + kFormats + ")";
}
std::string unknown(const std::string& name) {
  return "fadewell-open: " + quoted(name) + " is no picture Fadewell reads (it reads " + kFormats +
         ")";
}
std::string undecodable(const std::string& name, const std::string& format) {
  return "fadewell-open: " + quoted(name) + " is a " + format + " picture that cannot be decoded: ";
}
std::string tooLarge(const std::string& name, int width, int height) {
  return "fadewell-open: " + quoted(name) + " is " + std::to_string(width) + " × " +
         std::to_string(height) +
         " pixels, too large to read (at most 65535 a side and 268435456 in all)";
}
std::string said(const std::string& name, const std::string& what) {
  return "fadewell-open: " + quoted(name) + " " + what;
}
std::string notAnOption(const std::string& arg) {
  return said(arg, "is not an option (fadewell-open --help lists them)");
}
std::string takesAValue(const std::string& arg) {
  return said(arg, "takes a value (fadewell-open --help lists the options)");
}

const Image kSmall = support::pattern(16, 16, 7);
const Image kVeryWide = support::generated(
    100000, 1, 1, 8, [](int x, int, int) { return static_cast<unsigned>(x & 0xFF); });

// SVG drawings that pull in another local picture.
std::string svgWithImage(const std::string& href) {
  return "<?xml version=\"1.0\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "width=\"256\" height=\"256\">\n"
         "<image xlink:href=\"" +
         href + "\" x=\"0\" y=\"0\" width=\"256\" height=\"256\"/>\n</svg>\n";
}
std::function<std::string(Launcher&)> svgPulling(bool absolute) {
  return [=](Launcher& t) {
    const std::string error =
        support::writePng(t.path("photo.png"), support::pattern(kSide, kSide, 8));
    return !error.empty() ? error
                          : writeIn(t, "drawing.svg",
                                    svgWithImage(absolute ? t.path("photo.png") : "photo.png"));
  };
}

// Little-endian fields of the byte-level formats.
std::string le(unsigned v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
  return s;
}

// 2 × 2 BMP and TGA, 24 bits, bottom row first.
std::string bmp() {
  const std::string pixels = std::string(6, '\x40') + std::string(2, '\0') +  // rows padded to 4
                             std::string(6, '\x80') + std::string(2, '\0');
  return "BM" + le(54 + 16, 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(2, 4) + le(2, 4) + le(1, 2) +
         le(24, 2) + le(0, 4) + le(16, 4) + le(2835, 4) + le(2835, 4) + le(0, 4) + le(0, 4) +
         pixels;
}
std::string tga() {
  return std::string("\0\0\x02", 3) + std::string(9, '\0') + le(2, 2) + le(2, 2) + "\x18" +
         std::string(1, '\0') + std::string(12, '\x60');
}

std::string gzipOf(const std::string& data) {
  // One stored deflate block.
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  const unsigned n = static_cast<unsigned>(data.size());
  return std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10) + "\x01" + le(n, 2) + le(~n & 0xFFFF, 2) +
         data + le(static_cast<unsigned>(crc), 4) + le(n, 4);
}

// A PNG's compressed pixels made nonsense, its CRC made to match.
std::string garbledIdat(std::string b) {
  const size_t idat = b.find("IDAT");
  if (idat == std::string::npos) return b;
  const size_t length =
      static_cast<unsigned char>(b[idat - 2]) << 8 | static_cast<unsigned char>(b[idat - 1]);
  std::string data = b.substr(idat + 4, length);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(0xA5 ^ i);
  return b.substr(0, idat - 4) + pngChunk("IDAT", data) + b.substr(idat + 4 + length + 4);
}

// A small PNG whose header says w × h. With `garbled` its pixels' stream
// is broken from the first byte, so the decoder fails on it before it
// makes a buffer of that size.
std::function<std::string(Launcher&)> pngClaiming(const std::string& name, int w, int h,
                                                  bool garbled = false) {
  return damaged(name, png(support::pattern(16, 16, 1)), [=](std::string bytes) {
    std::string ihdr = bytes.substr(16, 13);
    for (int i = 0; i < 4; ++i) {
      ihdr[i] = static_cast<char>(w >> (24 - 8 * i));
      ihdr[4 + i] = static_cast<char>(h >> (24 - 8 * i));
    }
    const std::string claiming = bytes.substr(0, 8) + pngChunk("IHDR", ihdr) + bytes.substr(33);
    return garbled ? garbledIdat(claiming) : claiming;
  });
}

std::function<std::string(std::string)> firstHalf() {
  return [](std::string b) { return b.substr(0, b.size() / 2); };
}

// A JPEG's Huffman tables made nonsense.
std::string bogusHuffman(std::string b) {
  const size_t dht = b.find("\xff\xc4");
  if (dht != std::string::npos)
    for (size_t i = dht + 5; i < dht + 21 && i < b.size(); ++i) b[i] = '\xff';
  return b;
}

const std::string kOddName = "a\nb\t\"c\"\\d\x01.png";

INSTANTIATE_TEST_SUITE_P(
    Usage, BadInput,
    testing::Values(
        bad("NoArguments", {}, nullptr, "usage: fadewell-open FIRST SECOND "),
        BadCase{"OneArgument", {"good.ppm"}, nullptr, "usage: fadewell-open FIRST SECOND "},
        bad("HelpWithAnotherArgument", {"--help", "good.ppm"}, nullptr,
            said("--help", "does not exist")),
        // A word that starts with a dash and names no file.
        bad("UnknownOption", {"-foo", "good.ppm", "good.ppm"}, nullptr, notAnOption("-foo")),
        bad("UnknownOptionAlone", {"--verbose"}, nullptr, notAnOption("--verbose")),
        bad("UnknownOptionSecond", {"good.ppm", "-x"}, nullptr, notAnOption("-x")),
        bad("UnknownOptionBeforeAMissingFile", {"gone.png", "--gone"}, nullptr,
            notAnOption("--gone")),
        // After the pictures, only GLUT's options.
        bad("UnknownOptionAfterThePictures", {"good.ppm", "good.ppm", "-foo"}, nullptr,
            notAnOption("-foo")),
        bad("ThirdPicture", {"good.ppm", "good.ppm", "good.ppm"}, nullptr, notAnOption("good.ppm")),
        bad("OptionAfterAGlutOption", {"good.ppm", "good.ppm", "-sync", "-sink"}, nullptr,
            notAnOption("-sink")),
        bad("DisplayWithoutItsValue", {"good.ppm", "good.ppm", "-display"}, nullptr,
            takesAValue("-display")),
        bad("GeometryWithoutItsValue", {"good.ppm", "good.ppm", "-iconic", "-geometry"}, nullptr,
            takesAValue("-geometry"))),
    [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// The display fadewell would open is tried before anything is converted:
// DISPLAY's, or the last -display's as GLUT takes it. The files' trouble
// is told first.
INSTANTIATE_TEST_SUITE_P(
    Display, BadInput,
    testing::Values(bad("NoServer", {"good.ppm", "good.ppm"}, nullptr,
                        "fadewell-open: cannot open the display \":4095\"", {"DISPLAY=:4095"}),
                    bad("NoServerNamed", {"good.ppm", "good.ppm", "-display", ":4094"}, nullptr,
                        "fadewell-open: cannot open the display \":4094\""),
                    bad("LastOneNamed",
                        {"good.ppm", "good.ppm", "-display", ":4094", "-sync", "-display", ":4093"},
                        nullptr, "fadewell-open: cannot open the display \":4093\""),
                    bad("NameOnOneLine", {"good.ppm", "good.ppm", "-display", "a\nb:0"}, nullptr,
                        "fadewell-open: cannot open the display \"a\\nb:0\""),
                    bad("NotSet", {"good.ppm", "good.ppm"}, nullptr,
                        "fadewell-open: cannot open the display: DISPLAY is not set", {"DISPLAY="}),
                    bad("FileFirst", {"good.ppm", "gone.png"}, nullptr,
                        said("gone.png", "does not exist"), {"DISPLAY=:4095"})),
    [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// Names told on one line: control characters (DEL too), quotes and
// backslashes escaped, other bytes as they are.
INSTANTIATE_TEST_SUITE_P(
    Escaping, BadInput,
    testing::Values(bad("NameOnOneLine", {kOddName, "good.ppm"}, nullptr,
                        said("a\\nb\\t\\\"c\\\"\\\\d\\x01.png", "does not exist")),
                    bad("Delete", {"good.ppm", "a\x7f.png"}, nullptr,
                        said("a\\x7f.png", "does not exist")),
                    bad("NotAscii", {"ünï\x80.png", "good.ppm"}, nullptr,
                        said("ünï\x80.png", "does not exist"))),
    [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// Not a regular, readable file: each refused at once, none read.
INSTANTIATE_TEST_SUITE_P(
    Files, BadInput,
    testing::Values(
        BadCase{
            "FirstMissing", {"gone.png", "good.ppm"}, nullptr, said("gone.png", "does not exist")},
        bad("SecondMissing", {"good.ppm", "gone too.png"}, nullptr,
            said("gone too.png", "does not exist")),
        BadCase{
            "Directory",
            {"good.ppm", "folder"},
            [](Launcher& t) { return fs::create_directory(t.path("folder")) ? "" : "no folder"; },
            said("folder", "is a directory, not a picture")},
        BadCase{
            "NamedPipe",
            {"pipe", "good.ppm"},
            [](Launcher& t) { return mkfifo(t.path("pipe").c_str(), 0644) == 0 ? "" : "no FIFO"; },
            said("pipe", "is a named pipe, not a picture")},
        bad(
            "Socket", {"good.ppm", "socket"},
            [](Launcher& t) {
              sockaddr_un a{};
              a.sun_family = AF_UNIX;
              std::strncpy(a.sun_path, t.path("socket").c_str(), sizeof a.sun_path - 1);
              const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
              const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
              close(fd);
              return bound ? "" : "no socket";
            },
            said("socket", "is a socket, not a picture")),
        bad("DevNull", {"/dev/null", "good.ppm"}, nullptr,
            said("/dev/null", "is a device, not a picture")),
        bad("DevZero", {"good.ppm", "/dev/zero"}, nullptr,
            said("/dev/zero", "is a device, not a picture")),
        bad(
            "LinkToDevZero", {"zero.png", "good.ppm"},
            [](Launcher& t) {
              fs::create_symlink("/dev/zero", t.path("zero.png"));
              return "";
            },
            said("zero.png", "is a device, not a picture")),
        bad("Empty", {"good.ppm", "empty.jpg"}, file("empty.jpg", ""),
            said("empty.jpg", "is empty, not a picture"))),
    [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Files, Unprivileged,
    testing::Values(bad(
                        "Unreadable", {"good.ppm", "secret.png"},
                        [](Launcher& t) {
                          const std::string error = support::writePng(t.path("secret.png"), kSmall);
                          fs::permissions(t.path("secret.png"), fs::perms::none);
                          return error;
                        },
                        said("secret.png", "cannot be read: Permission denied")),
                    bad(
                        "InAFolderItMayNotEnter", {"locked/p.png", "good.ppm"},
                        [](Launcher& t) {
                          fs::create_directory(t.path("locked"));
                          const std::string error =
                              support::writePng(t.path("locked/p.png"), kSmall);
                          fs::permissions(t.path("locked"), fs::perms::owner_all);
                          return error;
                        },
                        said("locked/p.png", "cannot be read: Permission denied"))),
    [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// Files that are no picture Fadewell reads, refused by what they are.
INSTANTIATE_TEST_SUITE_P(
    Formats, BadInput,
    testing::Values(
        bad("Text", {"notes.txt", "good.ppm"}, file("notes.txt", "just some words\n"),
            unknown("notes.txt")),
        bad("Tga", {"good.ppm", "p.tga"}, file("p.tga", tga()), unknown("p.tga")),
        BadCase{
            "Bmp", {"p.bmp", "good.ppm"}, file("p.bmp", bmp()), refused("p.bmp", "a BMP picture")},
        bad("Svg", {"plain.png", "good.ppm"},
            file("plain.png",
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" "
                 "height=\"8\"><rect width=\"8\" height=\"8\"/></svg>\n"),
            refused("plain.png", "an SVG drawing")),
        bad("SvgPullingInAnAbsolutePath", {"drawing.svg", "good.ppm"}, svgPulling(true),
            refused("drawing.svg", "an SVG drawing")),
        bad("SvgPullingInARelativePath", {"good.ppm", "drawing.svg"}, svgPulling(false),
            refused("drawing.svg", "an SVG drawing")),
        bad("Pdf", {"doc.pdf", "good.ppm"},
            file("doc.pdf",
                 "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 "
                 "0 R >>\n%%EOF\n"),
            refused("doc.pdf", "a PDF document")),
        bad("PostScript", {"good.ppm", "page.ps"},
            file("page.ps",
                 "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 8 8\nnewpath 0 0 moveto 8 8 "
                 "lineto stroke\nshowpage\n"),
            refused("page.ps", "a PostScript file")),
        bad("Jpeg2000", {"p.jp2", "good.ppm"},
            written("p.jp2", vipsFile(kSmall, "jp2ksave", "", "jp2kload")),
            refused("p.jp2", "a JPEG 2000 picture")),
        bad("JpegXl", {"good.ppm", "p.jxl"},
            written("p.jxl", vipsFile(kSmall, "jxlsave", "", "jxlload")),
            refused("p.jxl", "a JPEG XL picture")),
        BadCase{
            "Photoshop",
            {"p.psd", "good.ppm"},
            file("p.psd",
                 std::string("8BPS\0\x01\0\0\0\0\0\0\0\x03\0\0\0\x02\0\0\0\x02\0\x08\0\x03", 26)),
            refused("p.psd", "a Photoshop document")},
        bad("Fits", {"p.fits", "good.ppm"},
            written("p.fits", vipsFile(kSmall, "fitssave", "", "fitsload")),
            refused("p.fits", "a FITS file")),
        bad("Vips", {"good.ppm", "p.v"},
            written("p.v",
                    [](const std::string& f) { return support::saveVips(f, kSmall, "vipssave"); }),
            refused("p.v", "a VIPS image")),
        bad("Radiance", {"p.hdr", "good.ppm"},
            written("p.hdr", vipsFile(kSmall, "radsave", "", "radload")),
            refused("p.hdr", "a Radiance HDR picture")),
        bad("OpenExr", {"p.exr", "good.ppm"},
            file("p.exr", std::string("\x76\x2f\x31\x01\x02\0\0\0", 8) + "channels" +
                              std::string(1, '\0') + "chlist" + std::string(1, '\0')),
            refused("p.exr", "an OpenEXR picture")),
        bad("Pfm", {"good.ppm", "p.pfm"}, file("p.pfm", "PF\n2 2\n-1.0\n" + std::string(48, '\0')),
            refused("p.pfm", "a PFM float map")),
        bad("Matlab", {"p.mat", "good.ppm"},
            file("p.mat",
                 [] {
                   std::string head = "MATLAB 5.0 MAT-file, Platform: GLNXA64";
                   head.resize(116, ' ');
                   return head + std::string(8, '\0') + std::string("\0\x01IM", 4);
                 }()),
            refused("p.mat", "a MATLAB file")),
        bad("Gimp", {"p.xcf", "good.ppm"},
            file("p.xcf", std::string("gimp xcf v011\0", 14) + le(0, 4) + le(0, 4)),
            refused("p.xcf", "a GIMP picture")),
        bad("GzippedPng", {"good.ppm", "p.png.gz"},
            damaged("p.png.gz", png(kSmall), [](std::string b) { return gzipOf(b); }),
            refused("p.png.gz", "a gzip-compressed file"))),
    [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// Pictures too large, told from their headers; broken pictures, with the
// decoder's reason.
INSTANTIATE_TEST_SUITE_P(
    Damage, Undecodable,
    testing::Values(
        bad("TooWide", {"wide.png", "good.ppm"}, written("wide.png", png(kVeryWide)),
            tooLarge("wide.png", 100000, 1)),
        // Exactly at a limit is not too large (the pixels are missing, so
        // the decoder says why; for the most pixels, at their stream's
        // first byte, so no buffer of 768 MiB is made); one over is.
        bad("AsWideAsTaken", {"wide.png", "good.ppm"}, pngClaiming("wide.png", 65535, 1),
            undecodable("wide.png", "PNG")),
        bad("AsTallAsTaken", {"good.ppm", "tall.png"}, pngClaiming("tall.png", 1, 65535),
            undecodable("tall.png", "PNG")),
        bad("OneColumnTooWide", {"wide.png", "good.ppm"}, pngClaiming("wide.png", 65536, 1),
            tooLarge("wide.png", 65536, 1)),
        bad("AsManyPixelsAsTaken", {"many.png", "good.ppm"},
            pngClaiming("many.png", 16384, 16384, true), undecodable("many.png", "PNG")),
        // 2^28 + 1 has no shape within 65535 a side: 2^28 + 4 is the least.
        bad("JustTooManyPixels", {"good.ppm", "many.png"}, pngClaiming("many.png", 16130, 16642),
            tooLarge("many.png", 16130, 16642)),
        bad("TooTall", {"good.ppm", "tall.png"}, pngClaiming("tall.png", 1, 65536),
            tooLarge("tall.png", 1, 65536)),
        bad("TooManyPixels", {"many.png", "good.ppm"}, pngClaiming("many.png", 16385, 16385),
            tooLarge("many.png", 16385, 16385)),
        bad("TruncatedJpeg", {"cut.jpg", "good.ppm"},
            damaged("cut.jpg", jpeg(kQuartered), firstHalf()), undecodable("cut.jpg", "JPEG")),
        bad("TruncatedPng", {"good.ppm", "cut.png"}, damaged("cut.png", png(kPattern), firstHalf()),
            undecodable("cut.png", "PNG")),
        bad("CorruptJpeg", {"bad.jpg", "good.ppm"},
            damaged("bad.jpg", jpeg(kQuartered), bogusHuffman), undecodable("bad.jpg", "JPEG")),
        bad("CorruptPng", {"good.ppm", "bad.png"}, damaged("bad.png", png(kPattern), garbledIdat),
            undecodable("bad.png", "PNG"))),
    [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// ------------------------------------------------------------ changing files

// A picture large enough that its conversion takes a while, in flat
// quarters (kQuarters, or kMuted for what it may be changed into), written
// once beside the test binary.
std::string bigQuartered(const Quarters& q, const std::string& name, std::string& error) {
  return support::cachedBesideTheTests(
      name,
      [&](const std::string& f) { return support::writePpm(f, support::quartered(3000, 2000, q)); },
      error);
}

// What happens to the first picture, and when: right as the launcher has
// it open (still checking it), once the private directory is there (the
// conversion starting), and a little later (while the converter reads it,
// decodes it, or has done both). A change may put the bytes of next.ppm,
// the muted quarters, into the file or in its place.
struct ChangeCase {
  const char* name;
  std::function<std::string(const std::string& file, const std::string& next)> change;
  bool atOpen;  // else once the private directory is there
  int laterMs;
  bool mayBeRefused;      // "changed while it was read"; else the picture checked is shown
  bool mayBeUndecodable;  // or a decoder's reason, when the check saw it cut
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class Changing : public Launcher, public testing::WithParamInterface<ChangeCase> {};

// Whatever happens to the file meanwhile, fadewell shows the picture as it
// was checked, whole, or the launcher refuses it with one line; it is never
// killed by a fault, and leaves nothing behind (TearDown looks).
TEST_P(Changing, ShowsThePictureCheckedOrRefusesIt) {
  const ChangeCase& c = GetParam();
  std::string error;
  const std::string before = bigQuartered(kQuarters, "launcher-before.ppm", error);
  ASSERT_NE(before, "") << error;
  const std::string after = bigQuartered(kMuted, "launcher-after.ppm", error);
  ASSERT_NE(after, "") << error;
  fs::copy_file(before, path("big.ppm"));
  fs::copy_file(after, path("next.ppm"));
  const std::string next = support::readBytes(after);
  ASSERT_EQ(support::writePpm(path("a.ppm"), kSmall), "");
  ASSERT_NO_FATAL_FAILURE(start({"big.ppm", "a.ppm"}));
  if (c.atOpen) {
    ASSERT_TRUE(support::eventually(
        // The launcher holds the file only while it checks it, which a
        // poll can miss on a busy machine: then the change lands just
        // after, which this case allows as well.
        [&] {
          return support::hasOpen(program_.pid(), path("big.ppm")) || !madeIn(tmp()).empty() ||
                 !program_.running();
        },
        kStartup, Ms(1)));
  } else {
    ASSERT_TRUE(support::eventually([&] { return !madeIn(tmp()).empty() || !program_.running(); },
                                    kStartup, Ms(1)));
    ASSERT_FALSE(madeIn(tmp()).empty()) << "the launcher ended first: " << program_.errText();
  }
  // Not a wait for an outcome: the change lands this far into the load.
  std::this_thread::sleep_for(Ms(c.laterMs));
  ASSERT_EQ(c.change(path("big.ppm"), next), "");

  support::eventually([&] { return screen_.find(kTitle, Ms(0)) || !program_.running(); }, kStartup,
                      Ms(10));
  if (!program_.running()) {
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(program_.outText(), "");
    const std::string err = program_.errText();
    const std::string changed = "fadewell-open: \"big.ppm\" changed while it was read\n";
    const std::string cannot = undecodable("big.ppm", "PNM");
    support::expectChangedOrUndecodable(err, changed, cannot, c.mayBeRefused, c.mayBeUndecodable);
    return;
  }
  ASSERT_NO_FATAL_FAILURE(waitWindow());
  ASSERT_NO_FATAL_FAILURE(expectShown(fitted(3000, 2000), 3));
  closeWindow();
  EXPECT_EQ(finish(), 0) << program_.errText();
  EXPECT_EQ(program_.errText(), "");
}

ChangeCase cutTo(const char* name, off_t size, bool atOpen, int laterMs) {
  return {name,
          [size](const std::string& f, const std::string&) {
            return truncate(f.c_str(), size) == 0 ? "" : "cannot truncate " + f;
          },
          atOpen,
          laterMs,
          true,
          atOpen};
}

std::string grow(const std::string& file, const std::string&) {
  std::ofstream f(file, std::ios::binary | std::ios::app);
  f << std::string(1 << 20, '\x55');
  return f.good() ? "" : "cannot grow " + file;
}

// next.ppm's bytes written over the file's, in place.
std::string rewrite(const std::string& file, const std::string& next) {
  const int fd = open(file.c_str(), O_WRONLY);
  const bool ok =
      fd >= 0 && pwrite(fd, next.data(), next.size(), 0) == static_cast<ssize_t>(next.size());
  if (fd >= 0) close(fd);
  return ok ? "" : "cannot rewrite " + file;
}

// next.ppm put in its place, under its name.
std::string replace(const std::string& file, const std::string&) {
  const std::string next = fs::path(file).parent_path() / "next.ppm";
  return std::rename(next.c_str(), file.c_str()) == 0 ? "" : "cannot rename " + next;
}

INSTANTIATE_TEST_SUITE_P(
    Files, Changing,
    testing::Values(cutTo("CutShortAsItIsChecked", 1000000, true, 0),
                    cutTo("CutShortAsTheConversionStarts", 1000000, false, 0),
                    cutTo("CutShortSoonAfter", 1000000, false, 10),
                    cutTo("CutShortLater", 1000000, false, 30),
                    cutTo("CutShortNearTheEnd", 1000000, false, 80), cutTo("Emptied", 0, false, 10),
                    ChangeCase{"Grown", grow, false, 10, true, false},
                    ChangeCase{"Rewritten", rewrite, false, 0, true, false},
                    ChangeCase{"RewrittenLater", rewrite, false, 80, true, false},
                    // The open file is the old one, whole: always shown.
                    ChangeCase{"Replaced", replace, false, 10, false, false}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

// ------------------------------------------------------------ running

// fadewell runs in the launcher's private directory, the only thing in
// TMPDIR, with the user's own environment and default signal handling;
// the launcher writes no vector code.
TEST_F(Launcher, RunsFadewellInAPrivateDirectory) {
  ASSERT_EQ(support::writePpm(path("a.ppm"), kPattern), "");
  ASSERT_NO_FATAL_FAILURE(open("a.ppm", "a.ppm"));
  const std::vector<std::string> left = leftIn(tmp());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind("fadewell-open.", 0), 0u) << left[0];
  const std::string privateDir = tmp() + "/" + left[0];
  EXPECT_EQ(fs::status(privateDir).permissions(), fs::perms::owner_all);
  const pid_t viewer = childOf(program_.pid(), "fadewell");
  ASSERT_NE(viewer, 0) << "fadewell is not the launcher's child";
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(viewer) + "/cwd"), privateDir);
  const std::string env = procFile(viewer, "environ");
  EXPECT_NE(('\0' + env).find(std::string("\0TMPDIR=", 8) + tmp() + '\0'), std::string::npos);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) EXPECT_FALSE(ignores(viewer, sig)) << sig;
  EXPECT_EQ(procFile(program_.pid(), "maps").find("orcexec"), std::string::npos);
}

struct Ending {
  const char* name;
  std::function<void(Launcher&, pid_t launcher)> end;
  int status;
};

void PrintTo(const Ending& c, std::ostream* os) { *os << c.name; }

class Endings : public Launcher, public testing::WithParamInterface<Ending> {};

// However fadewell ends, the launcher returns its status (128 + the signal
// for one sent to the launcher), fadewell is gone and so is the directory.
TEST_P(Endings, LeaveNothingBehind) {
  ASSERT_EQ(support::writePpm(path("a.ppm"), kPattern), "");
  ASSERT_NO_FATAL_FAILURE(open("a.ppm", "a.ppm"));
  ASSERT_NO_FATAL_FAILURE(expectExactly(kPattern));
  const pid_t viewer = childOf(program_.pid(), "fadewell");
  ASSERT_NE(viewer, 0) << "fadewell is not the launcher's child";
  GetParam().end(*this, program_.pid());
  EXPECT_EQ(finish(), GetParam().status) << program_.errText();
  EXPECT_FALSE(alive(viewer)) << "fadewell outlived the launcher";
  EXPECT_EQ(leftIn(tmp()), std::vector<std::string>{});
}

Ending signalled(const char* name, int sig) {
  return {name, [sig](Launcher&, pid_t pid) { kill(pid, sig); }, 128 + sig};
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Endings,
    testing::Values(Ending{"WindowClosed", [](Launcher& t, pid_t) { t.closeWindow(); }, 0},
                    signalled("Sigint", SIGINT), signalled("Sigterm", SIGTERM),
                    signalled("Sighup", SIGHUP), signalled("Sigquit", SIGQUIT),
                    signalled("Sigusr1", SIGUSR1), signalled("Sigusr2", SIGUSR2),
                    signalled("Sigalrm", SIGALRM), signalled("Sigpipe", SIGPIPE),
                    signalled("Sigvtalrm", SIGVTALRM), signalled("Sigprof", SIGPROF),
                    signalled("Sigxcpu", SIGXCPU), signalled("Sigxfsz", SIGXFSZ)),
    [](const testing::TestParamInfo<Ending>& info) { return info.param.name; });

class Signals : public Launcher, public testing::WithParamInterface<int> {};

// Signalled while it converts a large picture, the launcher ends at once
// with 128 + n, before any window.
TEST_P(Signals, DuringTheConversion) {
  std::string error;
  const std::string large = largePng(error);
  ASSERT_NE(large, "") << error;
  ASSERT_NO_FATAL_FAILURE(start({large, large}));
  std::vector<std::string> left;
  ASSERT_TRUE(support::eventually(
      [&] { return !(left = madeIn(tmp())).empty() || !program_.running(); }, kStartup, Ms(2)));
  ASSERT_EQ(left.size(), 1u) << "the launcher ended first: " << program_.errText();
  EXPECT_EQ(left[0].rfind("fadewell-open.", 0), 0u) << left[0];
  ASSERT_EQ(childOf(program_.pid(), "fadewell"), 0) << "the conversion is over already";
  // Whatever the converter writes from now on shows that it went on.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, (tmp() + "/" + left[0]).c_str(), IN_CREATE | IN_MOVED_TO), 0);
  kill(program_.pid(), GetParam());
  EXPECT_EQ(finish(program_, kDeadline), 128 + GetParam()) << program_.errText();
  EXPECT_EQ(program_.outText(), "");
  EXPECT_EQ(screen_.lookup(kTitle), 0u);
  std::vector<std::string> written;
  alignas(inotify_event) char events[4096];
  for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + got;) {
      const auto* e = reinterpret_cast<const inotify_event*>(at);
      if ((e->mask & (IN_CREATE | IN_MOVED_TO)) != 0 && e->len > 0) written.push_back(e->name);
      at += sizeof(inotify_event) + e->len;
    }
  }
  close(watch);
  EXPECT_EQ(written, std::vector<std::string>{}) << "the conversion went on after the signal";
}

// A signal that comes while fadewell is being started (its second
// picture just converted, or fadewell just run) ends both, the launcher
// with 128 + n. As the subreaper of its tree, the test inherits any
// fadewell that outlives the launcher.
class ViewerStarting : public Launcher, public testing::WithParamInterface<int> {};

TEST_P(ViewerStarting, SignalsEndBoth) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  ASSERT_EQ(support::writePpm(path("a.ppm"), kSmall), "");
  for (int attempt = 0; attempt < 6; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    const bool converted = attempt % 2 == 0;
    support::Program p;
    ASSERT_NO_FATAL_FAILURE(start(p, {"a.ppm", "a.ppm"}));
    ASSERT_TRUE(support::eventually(
        [&] {
          if (!p.running()) return true;
          if (!converted) return childOf(p.pid(), "fadewell") != 0;
          const std::vector<std::string> left = madeIn(tmp());
          return !left.empty() && fs::exists(tmp() + "/" + left[0] + "/image2.raw");
        },
        kStartup, Ms(0)));
    ASSERT_TRUE(p.running()) << "the launcher ended first: " << p.errText();
    kill(p.pid(), GetParam());
    EXPECT_EQ(finish(p), 128 + GetParam()) << p.errText();
    // Any child of the test's but its X server.
    const pid_t orphan = childOf(getpid(), "", harness_.server.pid());
    if (orphan != 0 && alive(orphan)) {
      ADD_FAILURE() << "a child outlived the launcher";
      kill(orphan, SIGKILL);
    }
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    EXPECT_TRUE(screen_.gone(kTitle, kDeadline)) << "the window outlived the launcher";
    EXPECT_EQ(leftIn(tmp()), std::vector<std::string>{});
  }
}

// A signal the launcher was started with ignored (nohup, a background
// job) stays ignored, by it and by fadewell; the window stays until it is
// closed.
TEST_P(Signals, IgnoredAtTheStartStayIgnored) {
  ASSERT_EQ(support::writePpm(path("a.ppm"), kPattern), "");
  support::Spawn how;
  how.ignored = {GetParam()};
  ASSERT_NO_FATAL_FAILURE(open("a.ppm", "a.ppm", how));
  const pid_t viewer = childOf(program_.pid(), "fadewell");
  ASSERT_NE(viewer, 0) << "fadewell is not the launcher's child";
  // The kernel drops a signal that is ignored, and not blocked, as it is
  // sent: not pending once kill returns, it can do nothing later. (The
  // window closed at the end then ends both with status 0.)
  for (const pid_t pid : {program_.pid(), viewer}) {
    EXPECT_TRUE(ignores(pid, GetParam())) << pid;
    kill(pid, GetParam());
    EXPECT_FALSE(inMask(pid, "ShdPnd", GetParam())) << pid;
    EXPECT_FALSE(inMask(pid, "SigPnd", GetParam())) << pid;
  }
  ASSERT_TRUE(program_.running()) << program_.errText();
  ASSERT_TRUE(alive(viewer));
  ASSERT_NO_FATAL_FAILURE(expectExactly(kPattern));
  closeWindow();
  EXPECT_EQ(finish(), 0) << program_.errText();
}

// The moment is what the viewer's start is about: each signal's own way
// is shown during the conversion, kept ignored, and passed on to fadewell
// (Endings).
INSTANTIATE_TEST_SUITE_P(Some, ViewerStarting, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         support::signalName);

// Every signal that ends a process by default and can be caught.
INSTANTIATE_TEST_SUITE_P(Each, Signals,
                         testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2,
                                         SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ),
                         support::signalName);

// Where the launcher finds fadewell: beside its real self, and on PATH
// only when there is none it may run beside it.
struct ViewerCase {
  const char* name;
  // Puts a launcher and a fadewell in the folder `links`; the launcher.
  std::function<std::string(Launcher&, const std::string& links)> prepare;
  bool fromPath;  // the fadewell on PATH runs, else the one beside the launcher
};

void PrintTo(const ViewerCase& c, std::ostream* os) { *os << c.name; }

class WhichFadewell : public Launcher, public testing::WithParamInterface<ViewerCase> {};

// A fadewell that only leaves a mark `ran` in its folder.
void fakeViewer(const std::string& dir, fs::perms mode) {
  ASSERT_EQ(support::writeBytes(dir + "/fadewell", "#!/bin/sh\ntouch '" + dir + "/ran'\n"), "");
  fs::permissions(dir + "/fadewell", mode);
}

TEST_P(WhichFadewell, RunsTheRightOne) {
  const std::string links = path("links"), bin = path("bin");
  ASSERT_TRUE(fs::create_directory(links) && fs::create_directory(bin));
  std::string launcher;
  ASSERT_NO_FATAL_FAILURE(launcher = GetParam().prepare(*this, links));
  // First on PATH: the real one, marking that it ran, or a fake.
  if (GetParam().fromPath) {
    ASSERT_EQ(support::writeBytes(bin + "/fadewell", "#!/bin/sh\ntouch '" + bin + "/ran'\nexec '" +
                                                         FADEWELL_VIEWER_BINARY + "' \"$@\"\n"),
              "");
    fs::permissions(bin + "/fadewell", fs::perms::owner_all);
  } else {
    ASSERT_NO_FATAL_FAILURE(fakeViewer(bin, fs::perms::owner_all));
  }
  ASSERT_EQ(support::writePpm(path("a.ppm"), kPattern), "");
  const char* oldPath = std::getenv("PATH");
  ASSERT_NO_FATAL_FAILURE(
      start({"a.ppm", "a.ppm"}, {"PATH=" + bin + ":" + (oldPath ? oldPath : "")}, {}, launcher));
  ASSERT_NO_FATAL_FAILURE(waitWindow());
  ASSERT_NO_FATAL_FAILURE(expectExactly(kPattern));
  closeWindow();
  EXPECT_EQ(finish(), 0) << program_.errText();
  EXPECT_FALSE(fs::exists(links + "/ran"));
  EXPECT_EQ(fs::exists(bin + "/ran"), GetParam().fromPath);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WhichFadewell,
    testing::Values(
        // Through a symlink in a folder with a fadewell of its own: the one
        // beside its real self.
        ViewerCase{"BesideItsRealSelf",
                   [](Launcher& t, const std::string& links) {
                     fakeViewer(links, fs::perms::owner_all);
                     fs::create_symlink(fs::absolute(t.launcher_), links + "/fadewell-open");
                     return links + "/fadewell-open";
                   },
                   false},
        // A copy beside a fadewell it may not run: the one on PATH.
        ViewerCase{"OnPathWhenTheOneBesideIsNotExecutable",
                   [](Launcher&, const std::string& links) {
                     fakeViewer(links, fs::perms::owner_read | fs::perms::owner_write);
                     fs::copy_file(FADEWELL_OPEN_BINARY, links + "/fadewell-open");
                     return links + "/fadewell-open";
                   },
                   true}),
    [](const testing::TestParamInfo<ViewerCase>& info) { return info.param.name; });

// GLUT's options after the pictures reach fadewell: -display names the
// server it opens its window on (and the launcher tries that one, not
// DISPLAY's, which has none).
TEST_F(Launcher, PassesGlutOptionsOn) {
  ASSERT_EQ(support::writePpm(path("a.ppm"), kPattern), "");
  ASSERT_NO_FATAL_FAILURE(start(
      {"a.ppm", "a.ppm", "-geometry", "256x276+150+150", "-display", harness_.server.display()},
      {"DISPLAY=:4095"}));
  ASSERT_NO_FATAL_FAILURE(waitWindow());
  ASSERT_NO_FATAL_FAILURE(expectExactly(kPattern));
  closeWindow();
  EXPECT_EQ(finish(), 0) << program_.errText();
  EXPECT_EQ(program_.errText(), "");
}

// When fadewell cannot start, or fails as it starts with freeglut's own
// error, the launcher says so in one line of its own, without the path
// freeglut names it by; anything else fadewell says is passed on as it is,
// and its status comes back.
struct StartCase {
  const char* name;
  // A fadewell of a few lines of shell beside a copy of the launcher; empty
  // for the real fadewell, run on a server without GLX.
  std::string script;
  // All of standard error ("" for nothing); where it ends in a space, its
  // start. "$DIR" stands for the copy's folder.
  std::string err;
  int status;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class FadewellStart : public Launcher, public testing::WithParamInterface<StartCase> {};

TEST_P(FadewellStart, IsToldInOneLine) {
  const StartCase& c = GetParam();
  ASSERT_EQ(support::writePpm(path("a.ppm"), kSmall), "");
  const std::string copies = path("copies");
  std::string launcher;
  support::XServer noGlx;
  std::vector<std::string> env;
  if (c.script.empty()) {
    // An 8-bit screen has no GLX: freeglut gives up once it has connected.
    ASSERT_EQ(noGlx.start("640x480x8"), "");
    env.push_back("DISPLAY=" + noGlx.display());
    setenv("DISPLAY", harness_.server.display().c_str(), 1);
  } else {
    ASSERT_TRUE(fs::create_directory(copies));
    launcher = copies + "/fadewell-open";
    fs::copy_file(FADEWELL_OPEN_BINARY, launcher);
    ASSERT_EQ(support::writeBytes(copies + "/fadewell", c.script), "");
    fs::permissions(copies + "/fadewell", fs::perms::owner_all);
  }
  ASSERT_NO_FATAL_FAILURE(start({"a.ppm", "a.ppm"}, env, {}, launcher));
  EXPECT_EQ(finish(), c.status);
  std::string want = c.err;
  for (size_t at; (at = want.find("$DIR")) != std::string::npos;) want.replace(at, 4, copies);
  const std::string err = program_.errText();
  if (!want.empty() && want.back() == ' ') {
    EXPECT_EQ(err.rfind(want, 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.find("freeglut ("), std::string::npos) << err;
    EXPECT_EQ(err.find(FADEWELL_VIEWER_BINARY), std::string::npos) << err;
  } else {
    EXPECT_EQ(err, want);
  }
  EXPECT_EQ(program_.outText(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FadewellStart,
    testing::Values(
        StartCase{"NoGlx", "", "fadewell-open: fadewell could not start: ", 1},
        StartCase{"FreeglutError",
                  "#!/bin/sh\nprintf 'freeglut (/build/x/fadewell): ' >&2\n"
                  "printf \"failed to open display ':7'\" >&2\necho >&2\nexit 1\n",
                  "fadewell-open: fadewell could not start: failed to open display ':7'\n", 1},
        // The same line followed by more, or by a good end, is a warning.
        StartCase{"FreeglutWarning",
                  "#!/bin/sh\necho 'freeglut (/build/x/fadewell): a warning' >&2\necho more >&2\n"
                  "exit 1\n",
                  "freeglut (/build/x/fadewell): a warning\nmore\n", 1},
        StartCase{"FreeglutWarningLast",
                  "#!/bin/sh\necho 'freeglut (/build/x/fadewell): a warning' >&2\nexit 0\n",
                  "freeglut (/build/x/fadewell): a warning\n", 0},
        StartCase{"OtherLinesAsTheyAre",
                  "#!/bin/sh\necho 'a line' >&2\nprintf 'and a last one' >&2\nexit 3\n",
                  "a line\nand a last one\n", 3},
        StartCase{"ItsOwnStatus", "#!/bin/sh\nexit 5\n", "", 5},
        StartCase{"NotAProgram", "no program, no #! line\n",
                  "fadewell-open: fadewell could not start: cannot run \"$DIR/fadewell\": Exec "
                  "format error\n",
                  127}),
    [](const testing::TestParamInfo<StartCase>& info) { return info.param.name; });

TEST_F(Launcher, HelpAndVersion) {
  ASSERT_NO_FATAL_FAILURE(start({"--help"}));
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(program_.outText().rfind("usage: fadewell-open FIRST SECOND ", 0), 0u)
      << program_.outText();
  EXPECT_EQ(program_.errText(), "");

  support::Program version;
  ASSERT_NO_FATAL_FAILURE(start(version, {"--version"}));
  EXPECT_EQ(finish(version), 0);
  EXPECT_EQ(version.outText(), "fadewell-open (Fadewell) " FADEWELL_VERSION "\n");
  EXPECT_EQ(version.errText(), "");
}

}  // namespace

int main(int argc, char** argv) {
  support::initTests(&argc, argv);
  if (VIPS_INIT(argv[0]) != 0) {
    std::fprintf(stderr, "cannot start libvips: %s\n", vips_error_buffer());
    return 1;
  }
  // Fixtures are read back as written, never from a cache.
  vips_cache_set_max(0);
  const int result = RUN_ALL_TESTS();
  vips_shutdown();
  return result;
}
