#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orc {

// Grey of one colour, weighted as Leptonica's conversion of colour images weighs it, so that a
// picture reads the same whichever decoder made it.
inline std::uint8_t luminance(unsigned red, unsigned green, unsigned blue) {
  return static_cast<std::uint8_t>((30 * red + 50 * green + 20 * blue + 50) / 100);
}

// Makes room for `size` bytes of grey; false when there is no memory for them, which the
// readers report as an image they could not read rather than let an exception out.
bool make_grey(std::vector<std::uint8_t>& grey, std::size_t size);

// Writes `width` pixels of 8-bit samples, `channels` to a pixel (1: grey, 3: red, green, blue),
// into one row of grey.
void put_grey_row(const std::uint8_t* samples, int channels, int width, std::uint8_t* row);

}  // namespace orc
