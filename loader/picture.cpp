// Files to pixels: PNG's chunks through libspng and its rows by hand,
// JPEG through libjpeg-turbo; the rest (and those that need a profile or
// an orientation applied) through libvips, with every loader blocked but
// the ones named here, each picked from the file's own signature.

#include "loader/picture.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <setjmp.h>
#include <spng.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>
// Not in vips.h, which leaves vector code to libvips.
#include <vips/vector.h>
#include <zlib.h>

// jpeglib.h needs FILE and size_t before it, and jerror.h after it.
#include <cstdio>

#include <jpeglib.h>

#include <jerror.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "loader/unfilter.h"
#include "process/program.h"

namespace {

const char* formatName(PictureFormat kind) {
  switch (kind) {
    case PictureFormat::kJpeg:
      return "JPEG";
    case PictureFormat::kPng:
      return "PNG";
    case PictureFormat::kGif:
      return "GIF";
    case PictureFormat::kWebp:
      return "WebP";
    case PictureFormat::kTiff:
      return "TIFF";
    case PictureFormat::kHeif:
      return "HEIF";
    case PictureFormat::kPnm:
      return "PNM";
  }
  return "";
}

// The loaders let back in, by the class names libvips blocks by.
const char* const kAllowed[] = {
    "VipsForeignLoadJpeg", "VipsForeignLoadPng",  "VipsForeignLoadNsgif", "VipsForeignLoadWebp",
    "VipsForeignLoadTiff", "VipsForeignLoadHeif", "VipsForeignLoadPpm"};

// Set when libvips starts: whether it reads HEIF. It starts once, at
// pictureLoaderStart or, after pictureLoaderPrepare, for the first picture
// that needs it; a start that failed says so again for each.
std::mutex starting;
std::atomic<bool> started{false};
std::atomic<bool> heifRead{false};
std::string startError;

// Whether libvips will find its HEIF loader, told without starting it: the
// module vips-heif.so, in vips-modules-MAJOR.MINOR beside the library.
bool heifModuleInstalled() {
  Dl_info info{};
  const void* library = dlsym(RTLD_DEFAULT, "vips_init");
  if (library == nullptr || dladdr(library, &info) == 0 || info.dli_fname == nullptr) return false;
  const std::string self = info.dli_fname;
  const std::string module = self.substr(0, self.rfind('/') + 1) + "vips-modules-" +
                             std::to_string(vips_version(0)) + "." +
                             std::to_string(vips_version(1)) + "/vips-heif.so";
  return access(module.c_str(), R_OK) == 0;
}

// Some decoders (libpng) say why as a warning and fail with no text of
// their own: the last warning stands in.
std::mutex warned;
std::string lastWarning;

bool startsWith(const std::string& head, const char* sig, size_t length) {
  return head.size() >= length && std::memcmp(head.data(), sig, length) == 0;
}
bool startsWith(const std::string& head, const char* sig) {
  return startsWith(head, sig, std::strlen(sig));
}

bool isIsoMedia(const std::string& head) {
  return head.size() >= 16 && head.compare(4, 4, "ftyp") == 0;
}

// An ISO media file (ftyp box first) whose brands name HEIF or AVIF.
bool isHeif(const std::string& head) {
  if (!isIsoMedia(head)) return false;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(head[i]); };
  size_t size = (static_cast<size_t>(byte(0)) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
  size = std::min(size, head.size());
  static const char* const brands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis",
                                       "hevm", "hevs", "mif1", "msf1", "avif", "avis"};
  // The major brand at 8, then the compatible ones from 16.
  for (size_t at = 8; at + 4 <= size; at += at == 8 ? 8 : 4) {
    for (const char* brand : brands) {
      if (head.compare(at, 4, brand) == 0) return true;
    }
  }
  return false;
}

bool isPnm(const std::string& head) {
  return head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
         std::strchr(" \t\r\n#", head[2]) != nullptr;
}

// The format read that a file's first bytes name, if any.
bool readFormat(const std::string& head, PictureFormat& kind) {
  struct Signature {
    const char* sig;
    size_t length;
    PictureFormat kind;
  };
  static const Signature signatures[] = {
      {"\xff\xd8\xff", 3, PictureFormat::kJpeg}, {"\x89PNG\r\n\x1a\n", 8, PictureFormat::kPng},
      {"GIF87a", 6, PictureFormat::kGif},        {"GIF89a", 6, PictureFormat::kGif},
      {"II*\0", 4, PictureFormat::kTiff},        {"MM\0*", 4, PictureFormat::kTiff},
      {"II+\0", 4, PictureFormat::kTiff},        {"MM\0+", 4, PictureFormat::kTiff},
  };
  for (const Signature& s : signatures) {
    if (startsWith(head, s.sig, s.length)) {
      kind = s.kind;
      return true;
    }
  }
  if (startsWith(head, "RIFF") && head.size() >= 12 && head.compare(8, 4, "WEBP") == 0) {
    kind = PictureFormat::kWebp;
  } else if (isHeif(head)) {
    kind = PictureFormat::kHeif;
  } else if (isPnm(head)) {
    kind = PictureFormat::kPnm;
  } else {
    return false;
  }
  return true;
}

// What a file not read is, for its message ("a PDF document"), or "".
std::string unreadFormat(const std::string& head) {
  struct Known {
    const char* sig;
    size_t length;
    const char* what;
  };
  static const Known known[] = {
      {"%PDF", 4, "a PDF document"},
      {"%!", 2, "a PostScript file"},
      {"\xc5\xd0\xd3\xc6", 4, "a PostScript file"},
      {"BM", 2, "a BMP picture"},
      {"\0\0\0\x0cjP  \r\n\x87\n", 12, "a JPEG 2000 picture"},
      {"\xff\x4f\xff\x51", 4, "a JPEG 2000 picture"},
      {"\xff\x0a", 2, "a JPEG XL picture"},
      {"\0\0\0\x0cJXL \r\n\x87\n", 12, "a JPEG XL picture"},
      {"8BPS", 4, "a Photoshop document"},
      {"SIMPLE  =", 9, "a FITS file"},
      {"\x08\xf2\xa6\xb6", 4, "a VIPS image"},
      {"\xb6\xa6\xf2\x08", 4, "a VIPS image"},
      {"#?RADIANCE", 10, "a Radiance HDR picture"},
      {"#?RGBE", 6, "a Radiance HDR picture"},
      {"\x76\x2f\x31\x01", 4, "an OpenEXR picture"},
      {"PF\n", 3, "a PFM float map"},
      {"Pf\n", 3, "a PFM float map"},
      {"P7\n", 3, "a PAM picture"},
      {"MATLAB", 6, "a MATLAB file"},
      {"gimp xcf", 8, "a GIMP picture"},
      {"\x1f\x8b", 2, "a gzip-compressed file"},
      {"PK\x03\x04", 4, "a ZIP archive"},
  };
  for (const Known& k : known) {
    if (startsWith(head, k.sig, k.length)) return k.what;
  }
  // SVG is text: an XML declaration, a doctype or comments may come first.
  if (head.find("<svg") != std::string::npos) return "an SVG drawing";
  if (isIsoMedia(head)) return "an ISO media file (a video or other)";
  return "";
}

// What a file's first bytes say it is: a format read, or (in `what`) one
// that is not, or nothing known.
bool sniff(const std::string& head, PictureFormat& kind, std::string& what) {
  if (readFormat(head, kind)) return true;
  what = unreadFormat(head);
  return false;
}

