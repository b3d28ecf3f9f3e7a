// Files to pixels through libvips, with every loader blocked but the ones
// named here, each picked from the file's own signature.

#include "loader/picture.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>
// Not in vips.h, which leaves vector code to libvips.
#include <vips/vector.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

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

// Set when libvips starts: whether it reads HEIF.
bool started = false;
bool heifRead = false;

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

// An ISO media file (ftyp box first) whose brands name HEIF or AVIF.
bool isHeif(const std::string& head, bool& isoMedia) {
  isoMedia = head.size() >= 16 && head.compare(4, 4, "ftyp") == 0;
  if (!isoMedia) return false;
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

// What a file's first bytes say it is: a format read, or (in `what`) one
// that is not, or nothing known.
bool sniff(const std::string& head, PictureFormat& kind, std::string& what) {
  const bool pnmDigit = head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
                        std::strchr(" \t\r\n#", head[2]) != nullptr;
  bool isoMedia = false;
  if (startsWith(head, "\xff\xd8\xff")) {
    kind = PictureFormat::kJpeg;
  } else if (startsWith(head, "\x89PNG\r\n\x1a\n")) {
    kind = PictureFormat::kPng;
  } else if (startsWith(head, "GIF87a") || startsWith(head, "GIF89a")) {
    kind = PictureFormat::kGif;
  } else if (startsWith(head, "RIFF") && head.size() >= 12 && head.compare(8, 4, "WEBP") == 0) {
    kind = PictureFormat::kWebp;
  } else if (startsWith(head, "II*\0", 4) || startsWith(head, "MM\0*", 4) ||
             startsWith(head, "II+\0", 4) || startsWith(head, "MM\0+", 4)) {
    kind = PictureFormat::kTiff;
  } else if (isHeif(head, isoMedia)) {
    kind = PictureFormat::kHeif;
  } else if (pnmDigit) {
    kind = PictureFormat::kPnm;
  } else {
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
      if (startsWith(head, k.sig, k.length)) {
        what = k.what;
        return false;
      }
    }
    // SVG is text: an XML declaration, a doctype or comments may come first.
    if (head.find("<svg") != std::string::npos) {
      what = "an SVG drawing";
    } else if (isoMedia) {
      what = "an ISO media file (a video or other)";
    }
    return false;
  }
  return true;
}

// Text with control characters, backslashes and quotes escaped, so that
// it stays on one line.
std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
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
  const size_t end = text.find('\n');
  if (end != std::string::npos) text.erase(end);
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text.empty() ? "no reason given" : escaped(text);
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

struct Copy {
  Placement place;
  unsigned char* rgb;
};

template <typename T>
void copyRows(VipsRegion* region, const Copy& copy) {
  const VipsRect& r = region->valid;
  const int bands = region->im->Bands;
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
  return 0;
}

}  // namespace

std::string quotedName(const std::string& name) { return "\"" + escaped(name) + "\""; }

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

bool checkPicture(const std::string& path, PictureFile& out, std::string& error) {
  closePicture(out);
  const std::string name = quotedName(path);
  Descriptor file;
  struct stat seen {};
  if (!openRegular(path, name, file, seen, error)) return false;
  if (seen.st_size == 0) {
    error = name + " is empty, not a picture";
    return false;
  }
  // pread leaves the offset at the start for the decoder.
  std::string head(4096, '\0');
  const ssize_t got = pread(file.fd, &head[0], head.size(), 0);
  if (got < 0) {
    error = name + " cannot be read: " + std::strerror(errno);
    return false;
  }
  head.resize(static_cast<size_t>(got));
  PictureFormat format{};
  std::string what;
  if (!sniff(head, format, what)) {
    error = what.empty()
                ? name + " is no picture Fadewell reads (it reads " + pictureFormats() + ")"
                : name + " is " + what + ", which Fadewell does not read (it reads " +
                      pictureFormats() + ")";
    return false;
  }
  out.name = name;
  out.format = format;
  out.seen = seen;
  out.fd = std::exchange(file.fd, -1);
  return true;
}

bool pictureLoaderStart(const std::string& tempDir, std::string& error) {
  // GLib reads TMPDIR once, at its first use; vector code would compile
  // into files of liborc's own.
  if (setenv("TMPDIR", tempDir.c_str(), 1) != 0 || setenv("VIPS_NOVECTOR", "1", 1) != 0) {
    error = std::string("cannot set up the picture loader: ") + std::strerror(errno);
    return false;
  }
  if (VIPS_INIT("fadewell") != 0) {
    error = "cannot start libvips: " + decoderReason();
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
  started = true;
  // Warnings (an odd profile, a stray marker) are not errors and must not
  // add lines to a program's one-line messages.
  g_log_set_handler(
      "VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
      [](const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
        const std::lock_guard<std::mutex> lock(warned);
        lastWarning = message != nullptr ? message : "";
      },
      nullptr);
  return true;
}

void pictureLoaderStop() { vips_shutdown(); }

bool decodePicture(const PictureFile& file, Picture& out, std::string& error) {
  out = Picture();
  {
    const std::lock_guard<std::mutex> lock(warned);
    lastWarning.clear();
  }
  const std::string& name = file.name;
  const PictureFormat kind = file.format;
  const std::string failed =
      name + " is a " + formatName(kind) + " picture that cannot be decoded: ";
  if (kind == PictureFormat::kHeif && !heifRead) {
    error = name + " is a HEIF picture, which this libvips cannot read (it reads " +
            pictureFormats() + ")";
    return false;
  }
  // A file that changed meanwhile is told as such, whatever the decoder
  // made of it.
  const std::string changed = name + " changed while it was read";
  Ref<VipsSource> source{sourceOf(file)};
  Ref<VipsImage> image{decode(kind, source.p)};
  if (image.p == nullptr) {
    const std::string reason = failed + decoderReason();
    error = unchanged(file) ? reason : changed;
    return false;
  }
  const int w = vips_image_get_width(image.p), h = vips_image_get_height(image.p);
  if (w > kPictureMaxSide || h > kPictureMaxSide ||
      static_cast<long long>(w) * h > kPictureMaxPixels) {
    error = name + " is " + std::to_string(w) + " × " + std::to_string(h) +
            " pixels, too large to read (at most " + std::to_string(kPictureMaxSide) +
            " a side and " + std::to_string(kPictureMaxPixels) + " in all)";
    return false;
  }
  // libheif turns HEIF pictures upright itself.
  int orientation = kind == PictureFormat::kHeif ? 1 : vips_image_get_orientation(image.p);
  if (orientation < 1 || orientation > 8) orientation = 1;
  Ref<VipsImage> srgb{toSrgb(image.p)};
  if (srgb.p == nullptr) {
    const std::string reason = failed + decoderReason();
    error = unchanged(file) ? reason : changed;
    return false;
  }
  const bool turned = orientation >= 5;
  Picture picture;
  picture.width = turned ? h : w;
  picture.height = turned ? w : h;
  picture.rgb.resize(static_cast<size_t>(w) * h * 3);
  Copy copy{{orientation, w, h, picture.width}, picture.rgb.data()};
  if (vips_sink_disc(srgb.p, copyStrip, &copy) != 0) {
    const std::string reason = failed + decoderReason();
    error = unchanged(file) ? reason : changed;
    return false;
  }
  if (!unchanged(file)) {
    vips_error_clear();
    error = changed;
    return false;
  }
  out = std::move(picture);
  return true;
}
