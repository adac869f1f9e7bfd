/*
 * Wraps a decoded grey image as a plane and rescales planes: resized asks sample for one bilinear
 * value per target pixel, and sample clamps its coordinates to the picture.
 */
#include "ppocr/plane.h"

#include <algorithm>
#include <cmath>

namespace orc::ppocr {

Plane plane_from_grey(GreyImage&& grey) {
  Plane plane;
  plane.width = static_cast<int>(grey.width);
  plane.height = static_cast<int>(grey.height);
  plane.pixels = std::move(grey.pixels);
  return plane;
}

float sample(const Plane& source, float x, float y) {
  x = std::clamp(x, 0.0f, float(source.width - 1));
  y = std::clamp(y, 0.0f, float(source.height - 1));
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  // In the last column or row both neighbours are the same pixel, so nothing past the edge is
  // read.
  const int x1 = std::min(x0 + 1, source.width - 1), y1 = std::min(y0 + 1, source.height - 1);
  const float fx = x - x0, fy = y - y0;
  const float top = source.at(x0, y0) * (1 - fx) + source.at(x1, y0) * fx;
  const float bottom = source.at(x0, y1) * (1 - fx) + source.at(x1, y1) * fx;
  return top * (1 - fy) + bottom * fy;
}

Plane resized(const Plane& source, int width, int height) {
  Plane plane;
  plane.width = width;
  plane.height = height;
  plane.pixels.resize(std::size_t(width) * height);
  const float sx = float(source.width) / width, sy = float(source.height) / height;
  for (int y = 0; y < height; ++y) {
    // Pixel centres are matched: halving a height of 4 gives sy 2, so row 0 samples at 0.5,
    // between source rows 0 and 1; doubling it gives -0.25, which sample clamps to 0.
    const float fy = (y + 0.5f) * sy - 0.5f;
    for (int x = 0; x < width; ++x) {
      const float value = sample(source, (x + 0.5f) * sx - 0.5f, fy);
      plane.pixels[std::size_t(y) * width + x] = static_cast<std::uint8_t>(std::lround(value));
    }
  }
  return plane;
}

}  // namespace orc::ppocr
