// Pictures for the process tests: made in memory, written as files of the
// formats Fadewell reads (PNG through libpng, the rest through libvips's
// savers, PPM by hand), read back to check that a file carries what a case
// needs, and turned into the 8-bit sRGB a reader should show for them.
// libvips must be started (VIPS_INIT) before any of the vips functions run.
// Each writer returns "" when it wrote the file, else why not.

#ifndef FADEWELL_TESTS_SUPPORT_PICTURES_H
#define FADEWELL_TESTS_SUPPORT_PICTURES_H

#include <png.h>
#include <unistd.h>
#include <vips/vips.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace support {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator<(const Rgb& o) const { return r != o.r ? r < o.r : g != o.g ? g < o.g : b < o.b; }
};
constexpr Rgb kWhite{255, 255, 255};

// Samples as a file holds them: top row first, `bands` a pixel (1 grey,
// 2 grey and alpha, 3 RGB, 4 RGB and alpha), each of `bits` 8 or 16.
struct Image {
  int width = 0;
  int height = 0;
  int bands = 3;
  int bits = 8;
  std::vector<unsigned> samples;
};

inline unsigned& sample(Image& p, int x, int y, int band) {
  return p.samples[(static_cast<size_t>(y) * p.width + x) * p.bands + band];
}
inline unsigned sample(const Image& p, int x, int y, int band) {
  return p.samples[(static_cast<size_t>(y) * p.width + x) * p.bands + band];
}

// A picture whose every sample is `value(x, y, band)`.
inline Image generated(int width, int height, int bands, int bits,
                       const std::function<unsigned(int, int, int)>& value) {
  Image p{width, height, bands, bits, {}};
  p.samples.resize(static_cast<size_t>(width) * height * bands);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int b = 0; b < bands; ++b) sample(p, x, y, b) = value(x, y, b);
  return p;
}

// 8-bit RGB where every channel depends on row, column and channel, so a
// flipped, mirrored, shifted or channel-swapped picture differs.
inline Image pattern(int width, int height, int seed) {
  return generated(width, height, 3, 8, [seed](int x, int y, int b) -> unsigned {
    const int v[3] = {x + 2 * y + seed, 3 * x ^ y ^ seed, y * 5 + x / 3 + 85};
    return static_cast<unsigned>(v[b] & 0xFF);
  });
}

// Four flat quarters: top left, top right, bottom left, bottom right.
using Quarters = std::vector<Rgb>;
inline Rgb quarterAt(const Quarters& q, int width, int height, int x, int y) {
  return q[(y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1)];
}
inline Image quartered(int width, int height, const Quarters& q) {
  return generated(width, height, 3, 8, [&](int x, int y, int b) -> unsigned {
    const Rgb c = quarterAt(q, width, height, x, y);
    return static_cast<unsigned>(b == 0 ? c.r : b == 1 ? c.g : c.b);
  });
}

// `top` above `below`: two frames or pages of one size.
inline Image stacked(const Image& top, const Image& below) {
  Image p = top;
  p.height += below.height;
  p.samples.insert(p.samples.end(), below.samples.begin(), below.samples.end());
  return p;
}

// The picture as its EXIF orientation (1 … 8) says to show it.
inline Image turned(const Image& p, int orientation) {
  const bool swap = orientation >= 5;
  const int w = swap ? p.height : p.width, h = swap ? p.width : p.height;
  Image out{w, h, p.bands, p.bits, std::vector<unsigned>(p.samples.size())};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Where the shown pixel (x, y) is stored.
      int sx = swap ? y : x, sy = swap ? x : y;
      if (orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8)
        sx = p.width - 1 - sx;
      if (orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7)
        sy = p.height - 1 - sy;
      for (int b = 0; b < p.bands; ++b) sample(out, x, y, b) = sample(p, sx, sy, b);
    }
  }
  return out;
}

// The 8-bit colour a pixel stands for on white: a 16-bit value v as
// round(v / 257), alpha a over white as round(c·a + white·(1 − a)).
inline Rgb shownColour(const Image& p, int x, int y) {
  const bool alpha = p.bands == 2 || p.bands == 4;
  const int colours = alpha ? p.bands - 1 : p.bands;
  const unsigned long long top = p.bits == 16 ? 65535 : 255;
  const unsigned long long a = alpha ? sample(p, x, y, p.bands - 1) : top;
  int c[3];
  for (int i = 0; i < 3; ++i) {
    const unsigned long long v = sample(p, x, y, colours == 1 ? 0 : i);
    const unsigned long long over = v * a + top * (top - a);  // in top × top
    const unsigned long long div = top * top / 255;           // 255 or 65535 × 257
    c[i] = static_cast<int>((over + div / 2) / div);
  }
  return {c[0], c[1], c[2]};
}