void forgetWarning() {
  const std::lock_guard<std::mutex> lock(warned);
  lastWarning.clear();
}

// A decoder's first line of error, escaped.
std::string reasonOf(std::string text) {
  const size_t end = text.find('\n');
  if (end != std::string::npos) text.erase(end);
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text.empty() ? "no reason given" : escapedText(text);
}

// libvips's first line of error (or the last warning), escaped.
std::string decoderReason() {
  std::string text = vips_error_buffer();
  vips_error_clear();
  {
    const std::lock_guard<std::mutex> lock(warned);
    if (text.empty()) text = lastWarning;
    lastWarning.clear();
  }
  return reasonOf(text);
}

// A file descriptor closed on every way out.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// A reference to a libvips object, dropped on every way out.
template <typename T>
struct Ref {
  T* p = nullptr;
  ~Ref() {
    if (p != nullptr) g_object_unref(p);
  }
  void reset(T* next) {
    if (p != nullptr) g_object_unref(p);
    p = next;
  }
};

const char* fileType(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

// Opens `path` for reading only if it is a regular file, without any open
// that could block (a FIFO put there meanwhile opens at once, and is then
// refused); what it is, in `seen`.
bool openRegular(const std::string& path, const std::string& name, Descriptor& file,
                 struct stat& seen, std::string& error) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    error = errno == ENOENT || errno == ENOTDIR ? name + " does not exist"
                                                : name + " cannot be read: " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = name + " is " + fileType(st.st_mode) + ", not a picture";
    return false;
  }
  file.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file.fd < 0) {
    error = name + " cannot be read: " + std::strerror(errno);
    return false;
  }
  if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = name + " is " + fileType(st.st_mode) + ", not a picture";
    return false;
  }
  const int flags = fcntl(file.fd, F_GETFL);
  if (flags < 0 || fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = name + " cannot be read: " + std::strerror(errno);
    return false;
  }
  seen = st;
  return true;
}

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The checked file as libvips reads it: through its descriptor, as the
// decoder asks, at an offset of its own. A source made from the descriptor
// itself would be mapped for some loaders (PNM, GIF, WebP), and a mapping of
// a file that another process cuts short kills the reader (SIGBUS); read()
// just comes back short. (Unmapped, the PNM loader reads as it goes; the
// GIF and WebP loaders read the whole file into memory first.)
struct Reader {
  int fd;
  gint64 at = 0;
  gint64 size;  // as checked: where a seek from the end goes
};

// Never past the size checked: reading a small file into memory, libvips
// 8.14 asks for 4096 bytes into a buffer of the file's size, so bytes the
// file grew by would land past it. (A grown file is refused anyway.)
gint64 readAt(VipsSourceCustom*, void* buffer, gint64 length, void* data) {
  Reader& r = *static_cast<Reader*>(data);
  length = std::min(length, r.size - r.at);
  if (length <= 0) return 0;
  for (;;) {
    const ssize_t n = pread(r.fd, buffer, static_cast<size_t>(length), r.at);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) r.at += n;
    return n;
  }
}

gint64 seekTo(VipsSourceCustom*, gint64 offset, int whence, void* data) {
  Reader& r = *static_cast<Reader*>(data);
  const gint64 to = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r.at : r.size) + offset;
  if (to < 0) return -1;
  r.at = to;
  return to;
}

void freeReader(void* data, GClosure*) { delete static_cast<Reader*>(data); }

VipsSource* sourceOf(const PictureFile& file) {
  VipsSourceCustom* source = vips_source_custom_new();
  Reader* reader = new Reader{file.fd, 0, static_cast<gint64>(file.seen.st_size)};
  g_signal_connect_data(source, "read", G_CALLBACK(readAt), reader, freeReader,
                        static_cast<GConnectFlags>(0));
  g_signal_connect(source, "seek", G_CALLBACK(seekTo), reader);
  return VIPS_SOURCE(source);
}

// Whether the file is still as checked: any write, truncation included,
// sets both its times; the change time alone also catches a modification
// time set back after a write, but it moves too when the file is only
// unlinked (removed, or replaced by a rename), which leaves its bytes as
// they were.
bool unchanged(const PictureFile& file) {
  const struct stat& seen = file.seen;
  struct stat now {};
  return fstat(file.fd, &now) == 0 && now.st_size == seen.st_size &&
         sameTime(now.st_mtim, seen.st_mtim) &&
         (sameTime(now.st_ctim, seen.st_ctim) || now.st_nlink < seen.st_nlink);
}

// The first frame or page, decoded as it comes, failing on a truncated or
// corrupt file rather than showing grey.
VipsImage* decode(PictureFormat kind, VipsSource* source) {
  VipsImage* out = nullptr;
  const VipsAccess access = VIPS_ACCESS_SEQUENTIAL;
  const VipsFailOn failOn = VIPS_FAIL_ON_ERROR;
  int rc = -1;
  switch (kind) {
    case PictureFormat::kJpeg:
      rc = vips_jpegload_source(source, &out, "access", access, "fail_on", failOn, nullptr);
      break;
    case PictureFormat::kPng:
      rc = vips_pngload_source(source, &out, "access", access, "fail_on", failOn, nullptr);
      break;
    case PictureFormat::kGif:
      rc = vips_gifload_source(source, &out, "access", access, "fail_on", failOn, "n", 1, nullptr);
      break;
    case PictureFormat::kWebp:
      rc = vips_webpload_source(source, &out, "access", access, "fail_on", failOn, "n", 1, nullptr);
      break;
    case PictureFormat::kTiff:
      rc = vips_tiffload_source(source, &out, "access", access, "fail_on", failOn, "n", 1, nullptr);
      break;
    case PictureFormat::kHeif:
      rc = vips_heifload_source(source, &out, "access", access, "fail_on", failOn, "n", 1, nullptr);
      break;
    case PictureFormat::kPnm:
      rc = vips_ppmload_source(source, &out, "access", access, "fail_on", failOn, nullptr);
      break;
  }
  return rc == 0 ? out : nullptr;
}

// Colours as 8- or 16-bit sRGB: grey, grey and alpha, RGB or RGB and
// alpha (1 to 4 bands). The last steps, exact, are done by hand.
VipsImage* toSrgb(VipsImage* in) {
  const bool sixteen = vips_image_get_format(in) == VIPS_FORMAT_USHORT;
  const VipsInterpretation space = vips_image_get_interpretation(in);
  const bool cmyk = space == VIPS_INTERPRETATION_CMYK;
  VipsImage* out = nullptr;
  if (cmyk || vips_image_get_typeof(in, VIPS_META_ICC_NAME) != 0) {
    if (vips_icc_transform(in, &out, "srgb", "embedded", TRUE, "input_profile",
                           cmyk ? "cmyk" : "srgb", "intent", VIPS_INTENT_RELATIVE, "depth",
                           sixteen ? 16 : 8, nullptr) == 0) {
      return out;
    }
    // An unusable profile on an RGB or grey picture: show its numbers.
    if (cmyk) return nullptr;
    vips_error_clear();
  }
  const VipsBandFormat format = vips_image_get_format(in);
  const bool plain = format == VIPS_FORMAT_UCHAR || format == VIPS_FORMAT_USHORT;
  const bool greyOrRgb = space == VIPS_INTERPRETATION_B_W || space == VIPS_INTERPRETATION_GREY16 ||
                         space == VIPS_INTERPRETATION_sRGB || space == VIPS_INTERPRETATION_RGB16 ||
                         space == VIPS_INTERPRETATION_RGB || space == VIPS_INTERPRETATION_MULTIBAND;
  if (plain && greyOrRgb && vips_image_get_bands(in) <= 4) {
    g_object_ref(in);
    return in;
  }
  // Anything else (Lab, float or wider samples, more bands): libvips's own
  // conversion to 8-bit sRGB.
  VipsImage* srgb = nullptr;
  if (vips_colourspace(in, &srgb, VIPS_INTERPRETATION_sRGB, nullptr) != 0) return nullptr;
  Ref<VipsImage> held{srgb};
  VipsImage* bytes = nullptr;
  if (vips_cast(srgb, &bytes, VIPS_FORMAT_UCHAR, nullptr) != 0) return nullptr;
  if (vips_image_get_bands(bytes) <= 4) return bytes;
  Ref<VipsImage> wide{bytes};
  return vips_extract_band(bytes, &out, 0, "n", 3, nullptr) == 0 ? out : nullptr;
}

