// The loader in-process: PNG files of every kind and filter show
// what libvips's own reading of the same file gives (its profile applied,
// turned upright, 16-bit values as round(v / 257), alpha on white); the
// rows come as the progress tells; a cut, corrupt or oversized file is one
// line, never a crash.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vips/vips.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "loader/picture.h"
#include "tools/hash.h"

namespace {

namespace fs = std::filesystem;

// The tests reach it through `pathOf` while they run, so main must set it before RUN_ALL_TESTS.
// The functions that build test parameters run earlier, when it is still empty, and must not make
// paths.
std::string folder;  // this run's files, made in main

std::string pathOf(const std::string& name) { return folder + "/" + name; }

using samples::hash;

// A file that cannot be opened gives an empty string and no error. Binary mode keeps the bytes as
// they are, which the chunk offsets worked out from the result depend on.
std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
  return f.good();
}

// ------------------------------------------------------------ PNG files, as libpng writes them

// A PNG fixture: its header, and the chunks beside the pixels.
struct Png {
  // Not owned: the text must outlive the test run. It is a literal, or an entry of the static list
  // in `everyFilter`. It also serves as the test's name and the file's name, so it must be unique
  // within its suite.
  const char* name;
  int colour = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  bool interlaced = false;
  bool transparency = false;  // tRNS: a key colour that some pixels have, or palette alphas
  bool gamma = false;         // gAMA 1/1.8 and cHRM of a D50 white
  bool srgb = false;          // sRGB
  bool profile = false;       // iCCP: Display P3
  int orientation = 0;        // eXIf
  // Neither is a multiple of 8, so a row of small samples ends inside a byte: 29 one-bit pixels
  // take 29 bits, which is 4 bytes with 3 bits left over.
  int width = 29, height = 19;
  bool everyPair = false;  // 8-bit, 256 × 256: each colour value c = x under each alpha a = y
  int filter = -1;         // 0 None … 4 Paeth on every row; −1 as libpng chooses
};

void PrintTo(const Png& p, std::ostream* os) { *os << p.name; }

// Samples per pixel as the file stores them: a palette pixel is one index, whatever its colour
// has. The default case stands for RGB with alpha.
int channels(int colour) {
  switch (colour) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    default:
      return 4;
  }
}

constexpr int kPaletteSize = 11;  // fewer than 256: indexes fill only part of it

// Every sample of the fixture, in the file's own range: pseudo-random, with
// every seventh pixel the key colour (that of pixel 0) and alpha running
// over its whole range, 0 and the top included.
std::vector<unsigned> samplesOf(const Png& p) {
  const int n = channels(p.colour);
  // Width and height play no part here: the result is always 256 × 256 pixels, so the fixture must
  // claim that size. The colour type must have alpha, since the last of the n samples is a; for
  // grey with alpha only c itself goes before it.
  if (p.everyPair) {
    std::vector<unsigned> s;
    for (unsigned a = 0; a < 256; ++a) {
      for (unsigned c = 0; c < 256; ++c) {
        const unsigned colours[3] = {c, 255 - c, c ^ 0x5a};
        for (int k = 0; k < n - 1; ++k) s.push_back(colours[k]);
        s.push_back(a);
      }
    }
    return s;
  }
  const unsigned top = (1u << p.depth) - 1;
  // A palette index must stay below the number of entries written: depth 1 gives min(11, 2) = 2,
  // depth 8 gives min(11, 256) = 11. Any other kind uses the full range, so 16 bits give 65536
  // values.
  const unsigned range =
      p.colour == PNG_COLOR_TYPE_PALETTE ? std::min<unsigned>(kPaletteSize, top + 1) : top + 1;
  std::vector<unsigned> s(static_cast<size_t>(p.width) * p.height * n);
  for (int i = 0; i < p.width * p.height; ++i) {
    for (int c = 0; c < n; ++c) {
      const bool alpha = c == n - 1 && (p.colour & PNG_COLOR_MASK_ALPHA) != 0;
      // With at most four channels, i * 4 + c is a different number for each sample, so no two
      // samples share a hash input.
      const unsigned v = hash(static_cast<uint32_t>(i * 4 + c));
      s[static_cast<size_t>(i) * n + c] = alpha ? (i % 5 == 0   ? 0
                                                   : i % 5 == 1 ? top
                                                                : v % range)
                                                : v % range;
    }
    // Pixel 0 is finished before it is first copied, as the loop starts there. The copy takes
    // alpha too and overrides the choice above: pixel 21 has 21 % 5 = 1 and would be opaque, but
    // 21 % 7 = 0 gives it pixel 0's alpha, which is 0.
    if (i % 7 == 0) {
      for (int c = 0; c < n; ++c) s[static_cast<size_t>(i) * n + c] = s[c];
    }
  }
  return s;
}

