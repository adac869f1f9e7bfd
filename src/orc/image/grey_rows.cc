#include "image/grey_rows.h"

#include <leptonica/allheaders.h>

namespace orc {

void put_grey_row(const std::uint8_t* samples, int channels, int width, std::uint32_t* line) {
  // Leptonica keeps the bytes of a line in the order of its 32-bit words: set them one by one.
  if (channels == 1) {
    for (int x = 0; x < width; ++x) SET_DATA_BYTE(line, x, samples[x]);
    return;
  }
  for (int x = 0; x < width; ++x, samples += channels) {
    SET_DATA_BYTE(line, x, luminance(samples[0], samples[1], samples[2]));
  }
}

}  // namespace orc