// Where stored pixel (x, y) of a w × h picture goes when shown as its
// orientation tag says (1 as stored, 2–8 mirrored and turned).
struct Placement {
  int orientation, w, h, outWidth;
  size_t at(int x, int y) const {
    int u = x, v = y;
    switch (orientation) {
      case 2:
        u = w - 1 - x;
        break;
      case 3:
        u = w - 1 - x;
        v = h - 1 - y;
        break;
      case 4:
        v = h - 1 - y;
        break;
      case 5:
        u = y;
        v = x;
        break;
      case 6:
        u = h - 1 - y;
        v = x;
        break;
      case 7:
        u = h - 1 - y;
        v = w - 1 - x;
        break;
      case 8:
        u = y;
        v = w - 1 - x;
        break;
      default:
        break;
    }
    return (static_cast<size_t>(v) * outWidth + u) * 3;
  }
};

inline unsigned char byteOf(unsigned char v) { return v; }
// round(v / 257), the nearest 8-bit value.
inline unsigned char byteOf(unsigned short v) {
  return static_cast<unsigned char>((v + 128) / 257);
}

// Colour c under alpha a, over white, to the nearest 8-bit value.
inline unsigned char onWhite(unsigned char c, unsigned char a) {
  return static_cast<unsigned char>((c * a + 255 * (255 - a) + 127) / 255);
}
inline unsigned char onWhite(unsigned short c, unsigned short a) {
  const uint64_t n = static_cast<uint64_t>(c) * a + 65535ULL * (65535 - a);
  const uint64_t d = 65535ULL * 257;
  return static_cast<unsigned char>((2 * n + d) / (2 * d));
}

// ---------------------------------------------------------------- one decoding

// A large buffer's memory in pages of 2 MiB where the system gives them on
// request: a picture of 50 MB is otherwise some 13,000 faults as its rows
// are first written.
void askForLargePages(unsigned char* data, size_t size) {
  constexpr uintptr_t kLarge = uintptr_t{2} << 20;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + size) & ~(kLarge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// A decoding under way: the file, where its pixels go, and who hears of them.
struct Decoding {
  const PictureFile& file;
  Picture& out;
  const PictureProgress& progress;
  std::string& error;

  void told(int rows) const {
    if (progress) progress(out, rows);
  }

  // Refuses the file for `reason`, or as changed when it is no longer as
  // checked, whatever the decoder made of it; always false.
  bool refuse(const std::string& reason) const {
    error = unchanged(file) ? file.name + " is a " + formatName(file.format) +
                                  " picture that cannot be decoded: " + reason
                            : file.name + " changed while it was read";
    return false;
  }

  // The size from the header, before any pixel is decoded; false when it
  // is too large.
  bool allowed(long long w, long long h) const {
    if (w <= kPictureMaxSide && h <= kPictureMaxSide && w * h <= kPictureMaxPixels) return true;
    error = file.name + " is " + std::to_string(w) + " × " + std::to_string(h) +
            " pixels, too large to read (at most " + std::to_string(kPictureMaxSide) +
            " a side and " + std::to_string(kPictureMaxPixels) + " in all)";
    return false;
  }

  // The picture's buffer, made once, unfilled, and told.
  void begin(int w, int h) const {
    out.width = w;
    out.height = h;
    out.rgb.resize(static_cast<size_t>(w) * h * 3);
    askForLargePages(out.rgb.data(), out.rgb.size());
    told(0);
  }
};

// ---------------------------------------------------------------- through libvips

struct Copy {
  Placement place;
  unsigned char* rgb;
  const Decoding* decoding;  // told of rows done, when they come in order
};

template <typename T>
void copyRows(VipsRegion* region, const Copy& copy) {
  const VipsRect& r = region->valid;
  const int bands = region->im->Bands;
  if (sizeof(T) == 1 && bands == 3 && copy.place.orientation == 1) {
    for (int y = r.top; y < r.top + r.height; ++y) {
      std::memcpy(copy.rgb + copy.place.at(r.left, y), VIPS_REGION_ADDR(region, r.left, y),
                  static_cast<size_t>(r.width) * 3);
    }
    return;
  }
  for (int y = r.top; y < r.top + r.height; ++y) {
    const T* p = reinterpret_cast<const T*>(VIPS_REGION_ADDR(region, r.left, y));
    for (int x = r.left; x < r.left + r.width; ++x, p += bands) {
      unsigned char* q = copy.rgb + copy.place.at(x, y);
      switch (bands) {
        case 1:
          q[0] = q[1] = q[2] = byteOf(p[0]);
          break;
        case 2:
          q[0] = q[1] = q[2] = onWhite(p[0], p[1]);
          break;
        case 3:
          q[0] = byteOf(p[0]);
          q[1] = byteOf(p[1]);
          q[2] = byteOf(p[2]);
          break;
        default:
          q[0] = onWhite(p[0], p[3]);
          q[1] = onWhite(p[1], p[3]);
          q[2] = onWhite(p[2], p[3]);
          break;
      }
    }
  }
}

// Called by libvips with the picture's strips, top to bottom, one at a time.
int copyStrip(VipsRegion* region, VipsRect*, void* data) {
  const Copy& copy = *static_cast<const Copy*>(data);
  if (vips_image_get_format(region->im) == VIPS_FORMAT_USHORT) {
    copyRows<unsigned short>(region, copy);
  } else {
    copyRows<unsigned char>(region, copy);
  }
  // Rows stay in place only when the orientation keeps them there.
  const int done = region->valid.top + region->valid.height;
  if (copy.place.orientation <= 2 && done < copy.decoding->out.height) copy.decoding->told(done);
  return 0;
}

bool decodeByVips(const Decoding& d) {
  const PictureFormat kind = d.file.format;
  Ref<VipsSource> source{sourceOf(d.file)};
  Ref<VipsImage> image{decode(kind, source.p)};
  if (image.p == nullptr) return d.refuse(decoderReason());
  const int w = vips_image_get_width(image.p), h = vips_image_get_height(image.p);
  if (!d.allowed(w, h)) return false;
  // libheif turns HEIF pictures upright itself.
  int orientation = kind == PictureFormat::kHeif ? 1 : vips_image_get_orientation(image.p);
  if (orientation < 1 || orientation > 8) orientation = 1;
  Ref<VipsImage> srgb{toSrgb(image.p)};
  if (srgb.p == nullptr) return d.refuse(decoderReason());
  const bool turned = orientation >= 5;
  d.begin(turned ? h : w, turned ? w : h);
  Copy copy{{orientation, w, h, d.out.width}, d.out.rgb.data(), &d};
  if (vips_sink_disc(srgb.p, copyStrip, &copy) != 0) return d.refuse(decoderReason());
  return true;
}

// ---------------------------------------------------------------- PNG through libspng

// Limits on what libspng keeps of a file besides its pixels: one chunk
// (a profile, a text), and all it holds at once.
constexpr size_t kPngChunkLimit = size_t{16} << 20;
constexpr size_t kPngCacheLimit = size_t{64} << 20;
// Rows decoded between two calls of the progress.
constexpr int kRowsTold = 16;

// The checked file as libspng reads it: through its descriptor, a buffer
// at a time, never past the size checked.
struct PngStream {
  int fd;
  off_t size;
  off_t at = 0;
  std::vector<unsigned char> buffer = std::vector<unsigned char>(size_t{256} << 10);
  size_t from = 0, to = 0;  // what the buffer holds, unread
};

// The next bytes at `at`, straight into `into` when it is as large as
// the buffer; 0 at the end (as checked, or where the file was cut).
ssize_t readMore(PngStream& s, unsigned char* into, size_t length) {
  length = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(length), s.size - s.at));
  if (length == 0) return 0;
  for (;;) {
    const ssize_t n = pread(s.fd, into, length, s.at);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) s.at += n;
    return n;
  }
}