// libpng's part on its own: its errors jump back here, where nothing is
// live that they could clobber.
bool writeWithLibpng(FILE* f, const Png& p, const std::vector<unsigned char>& rows, size_t rowSize,
                     const std::vector<unsigned>& samples, const std::string& exif,
                     const std::string& profile) {
  // Both pointers are set before setjmp and not changed afterwards, so they still hold their
  // values when an error jumps back. Everything made inside the block is plain data with no
  // destructor for the jump to skip. The file stays the caller's to close.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool ok = setjmp(png_jmpbuf(png)) == 0;
  if (ok) {
    png_init_io(png, f);
    png_set_IHDR(png, info, p.width, p.height, p.depth, p.colour,
                 p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[kPaletteSize];
    // Three fewer than the colours: a tRNS chunk may be shorter than the palette, and the entries
    // it leaves out are opaque. Entry 0 is fully transparent, the others get hashed alphas.
    png_byte alphas[kPaletteSize - 3];
    for (int i = 0; i < kPaletteSize; ++i) {
      palette[i] = {static_cast<png_byte>(hash(i) & 255), static_cast<png_byte>(hash(i) >> 8),
                    static_cast<png_byte>(hash(i) >> 16)};
      if (i < kPaletteSize - 3) alphas[i] = static_cast<png_byte>(i == 0 ? 0 : hash(i + 99));
    }
    // No more colours than the depth can index: 2 at one bit, 4 at two bits, and all 11 at four or
    // eight bits.
    const int entries = std::min(kPaletteSize, 1 << p.depth);
    if (p.colour == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, entries);
    if (p.transparency) {
      // The key is the first pixel's colour, which `samplesOf` repeats at every seventh pixel, so
      // the transparent colour is sure to occur. Grey files use `gray`, colour files the other
      // three; a palette file ignores the key and gets the alpha list instead.
      png_color_16 key{};
      key.gray = static_cast<png_uint_16>(samples[0]);
      if (channels(p.colour) == 3) {
        key.red = static_cast<png_uint_16>(samples[0]);
        key.green = static_cast<png_uint_16>(samples[1]);
        key.blue = static_cast<png_uint_16>(samples[2]);
      }
      if (p.colour == PNG_COLOR_TYPE_PALETTE) {
        png_set_tRNS(png, info, alphas, std::min(entries, kPaletteSize - 3), nullptr);
      } else {
        png_set_tRNS(png, info, nullptr, 1, &key);
      }
    }
    if (p.gamma) {
      png_set_gAMA(png, info, 1 / 1.8);
      png_set_cHRM(png, info, 0.3457, 0.3585, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06);
    }
    if (p.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (!profile.empty()) {
      png_set_iCCP(png, info, "P3", PNG_COMPRESSION_TYPE_BASE,
                   reinterpret_cast<png_const_bytep>(profile.data()),
                   static_cast<png_uint_32>(profile.size()));
    }
    if (!exif.empty()) {
      png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()),
                     reinterpret_cast<png_bytep>(const_cast<char*>(exif.data())));
    }
    // Each fixture carries this chunk, and the damage cases that alter text look it up as tEXt. It
    // must stay uncompressed, since libpng would store compressed text under another chunk type,
    // and must be set before png_write_info to land ahead of the image data.
    png_text text{};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>("Comment");
    text.text = const_cast<char*>("a chunk the picture does not need");
    png_set_text(png, info, &text, 1);
    static const int kFilters[5] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                                    PNG_FILTER_PAETH};
    // Naming a single filter leaves libpng no choice between filters. The table turns the filter's
    // number in the file, 0 to 4, into libpng's flag for it, and the call has to come before the
    // first row.
    if (p.filter >= 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, kFilters[p.filter]);
    png_write_info(png, info);
    // Seven passes for an interlaced file, one otherwise. Every pass is handed all the full rows,
    // and libpng picks out the pixels that belong to it.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
      for (int y = 0; y < p.height; ++y) {
        png_write_row(png, rows.data() + static_cast<size_t>(y) * rowSize);
      }
    }
    png_write_end(png, info);
  }
  // Reached after success and after a jump alike, so the structures are freed either way.
  png_destroy_write_struct(&png, &info);
  return ok;
}

