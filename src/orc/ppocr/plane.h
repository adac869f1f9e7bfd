#pragma once

#include <cstdint>
#include <vector>

#include "image/image_reading.h"

namespace orc::ppocr {

// A grey picture, one byte a pixel, row after row: what the engine's stages pass along.
struct Plane {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  std::uint8_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// The pixels of a grey image read (both store rows alike), taken over without a copy.
Plane plane_from_grey(GreyImage&& grey);
// `source` at `width` × `height`, each pixel sampled bilinearly at its centre.
Plane resized(const Plane& source, int width, int height);
// The grey value at (x, y), bilinear, with the edge repeated outside.
float sample(const Plane& source, float x, float y);

}  // namespace orc::ppocr