int readPng(spng_ctx*, void* user, void* dest, size_t length) {
  PngStream& s = *static_cast<PngStream*>(user);
  unsigned char* out = static_cast<unsigned char*>(dest);
  while (length > 0) {
    if (s.from == s.to && length >= s.buffer.size()) {
      const ssize_t n = readMore(s, out, length);
      if (n <= 0) return n == 0 ? SPNG_IO_EOF : SPNG_IO_ERROR;
      out += n;
      length -= static_cast<size_t>(n);
      continue;
    }
    if (s.from == s.to) {
      const ssize_t n = readMore(s, s.buffer.data(), s.buffer.size());
      if (n <= 0) return n == 0 ? SPNG_IO_EOF : SPNG_IO_ERROR;
      s.from = 0;
      s.to = static_cast<size_t>(n);
    }
    const size_t part = std::min(length, s.to - s.from);
    std::memcpy(out, s.buffer.data() + s.from, part);
    s.from += part;
    out += part;
    length -= part;
  }
  return 0;
}

// How a PNG's rows, as stored (host-endian), become RGB on white.
struct PngRows {
  int colour = 0;  // the PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  int depth = 8;
  int inBytes = 3;  // a stored pixel's bytes, rounded up
  bool keyed = false;
  uint16_t key[3] = {};              // the one colour tRNS makes transparent (grey: key[0])
  unsigned char table[256][3] = {};  // grey and palette of 8 bits or fewer: each value shown
};

// Whether libspng gives this file exactly as libvips does; if so, how its
// rows become RGB. A profile or Exif data (an orientation) are libvips's
// to apply, and an interlaced picture's rows are gathered in the picture's
// own buffer, which holds no more than 3 bytes a pixel.
bool pngRowsOf(spng_ctx* ctx, const spng_ihdr& ihdr, PngRows& rows) {
  spng_iccp iccp{};
  spng_exif exif{};
  if (spng_get_iccp(ctx, &iccp) == 0 || spng_get_exif(ctx, &exif) == 0) return false;
  rows.colour = ihdr.color_type;
  rows.depth = ihdr.bit_depth;
  static const int kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
  if (rows.colour > 6 || kChannels[rows.colour] == 0) return false;
  rows.inBytes = std::max(1, kChannels[rows.colour] * rows.depth / 8);
  if (ihdr.interlace_method != 0 && rows.inBytes > 3) return false;
  spng_trns trns{};
  const bool hasTrns = spng_get_trns(ctx, &trns) == 0;
  rows.keyed = hasTrns && (rows.colour == 0 || rows.colour == 2);
  rows.key[0] = rows.colour == 0 ? trns.gray : trns.red;
  rows.key[1] = trns.green;
  rows.key[2] = trns.blue;
  if (rows.colour == 0 && rows.depth <= 8) {
    const int top = (1 << rows.depth) - 1;
    for (int v = 0; v <= top; ++v) {
      const unsigned char shown = rows.keyed && v == trns.gray ? 255 : v * 255 / top;
      std::memset(rows.table[v], shown, 3);
    }
  } else if (rows.colour == 3) {
    spng_plte plte{};
    if (spng_get_plte(ctx, &plte) != 0) return false;
    // An index past the palette shows black.
    for (uint32_t i = 0; i < plte.n_entries && i < 256; ++i) {
      const spng_plte_entry& e = plte.entries[i];
      const unsigned char a = hasTrns && i < trns.n_type3_entries ? trns.type3_alpha[i] : 255;
      rows.table[i][0] = onWhite(e.red, a);
      rows.table[i][1] = onWhite(e.green, a);
      rows.table[i][2] = onWhite(e.blue, a);
    }
  }
  return true;
}

template <typename T>
T sampleAt(const unsigned char* row, size_t i) {
  T v;
  std::memcpy(&v, row + i * sizeof(T), sizeof(T));
  return v;
}

// One stored row `in` as RGB into `out`, which may be the same memory: the
// pixels go right to left, each read before its bytes (at least as far
// right) are written.
template <typename T>
void showRow(const PngRows& rows, const unsigned char* in, unsigned char* out, int width) {
  for (int x = width - 1; x >= 0; --x) {
    unsigned char* q = out + static_cast<size_t>(x) * 3;
    switch (rows.colour) {
      case 0: {
        const T v = sampleAt<T>(in, x);
        q[0] = q[1] = q[2] = rows.keyed && v == rows.key[0] ? 255 : byteOf(v);
        break;
      }
      case 2: {
        const T r = sampleAt<T>(in, 3 * x), g = sampleAt<T>(in, 3 * x + 1),
                b = sampleAt<T>(in, 3 * x + 2);
        if (rows.keyed && r == rows.key[0] && g == rows.key[1] && b == rows.key[2]) {
          q[0] = q[1] = q[2] = 255;
        } else {
          q[0] = byteOf(r);
          q[1] = byteOf(g);
          q[2] = byteOf(b);
        }
        break;
      }
      case 4:
        q[0] = q[1] = q[2] = onWhite(sampleAt<T>(in, 2 * x), sampleAt<T>(in, 2 * x + 1));
        break;
      default: {
        const T a = sampleAt<T>(in, 4 * x + 3);
        const T r = sampleAt<T>(in, 4 * x), g = sampleAt<T>(in, 4 * x + 1),
                b = sampleAt<T>(in, 4 * x + 2);
        q[0] = onWhite(r, a);
        q[1] = onWhite(g, a);
        q[2] = onWhite(b, a);
        break;
      }
    }
  }
}

// Grey or palette of 8 bits or fewer, through the table.
void showTableRow(const PngRows& rows, const unsigned char* in, unsigned char* out, int width) {
  const int depth = rows.depth;
  const unsigned mask = (1u << depth) - 1;
  for (int x = width - 1; x >= 0; --x) {
    const size_t bit = static_cast<size_t>(x) * depth;
    const unsigned v = depth == 8 ? in[x] : (in[bit >> 3] >> (8 - depth - (bit & 7))) & mask;
    std::memcpy(out + static_cast<size_t>(x) * 3, rows.table[v], 3);
  }
}