// The TIFF structure of an Exif block holding one tag, the orientation.
std::string exifOrientation(int orientation) {
  // The length 19 is given because the literal holds zero bytes, at which a constructor taking
  // only the pointer would stop. The orientation follows as one byte and six zeros complete the
  // block, 26 bytes in all.
  return std::string("MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 19) +
         static_cast<char>(orientation) + std::string(6, '\0');
}

// The bytes are copied out before the reference is dropped, as the data belongs to the blob. An
// empty result means libvips has no such profile, which `writePng` reports as the reason for its
// failure.
std::string displayP3() {
  VipsBlob* blob = nullptr;
  if (vips_profile_load("p3", &blob, nullptr) != 0) return "";
  size_t size = 0;
  const void* data = vips_blob_get(blob, &size);
  std::string bytes(static_cast<const char*>(data), size);
  vips_area_unref(VIPS_AREA(blob));
  return bytes;
}

// Writes the fixture; "" or why not.
std::string writePng(const std::string& path, const Png& p) {
  const std::vector<unsigned> samples = samplesOf(p);
  const int n = channels(p.colour);
  // Rounded up to whole bytes: 29 pixels of one bit give (29 + 7) / 8 = 4, and 29 RGB pixels of 16
  // bits give 174.
  const size_t rowSize = (static_cast<size_t>(p.width) * n * p.depth + 7) / 8;
  std::vector<unsigned char> rows(rowSize * p.height, 0);
  for (int y = 0; y < p.height; ++y) {
    unsigned char* row = rows.data() + rowSize * y;
    for (int i = 0; i < p.width * n; ++i) {
      const unsigned v = samples[static_cast<size_t>(y) * p.width * n + i];
      if (p.depth == 16) {
        // PNG stores 16-bit samples with the high byte first, and libpng is not asked to swap
        // them, so the order is made here whatever the machine's own is.
        row[2 * i] = static_cast<unsigned char>(v >> 8);
        row[2 * i + 1] = static_cast<unsigned char>(v & 255);
      } else {
        // Small samples are packed from the top bit down. At depth 2, sample 5 starts at bit 10:
        // byte 1, shifted left by 8 − 2 − 2 = 4. The depths used here divide 8, so no sample
        // crosses a byte, and the OR relies on the rows starting as zeros.
        const size_t bit = static_cast<size_t>(i) * p.depth;
        row[bit / 8] |= static_cast<unsigned char>(v << (8 - p.depth - bit % 8));
      }
    }
  }
  const std::string profile = p.profile ? displayP3() : "";
  // Tested before the file is opened, so this return leaves nothing to close.
  if (p.profile && profile.empty()) return "no P3 profile in libvips";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return "cannot write " + path;
  const std::string exif = p.orientation != 0 ? exifOrientation(p.orientation) : "";
  std::string error =
      writeWithLibpng(f, p, rows, rowSize, samples, exif, profile) ? "" : "libpng failed";
  // The close comes first in the condition so that it happens even when libpng has failed. Its own
  // failure is reported only if there is no earlier error to keep.
  if (std::fclose(f) != 0 && error.empty()) error = "cannot write " + path;
  return error;
}

// ------------------------------------------------------------ what should be shown

struct Shown {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

// libvips's own reading of `path`: its profile applied, turned upright by
// its orientation; then each value v of the top M as round(v · 255 / M),
// and a colour c under alpha a as the same of (c·a + M·(M − a)) / M.
std::string shownByLibvips(const std::string& path, Shown& out) {
  // Owned by this function until the pixels are in memory: each early return after the load has to
  // release it, and `replace` drops the old image as it takes the next. A libvips operation holds
  // its own reference to its input, so the old one may go at once.
  VipsImage* image = nullptr;
  image = vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  if (image == nullptr) return vips_error_buffer();
  const auto replace = [&](VipsImage* next) {
    g_object_unref(image);
    image = next;
  };
  VipsImage* next = nullptr;
  // Only an embedded ICC profile changes the colours; a file with none keeps the values libvips
  // loaded. The depth follows the pixel format, so a 16-bit picture stays 16-bit and is rounded to
  // 8 bits just once, at the end.
  if (vips_image_get_typeof(image, VIPS_META_ICC_NAME) != 0) {
    const int depth = vips_image_get_format(image) == VIPS_FORMAT_USHORT ? 16 : 8;
    if (vips_icc_transform(image, &next, "srgb", "embedded", TRUE, "intent", VIPS_INTENT_RELATIVE,
                           "depth", depth, nullptr) != 0) {
      g_object_unref(image);
      return vips_error_buffer();
    }
    replace(next);
  }
  if (vips_autorot(image, &next, nullptr) != 0) {
    g_object_unref(image);
    return vips_error_buffer();
  }
  replace(next);
  // Format, bands and size are read after the transform and the turn, since either may change
  // them: a 29 × 19 picture with orientation 6 comes out 19 × 29.
  const bool deep = vips_image_get_format(image) == VIPS_FORMAT_USHORT;
  const int bands = vips_image_get_bands(image);
  out.width = vips_image_get_width(image);
  out.height = vips_image_get_height(image);
  size_t size = 0;
  // libvips works lazily, so the pixels are computed here, and damage in the image data may show
  // up only now, as a null result. The buffer is separate from the image, which can be released
  // before it is read, and is freed with g_free below.
  void* memory = vips_image_write_to_memory(image, &size);
  g_object_unref(image);
  if (memory == nullptr) return vips_error_buffer();
  const double top = deep ? 65535 : 255;
  const auto value = [&](size_t i) {
    return deep ? static_cast<const uint16_t*>(memory)[i] : static_cast<const uint8_t*>(memory)[i];
  };
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  for (size_t p = 0; p < static_cast<size_t>(out.width) * out.height; ++p) {
    const bool alpha = bands == 2 || bands == 4;
    const double a = alpha ? value(p * bands + bands - 1) : top;
    for (int c = 0; c < 3; ++c) {
      // With one or two bands, band 0 is the grey value and is repeated for all three channels.
      const double v = value(p * bands + (bands >= 3 ? c : 0));
      // For 8 bits, c = 100 under a = 128 gives (12800 + 255 · 127) / 255 = 177.2, shown as 177.
      // An opaque 16-bit 1000 stays 1000 and becomes 1000 · 255 / 65535 = 3.89, shown as 4. Alpha
      // 0 gives the top value, which is white.
      const double composite = (v * a + top * (top - a)) / top;
      out.rgb[p * 3 + c] = static_cast<unsigned char>(std::floor(composite * 255 / top + 0.5));
    }
  }
  g_free(memory);
  return "";
}

// The first pixel of `a` that differs from `b`, "" when none does.
std::string firstDifference(const Picture& a, const Shown& b) {
  // Sizes are compared first because the loop below indexes the picture by the other one's length.
  if (a.width != b.width || a.height != b.height) {
    return std::to_string(a.width) + " × " + std::to_string(a.height) + " against " +
           std::to_string(b.width) + " × " + std::to_string(b.height);
  }
  for (size_t i = 0; i < b.rgb.size(); ++i) {
    if (a.rgb[i] != b.rgb[i]) {
      // From byte to place: at width 29, byte 100 is pixel 33, so column 4 of row 1, and channel
      // 1.
      const size_t p = i / 3;
      return "pixel (" + std::to_string(p % b.width) + ", " + std::to_string(p / b.width) +
             ") channel " + std::to_string(i % 3) + ": " + std::to_string(a.rgb[i]) + " against " +
             std::to_string(b.rgb[i]);
    }
  }
  return "";
}

// ------------------------------------------------------------ decoding, with its progress

// Each progress call, with the rows it called final as they were then.
struct Told {
  int rows;
  // Kept only to compare addresses. The bytes are read from the copy in `finalRows`, since the
  // buffer may be gone once decoding has failed.
  const unsigned char* data;
  int width, height;
  std::vector<unsigned char> finalRows;
};

struct Decoded {
  bool ok = false;
  Picture picture;
  std::string error;
  std::vector<Told> told;
};

// Runs both steps as one. If `checkPicture` refuses the file, the result holds its error, `ok`
// stays false and `told` is empty, which is how a test can tell a refusal before decoding from a
// failure during it.
Decoded decodeFile(const std::string& path) {
  Decoded d;
  PictureFile file;
  if (!checkPicture(path, file, d.error)) return d;
  d.ok = decodePicture(file, d.picture, d.error, [&](const Picture& partial, int rows) {
    const unsigned char* data = partial.rgb.data();
    d.told.push_back(
        {rows, data, partial.width, partial.height,
         std::vector<unsigned char>(
             data, data + static_cast<size_t>(std::max(rows, 0)) * partial.width * 3)});
  });
  return d;
}

// What the progress told, against the picture decoded: 0 first, the size
// and buffer from then on, rows increasing, and the height last; the rows
// called final were.
void expectToldInOrder(const Decoded& d) {
  // An assertion that stops here, since the first and last calls read next would not exist in an
  // empty list.
  ASSERT_FALSE(d.told.empty());
  EXPECT_EQ(d.told.front().rows, 0);
  EXPECT_EQ(d.told.back().rows, d.picture.height);
  for (size_t i = 0; i < d.told.size(); ++i) {
    const Told& t = d.told[i];
    // The address must be the same at each call and in the finished picture, so the buffer may be
    // neither reallocated nor copied on the way. Someone drawing from it during the decode depends
    // on that.
    EXPECT_EQ(t.data, d.picture.rgb.data()) << "call " << i;
    EXPECT_EQ(t.width, d.picture.width) << "call " << i;
    EXPECT_EQ(t.height, d.picture.height) << "call " << i;
    if (i > 0) {
      // Strictly greater, so no row count is told twice. With the last count equal to the height,
      // the whole picture is told exactly once; a picture of one row still gets two calls, 0 and
      // 1.
      EXPECT_GT(t.rows, d.told[i - 1].rows) << "call " << i;
    }
    // Each copy was taken during its call and is compared with the start of the finished picture,
    // so a row that was rewritten after being called final shows up even if it ended up right.
    EXPECT_TRUE(std::equal(t.finalRows.begin(), t.finalRows.end(), d.picture.rgb.begin()))
        << "rows told final at call " << i << " (" << t.rows << ") changed later";
  }
}

// ------------------------------------------------------------ every kind, against libvips

class Kinds : public testing::TestWithParam<Png> {};

// The fixture written, decoded, and shown as libvips shows it.
void expectShownAsByLibvips(const std::string& path) {
  // The expected picture comes first: if libvips cannot read the fixture, the fixture is at fault
  // and the test stops there. An assertion leaves only this helper, so callers have it as their
  // last statement.
  Shown want;
  ASSERT_EQ(shownByLibvips(path, want), "");
  const Decoded got = decodeFile(path);
  ASSERT_TRUE(got.ok) << got.error;
  EXPECT_EQ(firstDifference(got.picture, want), "");
  expectToldInOrder(got);
}

TEST_P(Kinds, ShowWhatLibvipsReadsThere) {
  const Png& p = GetParam();
  const std::string path = pathOf(std::string(p.name) + ".png");
  ASSERT_EQ(writePng(path, p), "");
  expectShownAsByLibvips(path);
}

constexpr int kGrey = PNG_COLOR_TYPE_GRAY, kGreyAlpha = PNG_COLOR_TYPE_GRAY_ALPHA,
              kPalette = PNG_COLOR_TYPE_PALETTE, kRgb = PNG_COLOR_TYPE_RGB,
              kRgba = PNG_COLOR_TYPE_RGB_ALPHA;

// Sets the fields most kinds differ in and leaves the rest at their defaults; anything rarer goes
// through `with`.
Png kind(const char* name, int colour, int depth, bool transparency = false,
         bool interlaced = false) {
  Png p{name, colour, depth};
  p.transparency = transparency;
  p.interlaced = interlaced;
  return p;
}

// Takes a copy, changes it and returns it, so a fixture can be altered inside the list of values.
// The lambdas passed must capture nothing, as they are converted to a plain function pointer.
Png with(Png p, void (*change)(Png&)) {
  change(p);
  return p;
}

// The last argument names each test after its fixture, so the names must be letters and digits
// only and no two may be equal.
INSTANTIATE_TEST_SUITE_P(
    Png, Kinds,
    testing::Values(kind("Grey1", kGrey, 1), kind("Grey2", kGrey, 2), kind("Grey4", kGrey, 4),
                    kind("Grey8", kGrey, 8), kind("Grey16", kGrey, 16),
                    kind("Grey2Keyed", kGrey, 2, true), kind("Grey8Keyed", kGrey, 8, true),
                    kind("Grey16Keyed", kGrey, 16, true), kind("GreyAlpha8", kGreyAlpha, 8),
                    kind("GreyAlpha16", kGreyAlpha, 16), kind("Palette1", kPalette, 1),
                    kind("Palette2", kPalette, 2), kind("Palette4", kPalette, 4),
                    kind("Palette8", kPalette, 8), kind("Palette4Transparent", kPalette, 4, true),
                    kind("Palette8Transparent", kPalette, 8, true), kind("Rgb8", kRgb, 8),
                    kind("Rgb16", kRgb, 16), kind("Rgb8Keyed", kRgb, 8, true),
                    kind("Rgb16Keyed", kRgb, 16, true), kind("Rgba8", kRgba, 8),
                    kind("Rgba16", kRgba, 16), kind("InterlacedGrey1", kGrey, 1, false, true),
                    kind("InterlacedGrey16Keyed", kGrey, 16, true, true),
                    kind("InterlacedGreyAlpha8", kGreyAlpha, 8, false, true),
                    kind("InterlacedPalette2Transparent", kPalette, 2, true, true),
                    kind("InterlacedRgb8", kRgb, 8, false, true),
                    kind("InterlacedRgb8Keyed", kRgb, 8, true, true),
                    kind("InterlacedRgb16", kRgb, 16, false, true),
                    kind("InterlacedRgba8", kRgba, 8, false, true),
                    kind("InterlacedRgba16", kRgba, 16, false, true),
                    with(kind("InterlacedOnePixel", kRgb, 8, false, true),
                         [](Png& p) { p.width = p.height = 1; }),
                    with(kind("InterlacedNarrow", kGrey, 4, false, true),
                         [](Png& p) {
                           // Adam7's second and fourth passes start at columns 4 and 2, so in a
                           // picture two pixels wide they hold nothing, and the decoder has to
                           // skip them.
                           p.width = 2;
                           p.height = 9;
                         }),
                    with(kind("Rgba8EveryColourUnderEveryAlpha", kRgba, 8),
                         [](Png& p) {
                           // Goes together with the 256 × 256 size below: `samplesOf` makes
                           // exactly 65536 pixels in this mode, whatever size the fixture claims.
                           p.everyPair = true;
                           p.width = p.height = 256;
                         }),
                    with(kind("GreyAlpha8EveryGreyUnderEveryAlpha", kGreyAlpha, 8),
                         [](Png& p) {
                           p.everyPair = true;
                           p.width = p.height = 256;
                         }),
                    with(kind("GammaAndChromaticities", kRgb, 8), [](Png& p) { p.gamma = true; }),
                    with(kind("GreyMarkedSrgb", kGrey, 8), [](Png& p) { p.srgb = true; }),
                    with(kind("ProfileP3", kRgb, 8), [](Png& p) { p.profile = true; }),
                    with(kind("ProfileP3Rgba16", kRgba, 16), [](Png& p) { p.profile = true; }),
                    with(kind("ExifTurned", kRgba, 8), [](Png& p) { p.orientation = 6; }),
                    with(kind("ExifUpsideDown", kGrey, 8), [](Png& p) { p.orientation = 3; })),
    [](const testing::TestParamInfo<Png>& info) { return info.param.name; });

// ------------------------------------------------------------ every filter, against libvips

// The filter byte of each row of a non-interlaced file, from its image
// data inflated: the fixture has the filter it claims.
std::vector<int> rowFilters(const std::string& png, size_t rowBytes);

class Filters : public testing::TestWithParam<Png> {};

TEST_P(Filters, ShowWhatLibvipsReadsThere) {
  const Png& p = GetParam();
  const std::string path = pathOf(std::string(p.name) + ".png");
  ASSERT_EQ(writePng(path, p), "");
  // The row's bytes without the filter byte that stands before it in the file; `rowFilters` adds
  // that one itself.
  const size_t rowBytes = (static_cast<size_t>(p.width) * channels(p.colour) * p.depth + 7) / 8;
  // One entry per row, each the filter asked for. If the image data could not be inflated the list
  // is empty and this fails too, so a fixture with another filter cannot pass unnoticed.
  EXPECT_EQ(rowFilters(readFile(path), rowBytes), std::vector<int>(p.height, p.filter));
  expectShownAsByLibvips(path);
}

// Each layout under each filter, at widths whose rows are no multiple of
// 16 bytes (nor 12): the vector code's tails, and two pixels alone.
std::vector<Png> everyFilter() {
  // Static because the fixtures keep only pointers to these texts, and the tests use them long
  // after this function has returned.
  static std::vector<std::string> names;
  const Png layouts[] = {kind("Rgb8", kRgb, 8),
                         kind("Rgba8", kRgba, 8),
                         kind("Grey8", kGrey, 8),
                         kind("GreyAlpha8", kGreyAlpha, 8),
                         kind("Grey16", kGrey, 16),
                         kind("GreyAlpha16", kGreyAlpha, 16),
                         kind("Rgb16", kRgb, 16),
                         kind("Rgba16", kRgba, 16),
                         kind("Rgb8Keyed", kRgb, 8, true),
                         kind("Grey2", kGrey, 2),
                         kind("Palette4", kPalette, 4),
                         kind("Palette8", kPalette, 8)};
  const char* const filters[5] = {"None", "Sub", "Up", "Average", "Paeth"};
  // Room for all 12 · 5 · 3 = 180 names at once. If the vector grew later its strings would move,
  // and the pointers already stored in fixtures would dangle. A layout added to the list is
  // counted by itself; a further filter or width needs the 5 or the 3 changed.
  names.reserve(std::size(layouts) * 5 * 3);
  std::vector<Png> all;
  for (const Png& layout : layouts) {
    for (int f = 0; f < 5; ++f) {
      for (const int width : {2, 29, 45}) {
        Png p = layout;
        p.filter = f;
        p.width = width;
        p.height = 23;
        names.push_back(std::string(layout.name) + filters[f] + "Width" + std::to_string(width));
        p.name = names.back().c_str();
        all.push_back(p);
      }
    }
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Png, Filters, testing::ValuesIn(everyFilter()),
                         [](const testing::TestParamInfo<Png>& info) { return info.param.name; });

// ------------------------------------------------------------ JPEG, against libvips

// A JPEG fixture as libvips writes it: a photograph-like pattern (smooth,
// with edges and noise) under the saver's options.
struct Jpeg {
  const char* name;
  int width, height, bands;  // 1 grey, 3 colour
  // Appended to the path as it stands, since libvips reads saver options from brackets at the end
  // of a file name.
  const char* options;       // in brackets after the name
  int orientation = 0;       // in Exif, when not 0: left to libvips
};

void PrintTo(const Jpeg& j, std::ostream* os) { *os << j.name; }

std::string writeJpeg(const std::string& path, const Jpeg& j) {
  std::vector<unsigned char> p(static_cast<size_t>(j.width) * j.height * j.bands);
  for (int y = 0; y < j.height; ++y) {
    for (int x = 0; x < j.width; ++x) {
      for (int c = 0; c < j.bands; ++c) {
        // Noise of 0 to 23 on top of a ramp from left to right and slanting stripes of 90. The sum
        // wraps at 256, which adds hard edges: at x = 60 of 61, channel 2 in a stripe with noise
        // 23 gives 250 + 120 + 90 + 23 = 483, stored as 227.
        const unsigned noise = hash(static_cast<uint32_t>((y * j.width + x) * 3 + c)) % 24;
        const unsigned edge = (x * 3 + y * 2) % 97 < 40 ? 90 : 0;
        p[(static_cast<size_t>(y) * j.width + x) * j.bands + c] =
            static_cast<unsigned char>((x * 255 / j.width + c * 60 + edge + noise) % 256);
      }
    }
  }
  // libvips does not copy this memory, so `p` has to live until the image is released, which
  // happens below after the file is written.
  VipsImage* image =
      vips_image_new_from_memory(p.data(), p.size(), j.width, j.height, j.bands, VIPS_FORMAT_UCHAR);
  if (image == nullptr) return vips_error_buffer();
  image->Type = j.bands == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
  if (j.orientation != 0) vips_image_set_int(image, VIPS_META_ORIENTATION, j.orientation);
  const std::string target = path + j.options;
  const int rc = vips_image_write_to_file(image, target.c_str(), nullptr);
  g_object_unref(image);
  return rc == 0 ? "" : vips_error_buffer();
}

class Jpegs : public testing::TestWithParam<Jpeg> {};

TEST_P(Jpegs, ShowWhatLibvipsReadsThere) {
  const std::string path = pathOf(std::string(GetParam().name) + ".jpg");
  ASSERT_EQ(writeJpeg(path, GetParam()), "");
  expectShownAsByLibvips(path);
}

INSTANTIATE_TEST_SUITE_P(Jpeg, Jpegs,
                         testing::Values(Jpeg{"Colour420", 61, 37, 3, "[Q=90]"},
                                         Jpeg{"Colour444", 61, 37, 3, "[Q=100,subsample_mode=off]"},
                                         Jpeg{"Progressive", 61, 37, 3, "[Q=85,interlace]"},
                                         Jpeg{"Grey", 45, 29, 1, "[Q=90]"},
                                         Jpeg{"Tall", 3, 301, 3, "[Q=75]"},
                                         Jpeg{"ExifTurned", 45, 29, 3, "[Q=90]", 6}),
                         [](const testing::TestParamInfo<Jpeg>& info) { return info.param.name; });

// A JPEG cut short anywhere, or damaged in its data: refused (or decoded)
// as libvips refuses (or decodes) it, in libvips's words.
TEST(Broken, JpegCutOrDamagedAsByLibvips) {
  const std::string whole_ = pathOf("whole.jpg");
  ASSERT_EQ(writeJpeg(whole_, Jpeg{"Whole", 64, 48, 3, "[Q=90]"}), "");
  const std::string whole = readFile(whole_);
  // The shortest still begins like a JPEG and so is taken for one; the longest lacks only the
  // two-byte end marker. All of them must give the same message.
  for (const size_t size :
       {size_t{3}, size_t{20}, size_t{200}, whole.size() / 2, whole.size() - 2}) {
    SCOPED_TRACE("cut to " + std::to_string(size) + " bytes");
    const std::string path = pathOf("cut.jpg");
    ASSERT_TRUE(writeFile(path, whole.substr(0, size)));
    const Decoded d = decodeFile(path);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error,
              "\"" + path +
                  "\" is a JPEG picture that cannot be decoded: VipsJpeg: Premature end of "
                  "input file");
  }
  struct Damage {
    size_t at;
    std::string bytes;
  };
  for (const Damage& damage : {Damage{whole.size() / 2, std::string(40, '\xff')},
                               Damage{whole.size() / 2, std::string("\xff\xd9")},
                               Damage{2, std::string("\xff\xc0\x00\x05xx")}}) {
    SCOPED_TRACE("damaged at " + std::to_string(damage.at));
    std::string bytes = whole;
    // As many bytes are replaced as are put in, so the file keeps its length and the rest of its
    // data stays in place.
    bytes.replace(damage.at, damage.bytes.size(), damage.bytes);
    const std::string path = pathOf("damaged.jpg");
    ASSERT_TRUE(writeFile(path, bytes));
    Shown want;
    const std::string theirs = shownByLibvips(path, want);
    const Decoded d = decodeFile(path);
    // Neither outcome is fixed in advance: what libvips makes of the same bytes decides. When both
    // decode, the pixels must agree as well, so a partly damaged picture has to look the same.
    EXPECT_EQ(d.ok, theirs.empty()) << d.error << " / " << theirs;
    if (d.ok && theirs.empty()) {
      EXPECT_EQ(firstDifference(d.picture, want), "");
    }
    if (!d.ok) {
      // rfind with position 0 can match only at the very start, so a result of 0 means the error
      // begins with this text.
      EXPECT_EQ(
          d.error.rfind("\"" + path + "\" is a JPEG picture that cannot be decoded: VipsJpeg: ", 0),
          0u)
          << d.error;
    }
  }
}

// ------------------------------------------------------------ rows as they arrive

// A tall picture's rows are told as they come, not only at the end, by
// libspng for PNG and by libvips for the rest (a PPM here).
TEST(Progress, TellsRowsBeforeTheEnd) {
  Png tall = kind("Tall", kRgba, 8);
  tall.width = 40;
  tall.height = 300;
  const std::string png = pathOf("tall.png");
  ASSERT_EQ(writePng(png, tall), "");
  const std::string ppm = pathOf("tall.ppm");
  // The PPM is ten times as tall as the PNG: 3000 rows of 120 bytes after a short text header.
  std::string bytes = "P6\n40 3000\n255\n";
  for (int i = 0; i < 40 * 3000 * 3; ++i) bytes += static_cast<char>(hash(i) & 255);
  ASSERT_TRUE(writeFile(ppm, bytes));
  for (const std::string& path : {png, ppm}) {
    const Decoded d = decodeFile(path);
    ASSERT_TRUE(d.ok) << d.error;
    expectToldInOrder(d);
    // The first call tells 0 and the last the height, so a third one must have told rows in
    // between.
    EXPECT_GT(d.told.size(), 2u) << path << ": no rows before the end";
  }
}

// ------------------------------------------------------------ files cut, corrupt, oversized

// A file's chunks: where each starts (its length field), by type.
struct Chunk {
  std::string type;
  size_t at, length;  // the length field's offset; the data's length
};

std::vector<Chunk> chunksOf(const std::string& png) {
  std::vector<Chunk> chunks;
  // The first 8 bytes are the signature. Each chunk then takes 12 bytes beside its data: length,
  // type and checksum, 4 each. A header chunk at 8 with 13 bytes of data puts the next at 33. A
  // length reaching past the end of the file ends the walk, with that chunk still listed.
  for (size_t at = 8; at + 12 <= png.size();) {
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(png[i])); };
    const size_t length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    chunks.push_back({png.substr(at + 4, 4), at, length});
    at += 12 + length;
  }
  return chunks;
}

