/*
 * Allocates the grey buffer and fills it a row at a time from a decoder's 8-bit samples.
 */
#include "image/grey_rows.h"

#include <cstring>
#include <new>

namespace orc {

bool make_grey(std::vector<std::uint8_t>& grey, std::size_t size) {
  try {
    grey.resize(size);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void put_grey_row(const std::uint8_t* samples, int channels, int width, std::uint8_t* row) {
  if (channels == 1) {
    std::memcpy(row, samples, static_cast<std::size_t>(width));
    return;
  }
  // Red, green and blue of pixel x start at samples[x * channels], so channels must be at least 3
  // here.
  for (int x = 0; x < width; ++x, samples += channels) {
    row[x] = luminance(samples[0], samples[1], samples[2]);
  }
}

}  // namespace orc