// RGBA of 8 bits, the commonest with alpha, from a row of its own: the
// three colours of a pixel at once, in 16-bit lanes of one 64-bit word
// (none overflows into the next). 255 − (a·(255 − c) + 127) / 255, with
// x / 255 as (x + 1 + x / 256) / 256, is onWhite(c, a) exactly, for every
// c and a.
void showRgba8(const unsigned char* in, unsigned char* out, int width) {
  constexpr uint64_t kLanes = 0x000000ff00ff00ffULL;
  constexpr uint64_t kHalf = 0x0000007f007f007fULL, kOne = 0x0000000100010001ULL;
  for (int x = 0; x < width; ++x, in += 4, out += 3) {
    const uint64_t colour = uint64_t{in[0]} | uint64_t{in[1]} << 16 | uint64_t{in[2]} << 32;
    const uint64_t t = (kLanes - colour) * in[3] + kHalf;
    const uint64_t shown = kLanes - (((t + kOne + ((t >> 8) & kLanes)) >> 8) & kLanes);
    out[0] = static_cast<unsigned char>(shown);
    out[1] = static_cast<unsigned char>(shown >> 16);
    out[2] = static_cast<unsigned char>(shown >> 32);
  }
}

void showPngRow(const PngRows& rows, const unsigned char* in, unsigned char* out, int width) {
  if (rows.colour == 6 && rows.depth == 8) {
    showRgba8(in, out, width);
  } else if (rows.colour == 3 || (rows.colour == 0 && rows.depth <= 8)) {
    showTableRow(rows, in, out, width);
  } else if (rows.colour == 2 && rows.depth == 8 && !rows.keyed) {
    if (in != out) std::memcpy(out, in, static_cast<size_t>(width) * 3);
  } else if (rows.depth == 16) {
    showRow<uint16_t>(rows, in, out, width);
  } else {
    showRow<uint8_t>(rows, in, out, width);
  }
}