std::vector<int> rowFilters(const std::string& png, size_t rowBytes) {
  std::string data;
  // The compressed stream may be split over several IDAT chunks at any byte, so their data is
  // joined before it is inflated.
  for (const Chunk& c : chunksOf(png)) {
    if (c.type == "IDAT") data += png.substr(c.at + 8, c.length);
  }
  // Room for 65536 rows, more than any fixture here has. `uncompress` then sets `size` to the
  // bytes it really wrote, which is what bounds the loop below.
  uLongf size = static_cast<uLongf>(rowBytes + 1) * 65536;
  std::string raw(size, '\0');
  if (uncompress(reinterpret_cast<Bytef*>(&raw[0]), &size,
                 reinterpret_cast<const Bytef*>(data.data()),
                 static_cast<uLong>(data.size())) != Z_OK) {
    return {};
  }
  std::vector<int> filters;
  // Each row starts with its filter byte, so the steps are `rowBytes` + 1. An interlaced file has
  // rows of several lengths and would be misread.
  for (size_t at = 0; at < size; at += rowBytes + 1) filters.push_back(raw[at]);
  return filters;
}

// The result refers into the list passed in. Given a temporary list it has to be copied within the
// same statement, as the callers that store a `Chunk` do; to hold the reference, the list needs a
// name of its own.
const Chunk& chunk(const std::vector<Chunk>& chunks, const std::string& type) {
  for (const Chunk& c : chunks) {
    if (c.type == type) return c;
  }
  // Static so that the reference stays valid. Its length is 0 and its offset is that of the
  // signature, so code that edits a chunk has to ask for one the file contains.
  static const Chunk none{"", 0, 0};
  return none;
}

