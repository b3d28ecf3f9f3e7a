// fadewell-open as a user runs it: real pictures in files, real ImageMagick,
// the real program on a real X server, its window read back pixel by pixel.

#include <X11/Xatom.h>
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program.h"

namespace {

namespace fs = std::filesystem;
using fw::Ms;

constexpr int kSide = 256;
constexpr int kStrip = 20;
const char* const kTitle = "Fadewell";

const Ms kStartup(20000 * fw::timeScale());
const Ms kDeadline(10000 * fw::timeScale());

struct Rgb {
  int r, g, b;
};
constexpr Rgb kWhite{255, 255, 255};

// A picture as files hold it: top row first, 3 bytes a pixel.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  Picture(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3) {}
  unsigned char* at(int x, int y) { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
  void set(int x, int y, Rgb c) {
    unsigned char* p = at(x, y);
    p[0] = static_cast<unsigned char>(c.r);
    p[1] = static_cast<unsigned char>(c.g);
    p[2] = static_cast<unsigned char>(c.b);
  }
};

// Every channel depends on row, column and channel, so a flipped, mirrored,
// shifted or channel-swapped picture differs.
Picture pattern(int seed) {
  Picture p(kSide, kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      p.set(x, y,
            {(x + 2 * y + seed) & 0xFF, (3 * x ^ y ^ seed) & 0xFF, (y * 5 + x / 3 + 85) & 0xFF});
    }
  }
  return p;
}

// Four flat quarters; a picture turned or mirrored any way has them elsewhere.
using Quarters = std::vector<Rgb>;  // top left, top right, bottom left, bottom right
const Quarters kQuarters = {{200, 30, 30}, {30, 180, 60}, {40, 60, 200}, {20, 20, 20}};

Picture quartered(int width, int height, const Quarters& q) {
  Picture p(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      p.set(x, y, q[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)]);
  }
  return p;
}

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
  ASSERT_TRUE(f.good()) << path;
}

std::string readBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void writePpm(const std::string& path, const Picture& p) {
  const std::string head =
      "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
  ASSERT_NO_FATAL_FAILURE(writeBytes(path, head + std::string(p.rgb.begin(), p.rgb.end())));
}

// An 8-bit PNG; with `alpha`, one alpha byte a pixel goes with it.
void writePng(const std::string& path, const Picture& p,
              const std::vector<unsigned char>* alpha = nullptr) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const int channels = alpha != nullptr ? 4 : 3;
  std::vector<unsigned char> rows(static_cast<size_t>(p.width) * p.height * channels);
  for (size_t n = 0; n < static_cast<size_t>(p.width) * p.height; ++n) {
    for (int c = 0; c < 3; ++c) rows[n * channels + c] = p.rgb[n * 3 + c];
    if (alpha != nullptr) rows[n * channels + 3] = (*alpha)[n];
  }
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height),
                 8, alpha != nullptr ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < p.height; ++y)
      png_write_row(png, &rows[static_cast<size_t>(y) * p.width * channels]);
    png_write_end(png, nullptr);
  } else {
    ADD_FAILURE() << "libpng failed on " << path;
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

// Runs a command to its end; its exit status, or -1.
int runToEnd(const std::vector<std::string>& args, const std::string& dir) {
  fw::Program p;
  int status = 0;
  if (!p.start(args, dir, {}) || !p.waitExit(status, kDeadline)) return -1;
  if (!WIFEXITED(status)) return -1;
  if (WEXITSTATUS(status) != 0) ADD_FAILURE() << args[0] << ": " << p.errText();
  return WEXITSTATUS(status);
}

// The EXIF segment of a JPEG whose picture is to be shown turned by
// `orientation` (1 upright, 3 upside down, 6 and 8 a quarter turn).
std::string exifSegment(int orientation) {
  const std::string tiff = std::string("MM\0\x2a\0\0\0\x08", 8) +  // big-endian, first IFD at 8
                           std::string("\0\x01", 2) +              // one entry:
                           std::string("\x01\x12\0\x03\0\0\0\x01", 8) +  // Orientation, SHORT, 1
                           std::string("\0", 1) + static_cast<char>(orientation) +
                           std::string("\0\0", 2) + std::string("\0\0\0\0", 4);  // no next IFD
  const std::string body = std::string("Exif\0\0", 6) + tiff;
  const size_t length = body.size() + 2;
  return std::string("\xff\xe1", 2) + static_cast<char>(length >> 8) +
         static_cast<char>(length & 0xFF) + body;
}

// A JPEG (ImageMagick writes it; no EXIF of its own) with an orientation tag
// put in right after its start marker.
void writeTurnedJpeg(const std::string& dir, const std::string& name, const Picture& p,
                     int orientation) {
  ASSERT_NO_FATAL_FAILURE(writePpm(dir + "/plain.ppm", p));
  ASSERT_EQ(runToEnd({"convert", "plain.ppm", "-quality", "95", "plain.jpg"}, dir), 0);
  const std::string jpeg = readBytes(dir + "/plain.jpg");
  ASSERT_EQ(jpeg.substr(0, 2), "\xff\xd8");
  ASSERT_NO_FATAL_FAILURE(
      writeBytes(dir + "/" + name, jpeg.substr(0, 2) + exifSegment(orientation) + jpeg.substr(2)));
}

// fadewell's process id among the children of `parent`, or 0.
pid_t childNamed(pid_t parent, const std::string& name) {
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
    if (ppid == parent && line.substr(open + 1, close - open - 1) == name)
      return std::atoi(line.c_str());
  }
  return 0;
}

