#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "image/image_kind.h"

namespace orc {

// What decoding an image of the kinds Leptonica decodes will take, from its header alone.
struct DecodingCost {
  std::uint32_t width = 0;   // of the picture that is read: a TIFF's first page, a GIF's first
  std::uint32_t height = 0;  // frame
  // Everything held at once, per pixel of that picture: the decoder's buffers, Leptonica's
  // picture at its depth and the grey copy made from it.
  double bytes_per_pixel = 0;
};

// nullopt when the header cannot be read. PNG and JPEG are not Leptonica's to read here.
std::optional<DecodingCost> decoding_cost(ImageKind kind, const std::string& bytes);

}  // namespace orc
