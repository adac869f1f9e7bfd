#include "image/image_reading.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "image/image_headers.h"
#include "image/jpeg_reading.h"
#include "image/png_reading.h"

namespace orc {
namespace {

void no_output(const char*) {}

GreyImage read_with_leptonica(ImageKind kind, const std::string& bytes, const ImageLimits& limits) {
  const std::optional<DecodingCost> cost = decoding_cost(kind, bytes);
  if (!cost) return GreyImage::damaged();
  const std::uint64_t limit = pixel_limit(limits, cost->bytes_per_pixel);
  if (std::uint64_t{cost->width} * cost->height > limit) {
    return GreyImage::too_large(cost->width, cost->height, limit);
  }
  PixPtr pix(pixReadMem(reinterpret_cast<const l_uint8*>(bytes.data()), bytes.size()));
  if (!pix) return GreyImage::damaged();
  PixPtr grey(pixConvertTo8(pix.get(), 0));
  if (!grey) return GreyImage::damaged();
  return GreyImage::read(std::move(grey));
}

}  // namespace

void quiet_image_libraries() {
  static std::once_flag quiet;
  std::call_once(quiet, [] {
    setMsgSeverity(L_SEVERITY_NONE);
    leptSetStderrHandler(no_output);
  });
}

GreyImage GreyImage::read(PixPtr pix) {
  GreyImage image = with(Status::kRead);
  image.width = static_cast<std::uint32_t>(pixGetWidth(pix.get()));
  image.height = static_cast<std::uint32_t>(pixGetHeight(pix.get()));
  image.pix = std::move(pix);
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
  const double by_memory =
      std::floor(double(limits.max_decode_bytes) / std::max(1.0, decode_bytes_per_pixel));
  return std::min<std::uint64_t>(limits.max_pixels, static_cast<std::uint64_t>(by_memory));
}

GreyImage read_grey_image(const std::string& bytes, const ImageLimits& limits) {
  quiet_image_libraries();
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
      return read_with_leptonica(kind, bytes, limits);
  }
}

}  // namespace orc
