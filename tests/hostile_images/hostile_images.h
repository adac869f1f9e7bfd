#pragma once

#include <cstdint>
#include <string>

// Images in every kind the local engine reads, well made and otherwise, written here from a
// picture instead of stored: fixtures for the image path's tests, its benchmark and the seeds of
// its fuzz target. Qt-free; the picture comes as PNG bytes (Qt or Leptonica can draw it).
namespace hostile_images {

// The kinds and variants of image one picture can be written as.
enum class Encoding {
  kPng,            // 8-bit RGB
  kPngGrey16,      // 16-bit grey
  kPngPalette,     // colour map
  kPngAlpha,       // RGBA, opaque
  kPngInterlaced,  // Adam7, 8-bit grey
  kJpeg,           // baseline
  kJpegProgressive,
  kJpegCmyk,  // Adobe CMYK, inks inverted as Adobe's files store them
  kTiff,      // deflate
  kWebp,      // lossy
  kGif,
  kBmp,
  kPnm,
  kJpeg2000,
};

// `png` written as `encoding`.
std::string encode(const std::string& png, Encoding encoding);

// A white picture as 8-bit grey PNG.
std::string blank_png(int width, int height);
// Dark bars on light, over a gradient: every grey level, sharp edges, as 8-bit grey PNG.
std::string pattern_png(int width, int height);
// Random grey pixels (a fixed sequence per `seed`) as 8-bit grey PNG.
std::string noise_png(int width, int height, std::uint32_t seed = 1);
// All-black 1-bit PNG: a few kilobytes per hundred megapixels once deflated.
std::string zero_png(int width, int height);

// The first `bytes` bytes.
std::string cut(const std::string& image, std::size_t bytes);

// A small image of the kind whose header is rewritten to claim `width` × `height` (each within
// what the kind can state), with the data of the small one behind it.
std::string png_claiming(std::uint32_t width, std::uint32_t height);
std::string jpeg_claiming(std::uint16_t width, std::uint16_t height);
std::string gif_claiming(std::uint16_t width, std::uint16_t height);
std::string bmp_claiming(std::int32_t width, std::int32_t height);
std::string tiff_claiming(std::uint32_t width, std::uint32_t height);
std::string webp_claiming(std::uint16_t width, std::uint16_t height);
std::string pnm_claiming(std::uint32_t width, std::uint32_t height);

// A GIF of `frames` frames of `width` × `height`, each holding next to no data.
std::string gif_frames(int frames, std::uint16_t width, std::uint16_t height);

}  // namespace hostile_images
