#include "tesseract/picture_load.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <bitset>
#include <limits>

#include "image/pix_ptr.h"

namespace orc {
namespace {

int ones(l_uint32 word) { return static_cast<int>(std::bitset<32>(word).count()); }

// Edges between horizontal and vertical neighbours of different value in a 1 bpp picture whose
// padding bits are clear.
std::uint64_t edges(Pix* binary) {
  const l_int32 height = pixGetHeight(binary);
  const l_int32 wpl = pixGetWpl(binary);
  const l_uint32* data = pixGetData(binary);
  std::uint64_t count = 0;
  for (l_int32 y = 0; y < height; ++y) {
    const l_uint32* line = data + std::ptrdiff_t{y} * wpl;
    // Pixels run from the most significant bit: each word against itself moved one pixel on,
    // with the last pixel of the word before coming in at the top.
    l_uint32 carry = 0;
    for (l_int32 i = 0; i < wpl; ++i) {
      count += ones(line[i] ^ ((line[i] >> 1) | carry));
      carry = line[i] << 31;
      if (y > 0) count += ones(line[i] ^ line[i - wpl]);
    }
  }
  return count;
}

}  // namespace

PictureLoad picture_load(Pix* prepared) {
  const PictureLoad unmeasurable{std::numeric_limits<std::size_t>::max(),
                                 std::numeric_limits<std::uint64_t>::max()};
  // One tile over the whole picture: Otsu's threshold, as the recogniser's own.
  const l_int32 width = std::max<l_int32>(16, pixGetWidth(prepared));
  const l_int32 height = std::max<l_int32>(16, pixGetHeight(prepared));
  Pix* binary = nullptr;
  if (pixOtsuAdaptiveThreshold(prepared, width, height, 0, 0, 0.0f, nullptr, &binary) != 0) {
    return unmeasurable;
  }
  PixPtr owned(binary);
  pixSetPadBits(binary, 0);
  PictureLoad load;
  l_int32 shapes = 0;
  // By edge-neighbours: counted with corners too, grain merges into a few huge shapes that
  // cost the recogniser as much as their parts.
  if (pixCountConnComp(binary, 4, &shapes) != 0) return unmeasurable;
  load.dark_shapes = static_cast<std::size_t>(shapes);
  load.outline = edges(binary);
  return load;
}

}  // namespace orc