// What a reader shows of `p` (no larger than side × side): its colours,
// centred unscaled on white.
inline std::vector<Rgb> shownOnWhite(const Image& p, int side) {
  std::vector<Rgb> out(static_cast<size_t>(side) * side, kWhite);
  const int x0 = (side - p.width) / 2, y0 = (side - p.height) / 2;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      out[static_cast<size_t>(y0 + y) * side + x0 + x] = shownColour(p, x, y);
  return out;
}

inline std::string writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
  return f.good() ? "" : "cannot write " + path;
}

inline std::string readBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The file `name` beside the test binary, written by `write` once and kept
// for every later run: a large fixture costs its writing only once. (Tests
// that run side by side may write it at once: each writes a copy of its
// own and renames it into place.) Its path, or "" with `error` set.
inline std::string cachedBesideTheTests(const std::string& name,
                                        const std::function<std::string(const std::string&)>& write,
                                        std::string& error) {
  std::error_code ec;
  const std::string path =
      (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / name).string();
  if (ec) {
    error = "cannot find the test binary's folder";
    return "";
  }
  if (std::filesystem::exists(path, ec)) return path;
  const std::string part = path + "." + std::to_string(getpid());
  error = write(part);
  if (error.empty() && std::rename(part.c_str(), path.c_str()) != 0) error = "cannot write " + path;
  if (!error.empty()) {
    std::filesystem::remove(part, ec);
    return "";
  }
  return path;
}

// Binary PPM (8-bit RGB only).
inline std::string writePpm(const std::string& path, const Image& p) {
  if (p.bands != 3 || p.bits != 8) return "a PPM here is 8-bit RGB";
  std::string bytes = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
  for (unsigned s : p.samples) bytes += static_cast<char>(s);
  return writeBytes(path, bytes);
}

// The TIFF structure of an EXIF block that holds one tag, the orientation.
inline std::string exifOrientation(int orientation) {
  return std::string("MM\0\x2a\0\0\0\x08", 8) +                   // big-endian, first IFD at 8
         std::string("\0\x01", 2) +                               // one entry:
         std::string("\x01\x12\0\x03\0\0\0\x01", 8) +             // Orientation, SHORT, 1
         std::string("\0", 1) + static_cast<char>(orientation) +  // its value
         std::string("\0\0", 2) + std::string("\0\0\0\0", 4);     // no next IFD
}

struct PngExtras {
  bool palette = false;  // 8-bit colours (and alpha) through a palette of the picture's own
  int orientation = 0;   // an eXIf chunk with this orientation
};

// What libpng is given: the header's colour type, the palette and the
// rows, packed.
struct PngPlan {
  int type = PNG_COLOR_TYPE_RGB;
  std::vector<png_color> colours;
  std::vector<png_byte> opacity;  // of each palette entry, when it has alpha
  std::string exif;
  std::vector<unsigned char> rows;
  size_t rowSize = 0;
};

// libpng's part, on its own: its errors jump back here, where nothing is
// live that they could clobber.
inline bool writePngPlan(FILE* f, const Image& p, const PngPlan& plan) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool ok = setjmp(png_jmpbuf(png)) == 0;
  if (ok) {
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height),
                 p.bits, plan.type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!plan.colours.empty())
      png_set_PLTE(png, info, plan.colours.data(), static_cast<int>(plan.colours.size()));
    if (!plan.opacity.empty()) {
      png_set_tRNS(png, info, plan.opacity.data(), static_cast<int>(plan.opacity.size()), nullptr);
    }
    if (!plan.exif.empty()) {
      png_set_eXIf_1(png, info, static_cast<png_uint_32>(plan.exif.size()),
                     reinterpret_cast<png_bytep>(const_cast<char*>(plan.exif.data())));
    }
    png_write_info(png, info);
    for (int y = 0; y < p.height; ++y)
      png_write_row(png, plan.rows.data() + static_cast<size_t>(y) * plan.rowSize);
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  return ok;
}