// Built from a list of four characters, so zero bytes are kept: 1 gives three zeros and a one.
std::string bigEndian(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A chunk's bytes, its checksum right.
std::string chunkBytes(const std::string& type, const std::string& data) {
  // The checksum covers the type and the data but not the length, so those two are joined first.
  // Whether the content makes sense for its type is not looked at, which lets the tests build
  // malformed chunks that still pass the checksum.
  const std::string body = type + data;
  const uint32_t crc =
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return bigEndian(static_cast<uint32_t>(data.size())) + body + bigEndian(crc);
}

// Sets the checksum of the chunk at `at` right for what it now holds.
void fixChecksum(std::string& png, const Chunk& c) {
  // The new bytes take exactly the place of the old ones, so offsets of other chunks stay valid.
  // `c` must have been read from this same string, with no bytes added or removed since.
  png.replace(c.at, 12 + c.length, chunkBytes(c.type, png.substr(c.at + 8, c.length)));
}

const std::string kSignature = "\x89PNG\r\n\x1a\n";

// 4 + 4 + 1 + 1 bytes and three zeros, the 13 a PNG header has; the last zero means not
// interlaced. The sizes are not limited, so a test may claim any.
std::string header(uint32_t w, uint32_t h, int depth, int colour) {
  return chunkBytes("IHDR", bigEndian(w) + bigEndian(h) + static_cast<char>(depth) +
                                static_cast<char>(colour) + std::string(3, '\0'));
}

// The file cannot be decoded: one line, the usual start and a reason,
// nothing decoded; the progress, if it began, ends with −1 (the buffer
// still the one it began with), never with the height.
void expectUndecodable(const Decoded& d, const std::string& name) {
  const std::string start = "\"" + name + "\" is a PNG picture that cannot be decoded: ";
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.error.rfind(start, 0), 0u) << d.error;
  EXPECT_GT(d.error.size(), start.size()) << d.error;
  EXPECT_EQ(d.error.find('\n'), std::string::npos) << d.error;
  EXPECT_EQ(d.picture.width, 0);
  EXPECT_TRUE(d.picture.rgb.empty());
  // A file refused before the decoder had a buffer tells nothing, which is allowed.
  if (d.told.empty()) return;
  EXPECT_EQ(d.told.front().rows, 0);
  EXPECT_EQ(d.told.back().rows, -1);
  // The last call, already known to be −1, is left out. Any earlier one must stay below the
  // height, or whoever follows the progress would have taken the picture for complete before it
  // was refused.
  for (size_t i = 0; i + 1 < d.told.size(); ++i) {
    EXPECT_GE(d.told[i].rows, 0) << "call " << i;
    EXPECT_LT(d.told[i].rows, d.told[i].height) << "call " << i << ": a picture refused told whole";
  }
  EXPECT_EQ(d.told.back().data, d.told.front().data);
}

