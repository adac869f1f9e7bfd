#include "image/image_headers.h"

#include <leptonica/allheaders.h>

#include <algorithm>

namespace orc {
namespace {

std::uint32_t little16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

std::uint32_t little32(const std::string& b, std::size_t at) {
  return little16(b, at) | little16(b, at + 2) << 16;
}

// Leptonica learns a BMP's size by decoding it whole: the header is read here instead.
std::optional<DecodingCost> bmp_cost(const std::string& b) {
  // File header (14 bytes), then the information header: Leptonica reads only those of 40
  // bytes or more, with the width, the height (negative: top row first) and the bits a pixel.
  if (b.size() < 30 || little32(b, 14) < 40) return std::nullopt;
  const auto width = static_cast<std::int32_t>(little32(b, 18));
  const auto height = static_cast<std::int32_t>(little32(b, 22));
  if (width <= 0 || height == 0 || height == INT32_MIN) return std::nullopt;
  const std::uint32_t bits = little16(b, 28);
  // Up to 8 bits a picture of that depth, else 32 bits; and the grey copy.
  return DecodingCost{static_cast<std::uint32_t>(width),
                      static_cast<std::uint32_t>(height < 0 ? -height : height),
                      bits <= 8 ? 2.0 : 5.0};
}

// Skips a chain of GIF sub-blocks starting at `at`; false when the bytes end first.
bool skip_sub_blocks(const std::string& b, std::size_t& at) {
  while (at < b.size()) {
    const std::size_t length = static_cast<unsigned char>(b[at]);
    at += 1 + length;
    if (length == 0) return true;
  }
  return false;
}

// The GIF library that Leptonica uses decodes every frame before Leptonica keeps the first,
// and Leptonica learns the size by doing so: the frames are walked here instead.
std::optional<DecodingCost> gif_cost(const std::string& b) {
  if (b.size() < 13) return std::nullopt;
  std::size_t at = 13;
  const unsigned flags = static_cast<unsigned char>(b[10]);
  if (flags & 0x80) at += 3u << ((flags & 7) + 1);  // the global colour table
  double frames_bytes = 0;
  std::optional<DecodingCost> first;
  while (at < b.size()) {
    const unsigned char block = static_cast<unsigned char>(b[at]);
    if (block == 0x3B) break;  // the trailer
    if (block == 0x21) {       // an extension: its label, then sub-blocks
      at += 2;
      if (!skip_sub_blocks(b, at)) break;
      continue;
    }
    if (block != 0x2C || at + 10 > b.size()) break;
    const std::uint32_t width = little16(b, at + 5);
    const std::uint32_t height = little16(b, at + 7);
    const unsigned frame_flags = static_cast<unsigned char>(b[at + 9]);
    at += 10;
    if (frame_flags & 0x80) at += 3u << ((frame_flags & 7) + 1);  // a local colour table
    at += 1;                                                      // the code size
    frames_bytes += double(width) * height;
    if (!first) first = DecodingCost{width, height, 0};
    if (!skip_sub_blocks(b, at)) break;
  }
  if (!first || first->width == 0 || first->height == 0) return std::nullopt;
  // Every frame's raster (a byte a pixel), then the first frame at 8 bits and its grey copy.
  first->bytes_per_pixel = 2 + frames_bytes / (double(first->width) * first->height);
  return first;
}

// Leptonica reads the header of the other kinds without decoding the picture.
std::optional<DecodingCost> leptonica_cost(ImageKind kind, const std::string& b) {
  l_int32 format = 0, width = 0, height = 0, bits = 0, samples = 0, colour_map = 0;
  if (pixReadHeaderMem(reinterpret_cast<const l_uint8*>(b.data()), b.size(), &format, &width,
                       &height, &bits, &samples, &colour_map) != 0 ||
      width <= 0 || height <= 0) {
    return std::nullopt;
  }
  // Leptonica's picture: a byte a pixel at most for one sample of up to 8 bits, two for 16
  // bits, four for colour.
  const double picture = samples == 1 ? std::max(bits, 8) / 8.0 : 4.0;
  const double raw = std::max(1, bits) * std::max(1, samples) / 8.0;
  double decoder = 0;
  switch (kind) {
    case ImageKind::kTiff:
      // A strip may span the whole picture; colour may be read through a full RGBA copy.
      decoder = raw + (samples == 1 ? 0 : 4);
      break;
    case ImageKind::kWebp:
      decoder = 4;  // a lossless picture is decoded into a full ARGB copy first
      break;
    case ImageKind::kJpeg2000:
      decoder = 4.0 * std::max(1, samples);  // a 32-bit plane for every component
      break;
    default:  // PNM: read straight into the picture
      break;
  }
  return DecodingCost{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                      picture + decoder + 1};
}

}  // namespace

std::optional<DecodingCost> decoding_cost(ImageKind kind, const std::string& bytes) {
  switch (kind) {
    case ImageKind::kBmp:
      return bmp_cost(bytes);
    case ImageKind::kGif:
      return gif_cost(bytes);
    case ImageKind::kTiff:
    case ImageKind::kWebp:
    case ImageKind::kPnm:
    case ImageKind::kJpeg2000:
      return leptonica_cost(kind, bytes);
    case ImageKind::kPng:
    case ImageKind::kJpeg:
    case ImageKind::kUnknown:
      break;
  }
  return std::nullopt;
}

}  // namespace orc