uint32_t bigEndian(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// The width and height the header says, read as they stand.
bool headerSize(const PictureFile& file, uint32_t& w, uint32_t& h) {
  unsigned char head[24];
  if (pread(file.fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
      std::memcmp(head + 12, "IHDR", 4) != 0) {
    return false;
  }
  w = bigEndian(head + 16);
  h = bigEndian(head + 20);
  return true;
}

// ---------------------------------------------------------------- PNG's image data, by hand

enum class Outcome { kDecoded, kRefused, kNotHere };

// What a refusal (d.refuse, always false) comes to.
Outcome refused(bool) { return Outcome::kRefused; }

// A picture's image data, read past the chunks libspng has checked: each
// IDAT chunk's checksum, its bytes inflated (as raw deflate: the stream's
// own checksum is not checked, as libspng is told not to) a strip of rows
// at a time, and the rows unfiltered into the picture. The refusals are
// libspng's own words for the same faults.
struct ImageData {
  int fd;
  off_t size;         // as checked
  off_t at = 8;       // the next chunk's start
  uint32_t left = 0;  // bytes of the current IDAT chunk not yet read
  uint32_t crc = 0;   // its checksum so far
  bool started = false, ended = false;
  std::vector<unsigned char> in = std::vector<unsigned char>(size_t{256} << 10);
  int fault = 0;  // the libspng error met
};

bool readExactly(ImageData& s, unsigned char* into, size_t length) {
  while (length > 0) {
    const off_t room = s.size - s.at;
    if (room <= 0) break;
    const ssize_t n = pread(s.fd, into, std::min<size_t>(length, static_cast<size_t>(room)), s.at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    s.at += n;
    into += n;
    length -= static_cast<size_t>(n);
  }
  if (length == 0) return true;
  s.fault = SPNG_IO_EOF;
  return false;
}

// Up to the buffer's size of the next image data; 0 at its end, or with
// `fault` set.
size_t nextImageData(ImageData& s) {
  while (s.left == 0 && !s.ended) {
    if (s.started) {
      unsigned char tail[4];
      if (!readExactly(s, tail, 4)) return 0;
      if (bigEndian(tail) != s.crc) {
        s.fault = SPNG_ECHUNK_CRC;
        return 0;
      }
    }
    unsigned char head[8];
    if (!readExactly(s, head, 8)) return 0;
    const uint32_t length = bigEndian(head);
    if (length > 0x7fffffffu) {
      s.fault = SPNG_ECHUNK_SIZE;
      return 0;
    }
    if (std::memcmp(head + 4, "IDAT", 4) != 0) {
      if (s.started) {
        s.ended = true;
        break;
      }
      // A chunk before the image data, checked by libspng already.
      s.at += static_cast<off_t>(length) + 4;
      continue;
    }
    s.started = true;
    s.left = length;
    s.crc = libdeflate_crc32(0, head + 4, 4);
  }
  if (s.ended) return 0;
  const size_t n = std::min<size_t>(s.left, s.in.size());
  if (!readExactly(s, s.in.data(), n)) return 0;
  s.crc = libdeflate_crc32(s.crc, s.in.data(), n);
  s.left -= static_cast<uint32_t>(n);
  return n;
}

struct Inflating {
  z_stream z{};
  bool open = false;
  ~Inflating() {
    if (open) inflateEnd(&z);
  }
};

Outcome decodePngData(const Decoding& d, const spng_ihdr& ihdr, const PngRows& rows) {
  const int w = static_cast<int>(ihdr.width), h = static_cast<int>(ihdr.height);
  const int channels = rows.inBytes * 8 / std::max(rows.depth, 8);
  const size_t rowBytes = (static_cast<size_t>(w) * channels * rows.depth + 7) / 8;
  const int pixel = rows.inBytes;
  ImageData s{d.file.fd, d.file.seen.st_size};
  Inflating inflating;
  z_stream& z = inflating.z;
  if (inflateInit2(&z, -15) != Z_OK) return refused(d.refuse(spng_strerror(SPNG_EMEM)));
  inflating.open = true;
  // The zlib header's two bytes, checked as zlib would.
  unsigned char header[2];
  size_t have = 0;
  const unsigned char* next = nullptr;
  while (have < 2) {
    if (z.avail_in == 0) {
      const size_t n = nextImageData(s);
      if (n == 0) {
        return refused(d.refuse(spng_strerror(s.fault != 0 ? s.fault : SPNG_EIDAT_TOO_SHORT)));
      }
      next = s.in.data();
      z.avail_in = static_cast<uInt>(n);
    }
    header[have++] = *next++;
    --z.avail_in;
  }
  z.next_in = const_cast<Bytef*>(next);
  if ((header[0] & 0x0f) != 8 || (header[0] >> 4) > 7 || (header[0] << 8 | header[1]) % 31 != 0 ||
      (header[1] & 0x20) != 0) {
    return refused(d.refuse(spng_strerror(SPNG_EIDAT_STREAM)));
  }
  d.begin(w, h);
  const size_t stride = static_cast<size_t>(w) * 3;
  unsigned char* const rgb = d.out.rgb.data();
  // 8-bit RGB is unfiltered in the picture itself, against the row above
  // there; the rest in two rows of their own.
  const bool inPlace = rows.colour == 2 && rows.depth == 8 && !rows.keyed;
  std::vector<unsigned char> zeros(rowBytes, 0), own(inPlace ? 0 : 2 * rowBytes),
      host(rows.depth == 16 ? rowBytes : 0);
  // A strip of filtered rows, each its filter byte first.
  const size_t filtered = rowBytes + 1;
  const size_t strip = std::max<size_t>(1, (size_t{128} << 10) / filtered) * filtered;
  std::vector<unsigned char> out(strip);
  size_t pending = 0;  // bytes of `out` inflated, not yet a whole row used
  int y = 0;
  bool streamEnded = false;
  while (y < h) {
    z.next_out = out.data() + pending;
    z.avail_out = static_cast<uInt>(out.size() - pending);
    while (z.avail_out > 0 && !streamEnded) {
      if (z.avail_in == 0) {
        const size_t n = nextImageData(s);
        if (n == 0) break;
        z.next_in = s.in.data();
        z.avail_in = static_cast<uInt>(n);
      }
      const int rc = inflate(&z, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        streamEnded = true;
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        return refused(d.refuse(spng_strerror(SPNG_EIDAT_STREAM)));
      }
    }
    const size_t made = out.size() - z.avail_out;
    const unsigned char* p = out.data();
    const int before = y;
    for (; y < h && static_cast<size_t>(p + filtered - out.data()) <= made; ++y, p += filtered) {
      unsigned char* shown = rgb + static_cast<size_t>(y) * stride;
      unsigned char* row = inPlace ? shown : own.data() + (y & 1) * rowBytes;
      const unsigned char* above = y == 0    ? zeros.data()
                                   : inPlace ? shown - stride
                                             : own.data() + ((y - 1) & 1) * rowBytes;
      std::memcpy(row, p + 1, rowBytes);
      if (!unfilterRow(p[0], row, above, rowBytes, pixel)) {
        return refused(d.refuse(spng_strerror(SPNG_EFILTER)));
      }
      if (rows.depth == 16) {
        // Shown from host-endian samples, as libspng gives them; the row
        // stays as stored for the next one's filter.
        for (size_t i = 0; i + 1 < rowBytes; i += 2) {
          host[i] = row[i + 1];
          host[i + 1] = row[i];
        }
        showPngRow(rows, host.data(), shown, w);
      } else if (!inPlace) {
        showPngRow(rows, row, shown, w);
      }
      if ((y + 1) % kRowsTold == 0 && y + 1 < h) d.told(y + 1);
    }
    pending = made - static_cast<size_t>(p - out.data());
    std::memmove(out.data(), p, pending);
    if (y == before && y < h && (streamEnded || z.avail_in == 0)) {
      const int fault = s.fault != 0 ? s.fault : SPNG_EIDAT_TOO_SHORT;
      return refused(d.refuse(spng_strerror(fault)));
    }
  }
  return Outcome::kDecoded;
}

struct SpngFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// The rows as they come, each shown at once (told every kRowsTold rows);
// or, interlaced, gathered in place and shown at the end. A row of 3 bytes
// a pixel or fewer is decoded into the picture's own row.
bool decodePngRows(const Decoding& d, spng_ctx* ctx, const PngRows& rows, size_t rowBytes,
                   bool interlaced) {
  const int w = d.out.width, h = d.out.height;
  const size_t stride = static_cast<size_t>(w) * 3;
  unsigned char* const rgb = d.out.rgb.data();
  std::vector<unsigned char> spare(rows.inBytes > 3 ? rowBytes : 0);
  // libspng merges an interlaced picture's passes into its rows, bits of
  // small pixels included, over what the rows hold.
  if (interlaced) {
    for (int y = 0; y < h; ++y) std::memset(rgb + y * stride, 0, rowBytes);
  }
  int rc = 0;
  for (int y = 0; rc == 0; ++y) {
    spng_row_info info{};
    rc = spng_get_row_info(ctx, &info);
    if (rc != 0) break;
    unsigned char* row = rgb + info.row_num * stride;
    unsigned char* into = spare.empty() ? row : spare.data();
    rc = spng_decode_row(ctx, into, rowBytes);
    if ((rc != 0 && rc != SPNG_EOI) || interlaced) continue;
    showPngRow(rows, into, row, w);
    if ((y + 1) % kRowsTold == 0 && y + 1 < h) d.told(y + 1);
  }
  if (rc != SPNG_EOI) return d.refuse(spng_strerror(rc));
  if (interlaced) {
    for (int y = 0; y < h; ++y) showPngRow(rows, rgb + y * stride, rgb + y * stride, w);
  }
  return true;
}

Outcome decodeBySpng(const Decoding& d) {
  // Each chunk's checksum already covers the compressed bytes.
  std::unique_ptr<spng_ctx, SpngFree> ctx{spng_ctx_new(SPNG_CTX_IGNORE_ADLER32)};
  if (ctx == nullptr) return Outcome::kNotHere;
  PngStream stream{d.file.fd, d.file.seen.st_size};
  // A bad checksum in a chunk the picture needs is an error; elsewhere
  // the chunk is dropped, as libpng does.
  spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
  spng_set_chunk_limits(ctx.get(), kPngChunkLimit, kPngCacheLimit);
  spng_set_png_stream(ctx.get(), readPng, &stream);
  spng_ihdr ihdr{};
  int rc = spng_get_ihdr(ctx.get(), &ihdr);
  // A size libspng refuses (its row's bytes overflow) may still be told
  // as too large.
  uint32_t w = 0, h = 0;
  if (rc != 0 && headerSize(d.file, w, h) && !d.allowed(w, h)) return Outcome::kRefused;
  if (rc != 0) return refused(d.refuse(spng_strerror(rc)));
  if (!d.allowed(ihdr.width, ihdr.height)) return Outcome::kRefused;
  // The chunks before the pixels, read now, so that a chunk asked for
  // below is either there or not (not cut short).
  rc = spng_decode_chunks(ctx.get());
  if (rc != 0) return refused(d.refuse(spng_strerror(rc)));
  PngRows rows;
  if (!pngRowsOf(ctx.get(), ihdr, rows)) return Outcome::kNotHere;
  if (ihdr.interlace_method == 0) return decodePngData(d, ihdr, rows);
  size_t bytes = 0;
  rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &bytes);
  if (rc == 0) rc = spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE);
  if (rc != 0) return refused(d.refuse(spng_strerror(rc)));
  d.begin(static_cast<int>(ihdr.width), static_cast<int>(ihdr.height));
  const bool ok =
      decodePngRows(d, ctx.get(), rows, bytes / ihdr.height, ihdr.interlace_method != 0);
  return ok ? Outcome::kDecoded : Outcome::kRefused;
}

// ---------------------------------------------------------------- JPEG through libjpeg-turbo

// A baseline or progressive JPEG in grey or YCbCr, with no profile and no
// Exif (an orientation), decoded as libvips does it (the same library,
// the same settings), row by row into the picture; the rest is libvips's.
// Its refusals are worded as libvips words them: libjpeg's message after
// "VipsJpeg: ", the end of the file an error, warnings passed over.
struct JpegSource {
  jpeg_source_mgr manager{};
  int fd;
  off_t size;  // as checked
  off_t at = 0;
  std::vector<unsigned char> buffer = std::vector<unsigned char>(size_t{256} << 10);
};

struct JpegTrouble {
  jpeg_error_mgr manager{};
  jmp_buf back;
  std::string text;
};

void jpegTrouble(j_common_ptr info) {
  JpegTrouble& t = *reinterpret_cast<JpegTrouble*>(info->err);
  char message[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, message);
  t.text = std::string("VipsJpeg: ") + message;
  longjmp(t.back, 1);
}

void jpegWarning(j_common_ptr, int) {}

void jpegStart(j_decompress_ptr) {}

boolean jpegFill(j_decompress_ptr info) {
  JpegSource& s = *reinterpret_cast<JpegSource*>(info->src);
  ssize_t n = 0;
  const size_t room = static_cast<size_t>(
      std::min<off_t>(static_cast<off_t>(s.buffer.size()), std::max<off_t>(0, s.size - s.at)));
  do {
    n = room == 0 ? 0 : pread(s.fd, s.buffer.data(), room, s.at);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) ERREXIT(info, JERR_INPUT_EOF);
  s.at += n;
  s.manager.next_input_byte = s.buffer.data();
  s.manager.bytes_in_buffer = static_cast<size_t>(n);
  return TRUE;
}

void jpegSkip(j_decompress_ptr info, long count) {
  JpegSource& s = *reinterpret_cast<JpegSource*>(info->src);
  while (count > 0) {
    if (s.manager.bytes_in_buffer == 0) jpegFill(info);
    const size_t part = std::min(s.manager.bytes_in_buffer, static_cast<size_t>(count));
    s.manager.next_input_byte += part;
    s.manager.bytes_in_buffer -= part;
    count -= static_cast<long>(part);
  }
}

void jpegEnd(j_decompress_ptr) {}

// Whether a marker kept names what libvips applies: a profile or Exif.
bool appliedByLibvips(const jpeg_decompress_struct& info) {
  for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
    if (m->marker == JPEG_APP0 + 1 && m->data_length >= 4 && std::memcmp(m->data, "Exif", 4) == 0) {
      return true;
    }
    if (m->marker == JPEG_APP0 + 2 && m->data_length >= 11 &&
        std::memcmp(m->data, "ICC_PROFILE", 11) == 0) {
      return true;
    }
  }
  return false;
}