Png plain() {
  Png p = kind("Plain", kRgb, 8);
  p.width = 64;
  p.height = 48;
  return p;
}

// Cut before its end: in the signature, after it, in the header, after
// it, in the next chunk's length, at the image data's start, in its middle,
// in its checksum. Each says the file ends too soon.
TEST(Broken, CutShortIsOneLine) {
  const std::string whole_ = pathOf("whole.png");
  ASSERT_EQ(writePng(whole_, plain()), "");
  const std::string whole = readFile(whole_);
  const Chunk idat = chunk(chunksOf(whole), "IDAT");
  // Also catches a missing chunk, whose length would be 0, and makes sure the cut at half the data
  // falls well inside it.
  ASSERT_GT(idat.length, 100u);
  // The header chunk ends at 8 + 12 + 13 = 33, so a cut at 33 leaves it whole and 35 falls two
  // bytes into the next length.
  for (const size_t size : {size_t{4}, size_t{8}, size_t{20}, size_t{33}, size_t{35}, idat.at + 8,
                            idat.at + 8 + idat.length / 2, idat.at + 8 + idat.length + 2}) {
    SCOPED_TRACE("cut to " + std::to_string(size) + " bytes");
    const std::string path = pathOf("cut.png");
    ASSERT_TRUE(writeFile(path, whole.substr(0, size)));
    const Decoded d = decodeFile(path);
    // With fewer than the signature's 8 bytes the file is not known to be a PNG at all, so it gets
    // the message for unknown files and not the one for PNG pictures.
    if (size < 8) {
      EXPECT_FALSE(d.ok);
      EXPECT_NE(d.error.find("is no picture Fadewell reads"), std::string::npos) << d.error;
    } else {
      expectUndecodable(d, path);
      EXPECT_EQ(d.error, "\"" + path + "\" is a PNG picture that cannot be decoded: end of stream");
    }
  }
}

