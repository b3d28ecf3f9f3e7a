// The one place where Fadewell's programs turn a picture file into pixels,
// in two steps: a check that needs no libvips, so that a refused file costs
// no start of it, and the decoding.
//
//   std::string error;
//   PictureFile first, second;
//   if (!checkPicture(path1, first, error) || !checkPicture(path2, second, error)) fail(error);
//   if (!pictureLoaderStart(privateDir, error)) fail(error);
//   Picture p;
//   if (!decodePicture(first, p, error)) fail(error);  // error: one line, the name quoted
//   ... p.width, p.height, p.rgb (sRGB, 3 bytes a pixel, top row first) ...
//   pictureLoaderStop();
//
// checkPicture refuses what the file itself tells: a missing or unreadable
// file, anything but a regular file (a directory, a FIFO, a device, a
// socket), an empty file, and a signature that names no format read. Only
// a regular file is opened, through one descriptor that never blocks on
// opening. decodePicture reads the file through that descriptor as the
// decoder asks (never mapping it: a mapping of a file that another process
// cuts short faults) and refuses it if, by the end, it is no longer what
// checkPicture saw; it also refuses what takes the decoder to tell: a
// picture too large (from its header, before any pixel is decoded), a
// truncated or corrupt one. Only JPEG, PNG, GIF, WebP, TIFF, HEIF/AVIF
// (when libvips has it) and PNM are decoded, each by the loader its
// signature names: PNG row by row into the picture, its chunks by libspng
// and its image data by the loader itself (libspng's rows where it is
// interlaced; libvips's PNG loader where the file has an ICC profile or
// Exif data, or is interlaced with more than 3 bytes a pixel), JPEG by
// libjpeg-turbo row by row (by libvips where it has a profile or Exif
// data, or is in CMYK), the rest by libvips. The
// first frame or page is taken, turned upright by its orientation tag,
// converted to 8-bit sRGB (embedded ICC profiles honoured, 16-bit values v
// as round(v / 257); gamma, chromaticity and sRGB chunks ignored, as
// libvips does) and flattened on white where it is transparent.
// decodePicture may run in several threads at once, each on a file of its
// own; a checked file forked into a child can be decoded there. A caller
// can work on the rows as they arrive:
//
//   decodePicture(first, p, error, [&](const Picture& partial, int rows) {
//     ... rows 0 … rows − 1 of partial.rgb are final ...
//   });

#ifndef FADEWELL_LOADER_PICTURE_H
#define FADEWELL_LOADER_PICTURE_H

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

// Leaves the elements a vector grows by unset (resize(n), not resize(n, v)):
// a decoder writes every byte of its picture, so zero-filling it first is
// wasted work, and a buffer never written costs no memory.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <typename U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using PictureBytes = std::vector<unsigned char, UnsetAllocator<unsigned char>>;

struct Picture {
  int width = 0;
  int height = 0;
  PictureBytes rgb;  // width × height × 3 bytes, top row first
};

// The largest picture decoded: a side and an area, checked before any
// pixel is decoded.
constexpr int kPictureMaxSide = 65535;
constexpr long long kPictureMaxPixels = 1LL << 28;

// The formats decoded.
enum class PictureFormat { kJpeg, kPng, kGif, kWebp, kTiff, kHeif, kPnm };

// A file that passed checkPicture: open for reading (close-on-exec), and
// the format its first bytes name. Its descriptor closes with the record,
// or earlier with closePicture.
struct PictureFile {
  std::string name;  // the path quoted, for messages
  int fd = -1;
  PictureFormat format = PictureFormat::kJpeg;
  struct stat seen {};  // the file as checked: its inode, size and times

  PictureFile() = default;
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;
  ~PictureFile();
};

// Checks `path` without libvips and opens it into `out`; false with one
// line saying why in `error` (no program name, no newline), `out` closed.
bool checkPicture(const std::string& path, PictureFile& out, std::string& error);

