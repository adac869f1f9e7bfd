/*
 * Routes image bytes to the reader for their kind, and holds what surrounds that: the builders of
 * GreyImage results, the pixel limit derived from ImageLimits and the test for a dark picture.
 */
#include "image/image_reading.h"

#include <algorithm>
#include <cmath>

#include "image/image_kind.h"
#include "image/jpeg_reading.h"
#include "image/other_kinds.h"
#include "image/png_reading.h"

namespace orc {

GreyImage GreyImage::read(std::uint32_t width, std::uint32_t height,
                          std::vector<std::uint8_t> pixels) {
  GreyImage image = with(Status::kRead);
  image.width = width;
  image.height = height;
  image.pixels = std::move(pixels);
  return image;
}

GreyImage GreyImage::too_large(std::uint32_t width, std::uint32_t height,
                               std::uint64_t max_pixels) {
  GreyImage image = with(Status::kTooLarge);
  image.width = width;
  image.height = height;
  image.max_pixels = max_pixels;
  return image;
}

std::uint64_t pixel_limit(const ImageLimits& limits, double decode_bytes_per_pixel) {
  // By default, 200 MiB at 5 bytes a pixel allows 41,943,040 pixels; at 4 or fewer, max_pixels is
  // the lower bound. The minimum of 1.0 rules out division by zero.
  const double by_memory =
      std::floor(double(limits.max_decode_bytes) / std::max(1.0, decode_bytes_per_pixel));
  return std::min<std::uint64_t>(limits.max_pixels, static_cast<std::uint64_t>(by_memory));
}

bool dark_background(const GreyImage& image) {
  // No pixels counts as not dark; the mean would be 0 / 0.
  if (image.pixels.empty()) return false;
  std::uint64_t sum = 0;
  for (const std::uint8_t value : image.pixels) sum += value;
  return double(sum) / double(image.pixels.size()) < 128;
}

GreyImage read_grey_image(const std::string& bytes, const ImageLimits& limits) {
  // Tested before image_kind, which would call no bytes kUnknown and lose the kEmpty status.
  if (bytes.empty()) return GreyImage::empty();
  const ImageKind kind = image_kind(bytes);
  switch (kind) {
    case ImageKind::kUnknown:
      return GreyImage::not_an_image();
    case ImageKind::kPng:
      return read_png_grey(bytes, limits);
    case ImageKind::kJpeg:
      return read_jpeg_grey(bytes, limits);
    default:
      return read_other_kind(kind, bytes, limits);
  }
}

}  // namespace orc