struct Damage {
  const char* name;
  // Gets the bytes of a good file and returns the damaged ones. It is a plain function pointer, so
  // the lambdas in the list cannot capture anything.
  std::string (*damage)(std::string png);
  bool decodes;  // the damage is where the picture does not need it
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class Damaged : public testing::TestWithParam<Damage> {};

TEST_P(Damaged, IsOneLineOrDecodedWhole) {
  const std::string source = pathOf(std::string(GetParam().name) + "-source.png");
  ASSERT_EQ(writePng(source, plain()), "");
  const std::string path = pathOf(std::string(GetParam().name) + ".png");
  ASSERT_TRUE(writeFile(path, GetParam().damage(readFile(source))));
  const Decoded d = decodeFile(path);
  if (GetParam().decodes) {
    Shown want;
    // Read from the undamaged source: damage outside what the picture needs must not change a
    // single pixel.
    ASSERT_EQ(shownByLibvips(source, want), "");
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(firstDifference(d.picture, want), "");
  } else {
    expectUndecodable(d, path);
  }
}

// Flips a byte of the first chunk of `type`, `into` its data.
std::string flipped(std::string png, const std::string& type, size_t into, bool fix) {
  // The list has a name because `c` refers into it until the end of the function.
  const std::vector<Chunk> chunks = chunksOf(png);
  const Chunk& c = chunk(chunks, type);
  // Exclusive or with a value that is not zero always changes the byte. Without the fix the stored
  // checksum no longer matches; with it the chunk passes that check, and the wrong byte reaches
  // whatever reads the data.
  png[c.at + 8 + into] ^= 0x5a;
  if (fix) fixChecksum(png, c);
  return png;
}

// The header's field at `at` (width 0, depth 8, colour 9) set to `value`.
std::string headerField(std::string png, size_t at, char value) {
  const Chunk c = chunk(chunksOf(png), "IHDR");
  png[c.at + 8 + at] = value;
  // Without this the file would be refused for its checksum, and the field's value would never be
  // tested.
  fixChecksum(png, c);
  return png;
}

// Removes the first chunk of the type, with its length and checksum. The file must hold one:
// otherwise the 12 bytes at its start would go instead.
std::string without(std::string png, const std::string& type) {
  const Chunk c = chunk(chunksOf(png), type);
  return png.erase(c.at, 12 + c.length);
}

INSTANTIATE_TEST_SUITE_P(
    Png, Damaged,
    testing::Values(
        Damage{"HeaderChecksum", [](std::string p) { return flipped(p, "IHDR", 3, false); }, false},
        Damage{"ZeroWidth",
               [](std::string p) {
                 // All four bytes of the width, one at a time, each with the checksum put right
                 // again.
                 for (size_t i = 0; i < 4; ++i) p = headerField(p, i, 0);
                 return p;
               },
               false},
        Damage{"RgbOfFourBits", [](std::string p) { return headerField(p, 8, 4); }, false},
        Damage{"NoSuchColourType", [](std::string p) { return headerField(p, 9, 5); }, false},
        Damage{"ImageDataChecksum", [](std::string p) { return flipped(p, "IDAT", 40, false); },
               false},
        Damage{"ImageDataNotZlib",
               [](std::string p) {
                 // Both bytes of the zlib header are changed and the checksum repaired each time,
                 // so it is the inflating that must fail and not the checksum test.
                 p = flipped(p, "IDAT", 0, true);
                 return flipped(p, "IDAT", 1, true);
               },
               false},
        Damage{"NoImageData", [](std::string p) { return without(p, "IDAT"); }, false},
        Damage{"TextChecksum", [](std::string p) { return flipped(p, "tEXt", 2, false); }, true},
        Damage{"TextWithoutKeyword",
               [](std::string p) {
                 const Chunk c = chunk(chunksOf(p), "tEXt");
                 // The length 2 keeps the zero byte that comes first. In a text chunk the keyword
                 // ends at the first zero, so here it is empty, which PNG forbids.
                 return p.replace(c.at, 12 + c.length, chunkBytes("tEXt", std::string("\0x", 2)));
               },
               true},
        Damage{"TextOverTheLimit",
               [](std::string p) {
                 const Chunk c = chunk(chunksOf(p), "tEXt");
                 // 17 MiB of zeros, the first of which ends the keyword. The chunk is well formed
                 // and its checksum right; its size alone is what is tried here.
                 return p.replace(c.at, 12 + c.length,
                                  chunkBytes("tEXt", "Comment" + std::string(17 << 20, '\0')));
               },
               true},
        Damage{"ExifNotTiff",
               [](std::string p) {
                 const Chunk c = chunk(chunksOf(p), "IHDR");
                 // Inserted right behind the header, at byte 33 of these files, since the header
                 // has to stay the first chunk.
                 return p.insert(c.at + 12 + c.length, chunkBytes("eXIf", "no TIFF here"));
               },
               true},
        Damage{"GammaTwice",
               [](std::string p) {
                 const Chunk c = chunk(chunksOf(p), "IHDR");
                 // gAMA holds the exponent times 100000, so this is 0.45455, about 1 / 2.2. The
                 // chunk is valid by itself; the fault lies in having two.
                 const std::string gamma = chunkBytes("gAMA", bigEndian(45455));
                 return p.insert(c.at + 12 + c.length, gamma + gamma);
               },
               true}),
    [](const testing::TestParamInfo<Damage>& info) { return info.param.name; });

// A palette picture without its palette.
TEST(Broken, PaletteMissingIsOneLine) {
  const std::string source = pathOf("palette-source.png");
  ASSERT_EQ(writePng(source, kind("Palette", kPalette, 8)), "");
  const std::string path = pathOf("no-palette.png");
  // The header still says palette and the image data is intact, so only the missing colours can
  // cause the refusal.
  ASSERT_TRUE(writeFile(path, without(readFile(source), "PLTE")));
  expectUndecodable(decodeFile(path), path);
}

// Sizes over the limits are refused from the header; the largest allowed,
// claimed by a few bytes of data, is refused once they run out, having
// made nothing larger than the picture's own buffer, most of it unwritten.
TEST(Broken, HugeClaimedSizes) {
  struct Case {
    uint32_t w, h;
  };
  // The first two and the last break the limit on a side. 20000 × 20000 keeps within it but has
  // 400000000 pixels, over the total; 65535 × 65535 has both sides at their limit and nearly 2^32
  // pixels, a product that three bytes a pixel would carry past 32 bits.
  for (const Case c : {Case{70000, 10}, Case{10, 70000}, Case{20000, 20000}, Case{65535, 65535},
                       Case{0x7fffffff, 1}}) {
    const std::string path = pathOf("huge.png");
    ASSERT_TRUE(writeFile(path, kSignature + header(c.w, c.h, 8, kRgb) + chunkBytes("IDAT", "x") +
                                    chunkBytes("IEND", "")));
    const Decoded d = decodeFile(path);
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.error,
              "\"" + path + "\" is " + std::to_string(c.w) + " × " + std::to_string(c.h) +
                  " pixels, too large to read (at most 65535 a side and 268435456 in all)");
    // Refused with no progress call at all, so before a buffer was offered to anyone.
    EXPECT_TRUE(d.told.empty());
  }
  // 16384 × 16384, its first hundred rows of zeros, the rest missing.
  const uint32_t side = 16384;
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, 9), Z_OK);
  // A filter byte of 0, for no filter, then 16384 black pixels of three bytes: 49153 bytes a row.
  const std::string row(1 + side * 3, '\0');
  std::string data(1 << 20, '\0');
  z.next_out = reinterpret_cast<Bytef*>(&data[0]);
  z.avail_out = static_cast<uInt>(data.size());
  for (int y = 0; y < 100; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    z.avail_in = static_cast<uInt>(row.size());
    // The sync flush after the last row pushes out everything deflate still holds, so all hundred
    // rows can be inflated, yet it does not end the stream. The output buffer is far larger than a
    // hundred rows of zeros need, so each call takes its whole input.
    ASSERT_EQ(deflate(&z, y == 99 ? Z_SYNC_FLUSH : Z_NO_FLUSH), Z_OK);
  }
  // What is left of the buffer is cut off, leaving just the compressed bytes.
  data.resize(data.size() - z.avail_out);
  deflateEnd(&z);
  const std::string path = pathOf("bomb.png");
  ASSERT_TRUE(writeFile(path, kSignature + header(side, side, 8, kRgb) + chunkBytes("IDAT", data)));
  rusage before{}, after{};
  // ru_maxrss is the highest resident memory of the process so far, in KiB on Linux. The
  // difference is thus what decoding added to that peak; pages of the buffer that were never
  // written do not count.
  getrusage(RUSAGE_SELF, &before);
  const Decoded d = decodeFile(path);
  getrusage(RUSAGE_SELF, &after);
  expectUndecodable(d, path);
  ASSERT_FALSE(d.told.empty());
  EXPECT_EQ(d.told.front().rows, 0);
  // The picture's 768 MiB, of which 100 rows (4.7 MiB) were written.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 128 << 10) << "KiB more at the peak";
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const char* tmp = std::getenv("TMPDIR");
  // An unset and an empty TMPDIR both fall back to /tmp.
  std::string made =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fadewell-decode-test-XXXXXX";
  // mkdtemp writes the real name over the six X's, so it needs the string's own characters;
  // `folder` takes the result only afterwards.
  if (mkdtemp(&made[0]) == nullptr) return 1;
  folder = made;
  const std::string vipsDir = folder + "/vips";
  fs::create_directory(vipsDir);
  std::string error;
  // Has to come before the tests: they call libvips directly as well as through the loader, and do
  // not initialise it themselves.
  if (!pictureLoaderStart(vipsDir, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // Kept so that the loader can be stopped and the folder removed before the result is returned.
  const int status = RUN_ALL_TESTS();
  pictureLoaderStop();
  std::error_code ec;
  // With an error code passed in, a failed removal throws nothing and leaves the tests' result as
  // it is.
  fs::remove_all(folder, ec);
  return status;
}
