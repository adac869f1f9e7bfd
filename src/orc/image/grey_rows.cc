#include "image/grey_rows.h"

#include <cstring>

namespace orc {

void put_grey_row(const std::uint8_t* samples, int channels, int width, std::uint8_t* row) {
  if (channels == 1) {
    std::memcpy(row, samples, static_cast<std::size_t>(width));
    return;
  }
  for (int x = 0; x < width; ++x, samples += channels) {
    row[x] = luminance(samples[0], samples[1], samples[2]);
  }
}

}  // namespace orc