inline std::string writePng(const std::string& path, const Image& p, const PngExtras& extras = {}) {
  const bool alpha = p.bands == 2 || p.bands == 4;
  PngPlan plan;
  plan.type = p.bands == 1   ? PNG_COLOR_TYPE_GRAY
              : p.bands == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA
              : p.bands == 3 ? PNG_COLOR_TYPE_RGB
                             : PNG_COLOR_TYPE_RGB_ALPHA;
  if (extras.orientation != 0) plan.exif = exifOrientation(extras.orientation);
  if (extras.palette) {
    // Each distinct (r, g, b, a) once, and each pixel as its index.
    if (p.bits != 8 || p.bands < 3) return "a palette here holds 8-bit colours";
    plan.type = PNG_COLOR_TYPE_PALETTE;
    plan.rowSize = static_cast<size_t>(p.width);
    std::vector<std::vector<unsigned>> entries;
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        const std::vector<unsigned> e = {sample(p, x, y, 0), sample(p, x, y, 1), sample(p, x, y, 2),
                                         alpha ? sample(p, x, y, 3) : 255u};
        size_t i = 0;
        while (i < entries.size() && entries[i] != e) ++i;
        if (i == entries.size()) entries.push_back(e);
        if (entries.size() > 256) return "more than 256 colours for a palette";
        plan.rows.push_back(static_cast<unsigned char>(i));
      }
    }
    for (const std::vector<unsigned>& e : entries) {
      plan.colours.push_back(
          {static_cast<png_byte>(e[0]), static_cast<png_byte>(e[1]), static_cast<png_byte>(e[2])});
      if (alpha) plan.opacity.push_back(static_cast<png_byte>(e[3]));
    }
  } else {
    plan.rowSize = static_cast<size_t>(p.width) * p.bands * (p.bits / 8);
    for (unsigned v : p.samples) {
      if (p.bits == 16) plan.rows.push_back(static_cast<unsigned char>(v >> 8));
      plan.rows.push_back(static_cast<unsigned char>(v & 0xFF));
    }
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return "cannot write " + path;
  std::string error = writePngPlan(f, p, plan) ? "" : "libpng failed on " + path;
  if (std::fclose(f) != 0 && error.empty()) error = "cannot write " + path;
  return error;
}

// libvips's last error, on one line.
inline std::string vipsError() {
  std::string e = vips_error_buffer();
  vips_error_clear();
  while (!e.empty() && e.back() == '\n') e.pop_back();
  for (char& c : e)
    if (c == '\n') c = ' ';
  return e.empty() ? "libvips gave no reason" : e;
}

struct VipsExtras {
  int orientation = 0;            // the orientation tag, where the saver writes one
  int pageHeight = 0;             // the picture is a stack of frames or pages this high
  const char* profile = nullptr;  // turned from sRGB into this profile ("cmyk", "p3"), tagged
};

