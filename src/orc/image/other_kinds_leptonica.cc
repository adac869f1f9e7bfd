/*
 * Decodes an image with Leptonica into tightly packed 8-bit grey. The header's cost is held
 * against the pixel limit first, and only then are the bytes decoded, converted and copied out row
 * by row. A header, decode or conversion that fails ends the call as damaged.
 */
#include <leptonica/allheaders.h>

#include <optional>

#include "image/image_headers.h"
#include "image/other_kinds.h"
#include "image/pix_ptr.h"

namespace orc {

GreyImage read_other_kind(ImageKind kind, const std::string& bytes, const ImageLimits& limits) {
  quiet_image_libraries();
  const std::optional<DecodingCost> cost = decoding_cost(kind, bytes);
  if (!cost) return GreyImage::damaged();
  const std::uint64_t limit = pixel_limit(limits, cost->bytes_per_pixel);
  // Widening one side makes the product 64-bit: 70000 x 70000 is 4.9 billion, which 32 bits cannot
  // hold.
  if (std::uint64_t{cost->width} * cost->height > limit) {
    return GreyImage::too_large(cost->width, cost->height, limit);
  }
  PixPtr pix(pixReadMem(reinterpret_cast<const l_uint8*>(bytes.data()), bytes.size()));
  if (!pix) return GreyImage::damaged();
  PixPtr grey(pixConvertTo8(pix.get(), 0));
  if (!grey) return GreyImage::damaged();
  // The decoded image goes before the pixel vector is allocated, so the two are never held
  // together.
  pix.reset();
  const auto width = static_cast<std::uint32_t>(pixGetWidth(grey.get()));
  const auto height = static_cast<std::uint32_t>(pixGetHeight(grey.get()));
  std::vector<std::uint8_t> pixels(std::size_t{width} * height);
  // Leptonica keeps a line's bytes in the order of its 32-bit words: read them one by one.
  const l_uint32* data = pixGetData(grey.get());
  const l_int32 wpl = pixGetWpl(grey.get());
  for (std::uint32_t y = 0; y < height; ++y) {
    const l_uint32* line = data + std::size_t{y} * wpl;
    std::uint8_t* row = pixels.data() + std::size_t{y} * width;
    for (std::uint32_t x = 0; x < width; ++x) row[x] = GET_DATA_BYTE(line, x);
  }
  return GreyImage::read(width, height, std::move(pixels));
}

}  // namespace orc
