// The one place where Fadewell's programs turn a picture file into pixels.
//
//   std::string error;
//   if (!pictureLoaderStart(privateDir, error)) fail(error);
//   Picture p;
//   if (!loadPicture(path, p, error)) fail(error);  // error: one line, the name quoted
//   ... p.width, p.height, p.rgb (sRGB, 3 bytes a pixel, top row first) ...
//   pictureLoaderStop();
//
// Only a regular file is read, through one descriptor that never blocks on
// opening; only JPEG, PNG, GIF, WebP, TIFF, HEIF/AVIF (when libvips has
// it) and PNM are decoded, each by the loader its signature names. The
// first frame or page is taken, turned upright by its orientation tag,
// converted to 8-bit sRGB (embedded ICC profiles honoured, 16-bit values v
// as round(v / 257)) and flattened on white where it is transparent.
// loadPicture may run in several threads at once.

#ifndef FADEWELL_LOADER_PICTURE_H
#define FADEWELL_LOADER_PICTURE_H

#include <cstddef>
#include <string>
#include <vector>

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // width × height × 3 bytes, top row first
};

// The largest picture decoded: a side and an area, checked before any
// pixel is decoded.
constexpr int kPictureMaxSide = 65535;
constexpr long long kPictureMaxPixels = 1LL << 28;

// Starts libvips for this process: its temporary files go to `tempDir` (a
// directory only this process uses), its vector code is off (it would write
// files of its own), and every loader but the allowed ones is blocked. Call
// once, before any other thread starts; false with a reason in `error`.
bool pictureLoaderStart(const std::string& tempDir, std::string& error);

// Decodes `path` into `out`; false with one line saying why in `error` (no
// program name, no newline), `out` left empty.
bool loadPicture(const std::string& path, Picture& out, std::string& error);

// Shuts libvips down again.
void pictureLoaderStop();

// The formats read, for messages and help: "JPEG, PNG, GIF, WebP, TIFF,
// HEIF/AVIF and PNM" (HEIF/AVIF only when this libvips reads it).
std::string pictureFormats();

// `name` in double quotes, with control characters, backslashes and quotes
// escaped (\n, \t, \\, \", \xHH), so it always stays on one line.
std::string quotedName(const std::string& name);

#endif