// Writes `p` with the libvips saver `saver` ("jpegsave", "webpsave", …),
// its options in libvips's own syntax ("Q=100,subsample_mode=off").
inline std::string saveVips(const std::string& path, const Image& p, const std::string& saver,
                            const std::string& options = "", const VipsExtras& extras = {}) {
  const bool deep = p.bits == 16;
  std::vector<unsigned char> bytes;
  for (unsigned s : p.samples) {
    if (deep) {
      const unsigned short v = static_cast<unsigned short>(s);
      const unsigned char* b = reinterpret_cast<const unsigned char*>(&v);
      bytes.insert(bytes.end(), b, b + 2);
    } else {
      bytes.push_back(static_cast<unsigned char>(s));
    }
  }
  VipsImage* image =
      vips_image_new_from_memory_copy(bytes.data(), bytes.size(), p.width, p.height, p.bands,
                                      deep ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
  if (image == nullptr) return vipsError();
  image->Type = p.bands >= 3 ? (deep ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB)
                             : (deep ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W);
  if (extras.orientation != 0) vips_image_set_int(image, "orientation", extras.orientation);
  if (extras.pageHeight != 0) vips_image_set_int(image, "page-height", extras.pageHeight);
  if (extras.profile != nullptr) {
    VipsImage* tagged = nullptr;
    const int failed =
        vips_icc_transform(image, &tagged, extras.profile, "input_profile", "srgb", "embedded",
                           FALSE, "intent", VIPS_INTENT_RELATIVE, nullptr);
    g_object_unref(image);
    if (failed != 0) return vipsError();
    image = tagged;
  }
  std::string error;
  VipsOperation* op = vips_operation_new(saver.c_str());
  if (op == nullptr) {
    error = vipsError();
  } else if (vips_object_set_from_string(VIPS_OBJECT(op), ("[" + options + "]").c_str()) != 0 ||
             vips_object_set(VIPS_OBJECT(op), "in", image, "filename", path.c_str(), nullptr) !=
                 0 ||
             vips_cache_operation_buildp(&op) != 0) {
    error = vipsError();
  }
  if (op != nullptr) {
    vips_object_unref_outputs(VIPS_OBJECT(op));
    g_object_unref(op);
  }
  g_object_unref(image);
  return error;
}

// What libvips finds in a file, to check a fixture carries what its case
// needs; orientation 0 when there is no tag.
struct Header {
  std::string loader;  // "pngload", "jpegload", …
  int width = 0, height = 0, bands = 0, bits = 0, pages = 1, orientation = 0;
  bool profile = false;  // an embedded ICC profile
  bool palette = false;
  VipsInterpretation interpretation = VIPS_INTERPRETATION_ERROR;
};

// The header of `path`, and with `first` the samples of its first frame or
// page as stored (no colour conversion).
inline std::string readBack(const std::string& path, Header& h, Image* first = nullptr) {
  VipsImage* image = vips_image_new_from_file(path.c_str(), nullptr);
  if (image == nullptr) return vipsError();
  const char* loader = nullptr;
  int v = 0;
  h = Header{};
  if (vips_image_get_string(image, "vips-loader", &loader) == 0) h.loader = loader;
  h.width = image->Xsize;
  h.height = vips_image_get_page_height(image);
  h.bands = image->Bands;
  h.bits = static_cast<int>(vips_format_sizeof(image->BandFmt)) * 8;
  h.pages = vips_image_get_n_pages(image);
  if (vips_image_get_typeof(image, "orientation") != 0 &&
      vips_image_get_int(image, "orientation", &v) == 0)
    h.orientation = v;
  h.profile = vips_image_get_typeof(image, VIPS_META_ICC_NAME) != 0;
  h.palette = vips_image_get_typeof(image, "palette-bit-depth") != 0 ||
              (vips_image_get_typeof(image, "gif-palette") != 0);
  h.interpretation = image->Type;
  std::string error;
  if (first != nullptr) {
    size_t size = 0;
    VipsImage* page = nullptr;
    if (vips_crop(image, &page, 0, 0, h.width, h.height, nullptr) != 0) {
      error = vipsError();
    } else {
      void* mem = vips_image_write_to_memory(page, &size);
      if (mem == nullptr) {
        error = vipsError();
      } else {
        *first = generated(h.width, h.height, h.bands, h.bits, [&](int x, int y, int b) {
          const size_t i = (static_cast<size_t>(y) * h.width + x) * h.bands + b;
          return h.bits == 16 ? static_cast<unsigned>(static_cast<unsigned short*>(mem)[i])
                              : static_cast<unsigned>(static_cast<unsigned char*>(mem)[i]);
        });
        g_free(mem);
      }
      g_object_unref(page);
    }
  }
  g_object_unref(image);
  return error;
}

// A baseline TIFF in big-endian ("MM") byte order, 8-bit RGB,
// uncompressed in one strip, written by hand (libvips writes "II").
inline std::string writeBigEndianTiff(const std::string& path, const Image& p) {
  if (p.bands != 3 || p.bits != 8) return "a TIFF here is 8-bit RGB";
  const auto be = [](unsigned v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
  };
  // One IFD entry; a single SHORT sits in its field left-justified.
  const auto shortEntry = [&](unsigned tag, unsigned count, unsigned value) {
    return be(tag, 2) + be(3, 2) + be(count, 4) +
           (count == 1 ? be(value, 2) + be(0, 2) : be(value, 4));
  };
  const auto longEntry = [&](unsigned tag, unsigned value) {
    return be(tag, 2) + be(4, 2) + be(1, 4) + be(value, 4);
  };
  constexpr unsigned kEntries = 10;
  const unsigned bitsAt = 8 + 2 + kEntries * 12 + 4;  // after the one IFD
  const unsigned pixelsAt = bitsAt + 6;
  const unsigned w = static_cast<unsigned>(p.width), h = static_cast<unsigned>(p.height);
  std::string t = std::string("MM\0*", 4) + be(8, 4) + be(kEntries, 2);
  t += longEntry(256, w) + longEntry(257, h);      // width, height
  t += shortEntry(258, 3, bitsAt);                 // bits per sample, at bitsAt
  t += shortEntry(259, 1, 1);                      // no compression
  t += shortEntry(262, 1, 2);                      // RGB
  t += longEntry(273, pixelsAt);                   // the strip's offset
  t += shortEntry(277, 1, 3);                      // samples per pixel
  t += longEntry(278, h);                          // rows per strip
  t += longEntry(279, w * h * 3);                  // the strip's size
  t += shortEntry(284, 1, 1);                      // samples interleaved
  t += be(0, 4) + be(8, 2) + be(8, 2) + be(8, 2);  // no next IFD; 8, 8, 8 bits
  for (unsigned v : p.samples) t += static_cast<char>(v);
  return writeBytes(path, t);
}

}  // namespace support

#endif  // FADEWELL_TESTS_SUPPORT_PICTURES_H