struct JpegDecoding {
  jpeg_decompress_struct info{};
  JpegTrouble trouble;
  JpegSource source;
  std::vector<unsigned char> grey;
};

// The part that may jump back from libjpeg's errors: nothing here needs
// its destructor run. `outcome` says how it ended when it returns true;
// false when libjpeg failed.
bool decodeJpegRows(const Decoding& d, JpegDecoding& j, Outcome& outcome) {
  jpeg_decompress_struct& info = j.info;
  if (setjmp(j.trouble.back) != 0) return false;
  jpeg_create_decompress(&info);
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xffff);
  jpeg_save_markers(&info, JPEG_APP0 + 2, 0xffff);
  info.src = &j.source.manager;
  jpeg_read_header(&info, TRUE);
  if (!d.allowed(info.image_width, info.image_height)) {
    outcome = Outcome::kRefused;
    return true;
  }
  const bool grey = info.jpeg_color_space == JCS_GRAYSCALE && info.num_components == 1;
  const bool ycc = info.jpeg_color_space == JCS_YCbCr && info.num_components == 3;
  if ((!grey && !ycc) || appliedByLibvips(info)) {
    outcome = Outcome::kNotHere;
    return true;
  }
  info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  const int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
  d.begin(w, h);
  if (grey) j.grey.resize(static_cast<size_t>(w));
  const size_t stride = static_cast<size_t>(w) * 3;
  while (static_cast<int>(info.output_scanline) < h) {
    const int y = static_cast<int>(info.output_scanline);
    unsigned char* row = d.out.rgb.data() + y * stride;
    JSAMPROW into = grey ? j.grey.data() : row;
    jpeg_read_scanlines(&info, &into, 1);
    if (grey) {
      for (int x = 0; x < w; ++x) std::memset(row + x * 3, j.grey[x], 3);
    }
    if ((y + 1) % kRowsTold == 0 && y + 1 < h) d.told(y + 1);
  }
  outcome = Outcome::kDecoded;
  return true;
}

Outcome decodeByLibjpeg(const Decoding& d) {
  JpegDecoding j;
  j.source.fd = d.file.fd;
  j.source.size = d.file.seen.st_size;
  j.source.manager.init_source = jpegStart;
  j.source.manager.fill_input_buffer = jpegFill;
  j.source.manager.skip_input_data = jpegSkip;
  j.source.manager.resync_to_restart = jpeg_resync_to_restart;
  j.source.manager.term_source = jpegEnd;
  j.info.err = jpeg_std_error(&j.trouble.manager);
  j.trouble.manager.error_exit = jpegTrouble;
  j.trouble.manager.emit_message = jpegWarning;
  Outcome outcome = Outcome::kRefused;
  const bool ran = decodeJpegRows(d, j, outcome);
  jpeg_destroy_decompress(&j.info);
  if (!ran) return refused(d.refuse(reasonOf(j.trouble.text)));
  return outcome;
}

}  // namespace

std::string pictureFormats() {
  bool heif = heifRead;
  if (!started) {
    // The checks' messages, before libvips starts, go by its installed module.
    static const bool installed = heifModuleInstalled();
    heif = installed;
  }
  return std::string("JPEG, PNG, GIF, WebP, TIFF") + (heif ? ", HEIF/AVIF" : "") + " and PNM";
}

PictureFile::~PictureFile() { closePicture(*this); }

void closePicture(PictureFile& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
}