bool alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  return std::getline(stat, line) && line.find(") Z") == std::string::npos;
}

class Launcher : public testing::Test {
 public:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display != nullptr && *display != '\0')
        << "DISPLAY is not set: these tests need an X server (run them through scripts/xvfb.sh)";
    // The build tree's launcher, or FADEWELL_OPEN (an installed one).
    const char* open = std::getenv("FADEWELL_OPEN");
    launcher_ = open != nullptr && *open != '\0' ? open : FADEWELL_OPEN_BUILT;
    ASSERT_TRUE(screen_.open()) << "cannot open display " << display << " with XTest";
    ASSERT_TRUE(screen_.gone(kTitle, kDeadline)) << "another Fadewell window is open";
    screen_.park();
    char tmpl[] = "/tmp/fadewell-launcher-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_TRUE(fs::create_directory(tmp()));
  }

  void TearDown() override {
    program_.stop();
    if (screen_.display() != nullptr) {
      EXPECT_TRUE(screen_.gone(kTitle, kDeadline)) << "the window outlived the launcher";
    }
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // The launcher's TMPDIR: whatever it leaves there, it left behind.
  std::string tmp() const { return path("tmp"); }
  std::vector<std::string> leftInTmp() const {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp())) left.push_back(e.path().filename());
    return left;
  }

  // Starts the launcher in the test's directory with these arguments.
  void start(const std::vector<std::string>& args, std::vector<std::string> env = {}) {
    std::vector<std::string> argv = {launcher_};
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("TMPDIR=" + tmp());
    ASSERT_TRUE(program_.start(argv, dir_, env)) << "cannot start " << launcher_;
  }

  // Waits for the launcher to end; its exit status (or -1 when a signal
  // ended it).
  int finish() {
    int status = 0;
    EXPECT_TRUE(program_.waitExit(status, kStartup)) << "the launcher did not end";
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Starts the launcher on two pictures and waits for its window.
  void open(const std::string& first, const std::string& second) {
    ASSERT_NO_FATAL_FAILURE(start({first, second}));
    // The launcher may end first, with a message.
    fw::eventually([&] { return screen_.find(kTitle, Ms(0)) || !program_.running(); }, kStartup,
                   Ms(50));
    ASSERT_NE(screen_.window(), 0u) << "no window named Fadewell; output so far:\n"
                                    << program_.outText() << program_.errText();
    // The window can be read once it is mapped: its first reshape says so.
    ASSERT_TRUE(program_.waitOutCount(1, kStartup)) << program_.errText();
  }

  // Waits until `fits(x, y, pixel)` holds for the picture under the slider
  // strip (x, y from its top-left corner); else says where it did not.
  void expectShown(const std::function<bool(int, int, const unsigned char*, Rgb&)>& fits) {
    std::string diff;
    fw::eventually(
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
              if (!fits(x, y, p, want) && bad++ == 0) {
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

  void expectExactly(Picture p) {
    ASSERT_NO_FATAL_FAILURE(expectShown([&](int x, int y, const unsigned char* px, Rgb& want) {
      const unsigned char* e = p.at(x, y);
      want = {e[0], e[1], e[2]};
      return px[0] == e[0] && px[1] == e[1] && px[2] == e[2];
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
  std::string dir_;
  fw::Program program_;
  fw::Screen screen_;
};

// ------------------------------------------------------------ lossless

// Two lossless 256 × 256 pictures, a PPM and a PNG: the first is shown
// exactly at the start, the second exactly with the knob at the far end.
TEST_F(Launcher, ShowsBothPicturesExactlyInOrder) {
  const Picture first = pattern(0), second = pattern(77);
  ASSERT_NO_FATAL_FAILURE(writePpm(path("first.ppm"), first));
  ASSERT_NO_FATAL_FAILURE(writePng(path("second.png"), second));
  ASSERT_NO_FATAL_FAILURE(open("first.ppm", "second.png"));
  ASSERT_NO_FATAL_FAILURE(expectExactly(first));

  // Drag the knob (at slider x 23, window x 33) well past the end.
  screen_.move(33, 10);
  screen_.button(true);
  for (int x = 40; x <= 250; x += 10) screen_.move(x, 10);
  screen_.button(false);
  ASSERT_TRUE(program_.waitOut(
      [](const std::vector<fw::Line>& l) {
        return !l.empty() && l.back().text == "We got a \"slider(1.000000)\" event";
      },
      kDeadline))
      << program_.outText();
  ASSERT_NO_FATAL_FAILURE(expectExactly(second));
}

// ------------------------------------------------------------ fitting

struct FitCase {
  const char* name;
  // Writes the picture as `file` in `dir`.
  std::function<void(const std::string& dir, const std::string& file)> write;
  int shownWidth, shownHeight;  // its size upright, before fitting
  Quarters shown;               // its quarters upright
  int tolerance;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class Fits : public Launcher, public testing::WithParamInterface<FitCase> {};

// The picture fills a centred rectangle of its own shape, as large as fits,
// with white around it; each quarter keeps its colour (away from the blur
// where quarters meet and a pixel or two at the edges).
TEST_P(Fits, CentredOnWhiteAndUpright) {
  const FitCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(c.write(dir_, "picture"));
  ASSERT_NO_FATAL_FAILURE(writePpm(path("other.ppm"), pattern(1)));
  ASSERT_NO_FATAL_FAILURE(open("picture", "other.ppm"));
  const double scale = std::min(static_cast<double>(kSide) / c.shownWidth,
                                static_cast<double>(kSide) / c.shownHeight);
  const int w = static_cast<int>(std::lround(c.shownWidth * scale));
  const int h = static_cast<int>(std::lround(c.shownHeight * scale));
  const int x0 = (kSide - w) / 2, y0 = (kSide - h) / 2;
  const int edge = 2, inner = 4 + 2 * static_cast<int>(std::ceil(scale));
  ASSERT_NO_FATAL_FAILURE(expectShown([&](int x, int y, const unsigned char* p, Rgb& want) {
    const bool outside = x < x0 - edge || x >= x0 + w + edge || y < y0 - edge || y >= y0 + h + edge;
    if (outside) {
      want = kWhite;
      return p[0] == 255 && p[1] == 255 && p[2] == 255;
    }
    const int midX = x0 + w / 2, midY = y0 + h / 2;
    const bool inside = x >= x0 + edge && x < x0 + w - edge && y >= y0 + edge && y < y0 + h - edge;
    if (!inside || std::abs(x - midX) < inner || std::abs(y - midY) < inner) return true;
    want = c.shown[(y < midY ? 0 : 2) + (x < midX ? 0 : 1)];
    return std::abs(p[0] - want.r) <= c.tolerance && std::abs(p[1] - want.g) <= c.tolerance &&
           std::abs(p[2] - want.b) <= c.tolerance;
  }));
}

std::function<void(const std::string&, const std::string&)> ppmOf(int width, int height) {
  return [=](const std::string& dir, const std::string& file) {
    writePpm(dir + "/" + file, quartered(width, height, kQuarters));
  };
}

// Stored 128 × 64; shown as its EXIF tag says.
std::function<void(const std::string&, const std::string&)> jpegTurned(int orientation) {
  return [=](const std::string& dir, const std::string& file) {
    writeTurnedJpeg(dir, file, quartered(128, 64, kQuarters), orientation);
  };
}

// Two frames; only the first counts.
void writeTwoFrameGif(const std::string& dir, const std::string& file) {
  ASSERT_NO_FATAL_FAILURE(writePpm(dir + "/frame1.ppm", quartered(200, 100, kQuarters)));
  ASSERT_NO_FATAL_FAILURE(
      writePpm(dir + "/frame2.ppm", quartered(200, 100, {kWhite, kWhite, kWhite, kWhite})));
  ASSERT_EQ(runToEnd({"convert", "frame1.ppm", "frame2.ppm", "gif:" + file}, dir), 0);
}

const Rgb kTL = kQuarters[0], kTR = kQuarters[1], kBL = kQuarters[2], kBR = kQuarters[3];

INSTANTIATE_TEST_SUITE_P(
    Pictures, Fits,
    testing::Values(FitCase{"Wider", ppmOf(512, 256), 512, 256, kQuarters, 3},
                    FitCase{"Taller", ppmOf(128, 512), 128, 512, kQuarters, 3},
                    FitCase{"SmallerAndWide", ppmOf(64, 32), 64, 32, kQuarters, 3},
                    FitCase{"SmallerAndTall", ppmOf(50, 100), 50, 100, kQuarters, 3},
                    FitCase{"FirstFrameOfAGif", writeTwoFrameGif, 200, 100, kQuarters, 3},
                    FitCase{"JpegUpright", jpegTurned(1), 128, 64, kQuarters, 12},
                    FitCase{"JpegUpsideDown", jpegTurned(3), 128, 64, {kBR, kBL, kTR, kTL}, 12},
                    FitCase{"JpegTurnedRight", jpegTurned(6), 64, 128, {kBL, kTL, kBR, kTR}, 12},
                    FitCase{"JpegTurnedLeft", jpegTurned(8), 64, 128, {kTR, kBR, kTL, kBL}, 12}),
    [](const testing::TestParamInfo<FitCase>& info) { return info.param.name; });

// Transparent parts become white: left half clear (over black), then half
// clear red, then opaque blue.
TEST_F(Launcher, TransparencyIsFlattenedOntoWhite) {
  Picture p(kSide, kSide);
  std::vector<unsigned char> alpha(static_cast<size_t>(kSide) * kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int part = x < 128 ? 0 : x < 192 ? 1 : 2;
      p.set(x, y, part == 0 ? Rgb{0, 0, 0} : part == 1 ? Rgb{255, 0, 0} : Rgb{0, 0, 255});
      alpha[static_cast<size_t>(y) * kSide + x] = part == 0 ? 0 : part == 1 ? 128 : 255;
    }
  }
  ASSERT_NO_FATAL_FAILURE(writePng(path("clear.png"), p, &alpha));
  ASSERT_NO_FATAL_FAILURE(open("clear.png", "clear.png"));
  ASSERT_NO_FATAL_FAILURE(expectShown([&](int x, int, const unsigned char* px, Rgb& want) {
    want = x < 128 ? kWhite : x < 192 ? Rgb{255, 127, 127} : Rgb{0, 0, 255};
    return std::abs(px[0] - want.r) <= 1 && std::abs(px[1] - want.g) <= 1 &&
           std::abs(px[2] - want.b) <= 1;
  }));
}

// ------------------------------------------------------------ names

class Names : public Launcher, public testing::WithParamInterface<const char*> {};

// ImageMagick never sees the name, so nothing in it means anything; the
// file is shown and stays where it was, unchanged.
TEST_P(Names, AreTakenAsTheyAre) {
  const std::string name = GetParam();
  const Picture first = pattern(5);
  ASSERT_NO_FATAL_FAILURE(writePpm(path(name), first));
  ASSERT_NO_FATAL_FAILURE(writePpm(path("[second].ppm"), pattern(6)));
  const std::string before = readBytes(path(name));
  ASSERT_NO_FATAL_FAILURE(open(name, "[second].ppm"));
  ASSERT_NO_FATAL_FAILURE(expectExactly(first));
  closeWindow();
  EXPECT_EQ(finish(), 0) << program_.errText();
  EXPECT_EQ(readBytes(path(name)), before) << name;
  EXPECT_TRUE(fs::exists(path("[second].ppm")));
}

INSTANTIATE_TEST_SUITE_P(Odd, Names,
                         testing::Values("with  two spaces.ppm", "it's \"quoted\" $HOME `id`.ppm",
                                         "-leading-dash.ppm", "--", "ephemeral:gone.ppm",
                                         "picture.ppm[0]", "pic[1-3].ppm", "@list.txt",
                                         "png:not-a-png.ppm", "ünïcödé — 图片.ppm", "*.ppm"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return "Name" + std::to_string(info.index);
                         });

// ------------------------------------------------------------ bad input

struct BadCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void(Launcher&)> prepare;
  std::vector<std::string> said;  // all in the one line on standard error
  bool noImageMagick;
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadInput : public Launcher, public testing::WithParamInterface<BadCase> {
 public:
  // A PATH with what the launcher needs but no ImageMagick.
  std::string pathWithoutImageMagick() {
    const std::string bin = path("bin");
    fs::create_directory(bin);
    for (const char* tool : {"bash", "dirname", "mktemp", "sed", "wc", "rm"}) {
      const std::string found = "/usr/bin/" + std::string(tool);
      fs::create_symlink(fs::exists(found) ? found : "/bin/" + std::string(tool), bin + "/" + tool);
    }
    return bin;
  }
};

// One line naming the trouble, status 1, no window and no temporary
// directory left.
TEST_P(BadInput, OneLineAndStatusOne) {
  const BadCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(writePpm(path("good.ppm"), pattern(2)));
  if (c.prepare) {
    ASSERT_NO_FATAL_FAILURE(c.prepare(*this));
  }
  std::vector<std::string> env;
  if (c.noImageMagick) env.push_back("PATH=" + pathWithoutImageMagick());
  ASSERT_NO_FATAL_FAILURE(start(c.args, env));
  EXPECT_EQ(finish(), 1);
  const std::string err = program_.errText();
  ASSERT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  ASSERT_EQ(err.back(), '\n');
  for (const std::string& s : c.said)
    EXPECT_NE(err.find(s), std::string::npos) << "no \"" << s << "\" in: " << err;
  EXPECT_EQ(err.find(" @ "), std::string::npos) << err;
  EXPECT_EQ(err.find("convert:"), std::string::npos) << err;
  EXPECT_EQ(program_.outText(), "") << "fadewell ran";
  EXPECT_EQ(screen_.lookup(kTitle), 0u);
  EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
}

void writeIn(Launcher& t, const std::string& name, const std::string& bytes) {
  writeBytes(t.path(name), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInput,
    testing::Values(
        BadCase{"NoArguments", {}, nullptr, {"usage: fadewell-open FIRST SECOND"}, false},
        BadCase{"OneArgument", {"good.ppm"}, nullptr, {"usage: fadewell-open FIRST SECOND"}, false},
        BadCase{"HelpWithAnotherArgument",
                {"--help", "good.ppm"},
                nullptr,
                {"\"--help\"", "does not exist"},
                false},
        BadCase{"FirstMissing",
                {"gone.png", "good.ppm"},
                nullptr,
                {"\"gone.png\"", "does not exist"},
                false},
        BadCase{"SecondMissing",
                {"good.ppm", "gone too.png"},
                nullptr,
                {"\"gone too.png\"", "does not exist"},
                false},
        BadCase{"Directory",
                {"good.ppm", "folder"},
                [](Launcher& t) { fs::create_directory(t.path("folder")); },
                {"\"folder\"", "directory"},
                false},
        BadCase{"Text",
                {"notes.txt", "good.ppm"},
                [](Launcher& t) { writeIn(t, "notes.txt", "just some words\n"); },
                {"\"notes.txt\"", "no picture", ": no decode delegate for this image format\n"},
                false},
        BadCase{"Empty",
                {"good.ppm", "empty.jpg"},
                [](Launcher& t) { writeIn(t, "empty.jpg", ""); },
                {"\"empty.jpg\"", "no picture"},
                false},
        BadCase{"BrokenPng",
                {"broken.png", "good.ppm"},
                [](Launcher& t) {
                  writeIn(t, "broken.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDRxx", 18));
                },
                {"\"broken.png\"", "no picture"},
                false},
        BadCase{"NoImageMagick",
                {"good.ppm", "good.ppm"},
                nullptr,
                {"ImageMagick", "imagemagick"},
                true}),
    [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// ------------------------------------------------------------ endings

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
  ASSERT_NO_FATAL_FAILURE(writePpm(path("a.ppm"), pattern(3)));
  ASSERT_NO_FATAL_FAILURE(open("a.ppm", "a.ppm"));
  ASSERT_NO_FATAL_FAILURE(expectExactly(pattern(3)));
  ASSERT_EQ(leftInTmp().size(), 1u);
  const pid_t viewer = childNamed(program_.pid(), "fadewell");
  ASSERT_NE(viewer, 0) << "fadewell is not the launcher's child";
  GetParam().end(*this, program_.pid());
  EXPECT_EQ(finish(), GetParam().status) << program_.errText();
  EXPECT_FALSE(alive(viewer)) << "fadewell outlived the launcher";
  EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Endings,
    testing::Values(
        Ending{"WindowClosed", [](Launcher& t, pid_t) { t.closeWindow(); }, 0},
        Ending{"Sigterm", [](Launcher&, pid_t pid) { kill(pid, SIGTERM); }, 128 + SIGTERM},
        Ending{"Sigint", [](Launcher&, pid_t pid) { kill(pid, SIGINT); }, 128 + SIGINT}),
    [](const testing::TestParamInfo<Ending>& info) { return info.param.name; });

// Arguments after the pictures reach fadewell (here GLUT's -display, for a
// server that does not exist), and its status 1 comes back.
TEST_F(Launcher, PassesArgumentsOnAndReturnsTheStatus) {
  ASSERT_NO_FATAL_FAILURE(writePpm(path("a.ppm"), pattern(4)));
  ASSERT_NO_FATAL_FAILURE(start({"a.ppm", "a.ppm", "-display", ":4095"}));
  EXPECT_EQ(finish(), 1);
  EXPECT_NE(program_.errText().find(":4095"), std::string::npos) << program_.errText();
  EXPECT_EQ(leftInTmp(), std::vector<std::string>{});
}

TEST_F(Launcher, HelpAndVersion) {
  ASSERT_NO_FATAL_FAILURE(start({"--help"}));
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(program_.outText().rfind("usage: fadewell-open FIRST SECOND", 0), 0u)
      << program_.outText();
  EXPECT_EQ(program_.errText(), "");

  fw::Program version;
  ASSERT_TRUE(version.start({launcher_, "--version"}, dir_, {}));
  int status = 0;
  ASSERT_TRUE(version.waitExit(status, kDeadline));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(version.outText(), "fadewell-open (Fadewell) " FADEWELL_VERSION "\n");
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
