#pragma once

#include <cstdint>
#include <vector>

struct Pix;

namespace orc::ppocr {

// A grey picture, one byte a pixel, row after row: what the engine's stages pass along.
struct Plane {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  std::uint8_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// The pixels of an 8 bpp Leptonica image.
Plane plane_from_pix(Pix* grey);
// `source` at `width` × `height`, each pixel sampled bilinearly at its centre.
Plane resized(const Plane& source, int width, int height);
// The grey value at (x, y), bilinear, with the edge repeated outside.
float sample(const Plane& source, float x, float y);

}  // namespace orc::ppocr