namespace {

// The bytes a format is told by.
constexpr size_t kHeadBytes = 4096;

// The format `head` names, or false with the line saying what it is.
bool formatOf(const std::string& name, const std::string& head, PictureFormat& format,
              std::string& error) {
  std::string what;
  if (sniff(head, format, what)) return true;
  error = what.empty() ? name + " is no picture Fadewell reads (it reads " + pictureFormats() + ")"
                       : name + " is " + what + ", which Fadewell does not read (it reads " +
                             pictureFormats() + ")";
  return false;
}

// The checks of an open file, `seen` as it was opened, that its bytes tell.
bool checkOpened(Descriptor& file, const std::string& name, const struct stat& seen,
                 PictureFile& out, std::string& error) {
  if (seen.st_size == 0) {
    error = name + " is empty, not a picture";
    return false;
  }
  // pread leaves the offset at the start for the decoder.
  std::string head(kHeadBytes, '\0');
  const ssize_t got = pread(file.fd, &head[0], head.size(), 0);
  if (got < 0) {
    error = name + " cannot be read: " + std::strerror(errno);
    return false;
  }
  head.resize(static_cast<size_t>(got));
  PictureFormat format{};
  if (!formatOf(name, head, format, error)) return false;
  out.name = name;
  out.format = format;
  out.seen = seen;
  out.fd = std::exchange(file.fd, -1);
  return true;
}

bool writeAll(int fd, const unsigned char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// A stream read to its end into a file in memory (sealed, so that it
// stays as checked), which is then checked and decoded as a regular file
// is. What its first bytes refuse is refused at once, before the rest is
// read; more than kPictureMaxStreamBytes is refused where it starts.
bool readStream(int from, const std::string& name, PictureFile& out, std::string& error) {
  Descriptor memory;
  memory.fd = memfd_create("fadewell-stream", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (memory.fd < 0) {
    error = name + " cannot be read: " + std::strerror(errno);
    return false;
  }
  std::vector<unsigned char> buffer(size_t{256} << 10);
  std::string head;
  long long total = 0;
  for (;;) {
    const ssize_t n = read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = name + " cannot be read: " + std::strerror(errno);
      return false;
    }
    const bool ended = n == 0;
    if (head.size() < kHeadBytes) {
      head.append(reinterpret_cast<const char*>(buffer.data()),
                  std::min(static_cast<size_t>(n), kHeadBytes - head.size()));
      PictureFormat format{};
      if ((ended || head.size() == kHeadBytes) && !head.empty() &&
          !formatOf(name, head, format, error)) {
        return false;
      }
    }
    if (ended) break;
    total += n;
    if (total > kPictureMaxStreamBytes) {
      error = name + " is a stream of more than " + std::to_string(kPictureMaxStreamBytes) +
              " bytes, too large to read";
      return false;
    }
    if (!writeAll(memory.fd, buffer.data(), static_cast<size_t>(n))) {
      error = name + " cannot be read: " + std::strerror(errno);
      return false;
    }
  }
  struct stat seen {};
  if (fcntl(memory.fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) !=
          0 ||
      fstat(memory.fd, &seen) != 0) {
    error = name + " cannot be read: " + std::strerror(errno);
    return false;
  }
  return checkOpened(memory, name, seen, out, error);
}

}  // namespace

bool checkPicture(const std::string& path, PictureFile& out, std::string& error) {
  closePicture(out);
  const std::string name = quotedName(path);
  Descriptor file;
  struct stat seen {};
  if (!openRegular(path, name, file, seen, error)) return false;
  return checkOpened(file, name, seen, out, error);
}

bool isPictureStream(const std::string& path) {
  struct stat st {};
  return path == "-" || (stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

std::string pictureName(const std::string& path) {
  return path == "-" ? "standard input" : quotedName(path);
}

bool checkPictureOrStream(const std::string& path, PictureFile& out, std::string& error) {
  closePicture(out);
  const std::string name = pictureName(path);
  if (path == "-") {
    struct stat st {};
    if (fstat(STDIN_FILENO, &st) != 0) {
      error = name + " cannot be read: " + std::strerror(errno);
      return false;
    }
    // Typed pictures are none: a terminal is never waited on.
    if (isatty(STDIN_FILENO)) {
      error = name + " is a terminal, not a picture";
      return false;
    }
    return readStream(STDIN_FILENO, name, out, error);
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return checkPicture(path, out, error);
  // Opening waits for the pipe's writer, as reading it would.
  Descriptor pipe;
  pipe.fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (pipe.fd < 0) {
    error = name + " cannot be read: " + std::strerror(errno);
    return false;
  }
  // Whatever came in its place meanwhile is refused as checkPicture says.
  if (fstat(pipe.fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return checkPicture(path, out, error);
  return readStream(pipe.fd, name, out, error);
}

bool pictureLoaderPrepare(const std::string& tempDir, std::string& error) {
  // GLib reads TMPDIR once, at its first use; vector code would compile
  // into files of liborc's own.
  if (setenv("TMPDIR", tempDir.c_str(), 1) != 0 || setenv("VIPS_NOVECTOR", "1", 1) != 0) {
    error = std::string("cannot set up the picture loader: ") + std::strerror(errno);
    return false;
  }
  return true;
}

namespace {

bool startLibvips(std::string& error) {
  const std::lock_guard<std::mutex> lock(starting);
  if (started) return true;
  if (!startError.empty()) {
    error = startError;
    return false;
  }
  if (VIPS_INIT("fadewell") != 0) {
    startError = "cannot start libvips: " + decoderReason();
    error = startError;
    return false;
  }
  vips_vector_set_enabled(FALSE);
  // Decoded pictures are used once: keep none of them in the cache. The
  // decoders read their files in order anyway, so more threads per picture
  // only add buffers (a fifth more memory for a JPEG, and no speed).
  vips_cache_set_max(0);
  vips_concurrency_set(1);
  vips_operation_block_set("VipsForeignLoad", TRUE);
  for (const char* loader : kAllowed) vips_operation_block_set(loader, FALSE);
  heifRead = vips_type_find("VipsOperation", "heifload_source") != 0;
  // Warnings (an odd profile, a stray marker) are not errors and must not
  // add lines to a program's one-line messages.
  g_log_set_handler(
      "VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
      [](const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
        const std::lock_guard<std::mutex> lock(warned);
        lastWarning = message != nullptr ? message : "";
      },
      nullptr);
  started = true;
  return true;
}

}  // namespace

bool pictureLoaderStart(const std::string& tempDir, std::string& error) {
  return pictureLoaderPrepare(tempDir, error) && startLibvips(error);
}

void pictureLoaderStop() {
  if (started) vips_shutdown();
}

bool encodePicture(int fd, const unsigned char* rgb, int width, int height, PictureFormat format,
                   std::string& error) {
  if (!startLibvips(error)) return false;
  Ref<VipsImage> image{vips_image_new_from_memory(rgb, static_cast<size_t>(width) * height * 3,
                                                  width, height, 3, VIPS_FORMAT_UCHAR)};
  Ref<VipsTarget> target{vips_target_new_to_descriptor(fd)};
  int rc = image.p == nullptr || target.p == nullptr ? -1 : 0;
  if (rc == 0 && format == PictureFormat::kJpeg) {
    rc = vips_jpegsave_target(image.p, target.p, "Q", 92, "strip", TRUE, "subsample_mode",
                              VIPS_FOREIGN_SUBSAMPLE_OFF, nullptr);
  } else if (rc == 0 && format == PictureFormat::kWebp) {
    rc = vips_webpsave_target(image.p, target.p, "lossless", TRUE, "strip", TRUE, nullptr);
  } else if (rc == 0) {
    rc = -1;
    vips_error("fadewell", "no encoder for %s", formatName(format));
  }
  if (rc != 0) error = decoderReason();
  return rc == 0;
}

bool decodePicture(const PictureFile& file, Picture& out, std::string& error,
                   const PictureProgress& progress) {
  out = Picture();
  forgetWarning();
  const bool ownDecoder = file.format == PictureFormat::kPng || file.format == PictureFormat::kJpeg;
  if (!ownDecoder && !startLibvips(error)) return false;
  if (file.format == PictureFormat::kHeif && !heifRead) {
    error = file.name + " is a HEIF picture, which this libvips cannot read (it reads " +
            pictureFormats() + ")";
    return false;
  }
  const Decoding d{file, out, progress, error};
  Outcome outcome = file.format == PictureFormat::kPng    ? decodeBySpng(d)
                    : file.format == PictureFormat::kJpeg ? decodeByLibjpeg(d)
                                                          : Outcome::kNotHere;
  if (outcome == Outcome::kNotHere) {
    if (!startLibvips(error)) return false;
    outcome = decodeByVips(d) ? Outcome::kDecoded : Outcome::kRefused;
  }
  // Decoded whole, the file may still have changed meanwhile.
  if (outcome == Outcome::kDecoded && !unchanged(file)) {
    if (started) vips_error_clear();
    error = file.name + " changed while it was read";
    outcome = Outcome::kRefused;
  }
  if (outcome != Outcome::kDecoded) {
    // Once told of the buffer, the caller hears of the end while it is
    // still there.
    if (!out.rgb.empty()) d.told(-1);
    out = Picture();
    return false;
  }
  d.told(out.height);
  return true;
}