// checkPicture, but "-" reads standard input and a named pipe (such as
// /dev/fd/N from a shell's <(…)) is read: each stream to its end, into
// memory, once (opening a named pipe waits for its writer). Its bytes are
// then checked and decoded as a regular file's are, with the same limits,
// and at most kPictureMaxStreamBytes of them; what its first bytes refuse
// is refused before the rest is read. Standard input as a terminal is
// refused. Messages name "-" standard input (pictureName).
bool checkPictureOrStream(const std::string& path, PictureFile& out, std::string& error);

// The most bytes read from a stream: a picture at the pixel limit, four
// bytes a pixel, uncompressed.
constexpr long long kPictureMaxStreamBytes = kPictureMaxPixels * 4;

// Whether checkPictureOrStream reads `path` as a stream: "-", or a named
// pipe there now.
bool isPictureStream(const std::string& path);

// `path` as checkPictureOrStream's messages name it: standard input for
// "-", else the path quoted.
std::string pictureName(const std::string& path);

// Closes the file's descriptor (a parent's copy, once a child has its own).
void closePicture(PictureFile& file);

// Starts libvips for this process: its temporary files go to `tempDir` (a
// directory only this process uses), its vector code is off (it would write
// files of its own), and every loader but the allowed ones is blocked. Call
// once, before any other thread starts; false with a reason in `error`.
bool pictureLoaderStart(const std::string& tempDir, std::string& error);

// pictureLoaderStart, but libvips starts only for the first picture that
// needs it (any but a PNG that libspng's chunks and the loader's own rows
// give whole), in that picture's decoding thread; a program that decodes
// only such PNGs never starts it. Its start's failure is then that
// picture's error.
bool pictureLoaderPrepare(const std::string& tempDir, std::string& error);

// Decodes a checked file (once) into `out`, after pictureLoaderStart or
// pictureLoaderPrepare;
// false with one line saying why in `error`, `out` left empty. A file that
// changed since it was checked, or while it was read (cut short, grown,
// written to), is refused with `"NAME" changed while it was read`: a
// picture decoded is always the file checked, whole. (A file replaced by
// a rename is still the one open, unchanged.)
//
// `progress`, if any, hears of the rows as they are decoded, so that a
// caller can work on them meanwhile. It is called with `out` itself, in
// one decoding thread at a time (one of libvips's own for some formats),
// before decodePicture returns: first with rows = 0 once the size is known
// and the buffer made (out.width, out.height and out.rgb.data() hold from
// then on: the buffer never moves), then with rows = r each time rows
// 0 … r − 1 are final (r increasing, below the height), and last with
// rows = out.height once the picture is whole and the file found
// unchanged; that call comes only when decodePicture returns true. A
// picture whose rows come in another order (turned or flipped by its
// orientation, or an interlaced PNG) has no calls between the first and
// the last. When decoding fails after the first call, the last call has
// rows = −1, and `out` is emptied (its buffer freed) as soon as it returns:
// whatever works on the rows must be done with them by then (the call may
// wait for that).
using PictureProgress = std::function<void(const Picture& partial, int rows)>;
bool decodePicture(const PictureFile& file, Picture& out, std::string& error,
                   const PictureProgress& progress = nullptr);

// Writes `rgb` (width × height × 3 bytes, top row first) to `fd` as a
// JPEG (quality 92, colours not subsampled) or a lossless WebP, starting
// libvips if it has not started; false with the encoder's reason in `error`.
bool encodePicture(int fd, const unsigned char* rgb, int width, int height, PictureFormat format,
                   std::string& error);

// Shuts libvips down again, if it started.
void pictureLoaderStop();

// The formats read, for messages and help: "JPEG, PNG, GIF, WebP, TIFF,
// HEIF/AVIF and PNM" (HEIF/AVIF only when this libvips reads it: before
// libvips starts, when its HEIF module is installed).
std::string pictureFormats();

#endif
