/*
 * Ties Leptonica images to owning pointers, builds them from packed grey pixels, and silences the
 * library's messages for the whole process.
 */
#include "image/pix_ptr.h"

#include <leptonica/allheaders.h>

#include <mutex>

#include "image/image_reading.h"

namespace orc {
namespace {

void no_output(const char*) {}

}  // namespace

void PixDeleter::operator()(Pix* pix) const { pixDestroy(&pix); }

PixPtr grey_pix(const GreyImage& image) {
  PixPtr pix(pixCreate(static_cast<l_int32>(image.width), static_cast<l_int32>(image.height), 8));
  // The copy below trusts this size: a 20 x 10 image must bring exactly 200 pixels, or rows would
  // be read past the end.
  if (!pix || image.pixels.size() != std::size_t{image.width} * image.height) return nullptr;
  // Leptonica keeps a line's bytes in the order of its 32-bit words: set them one by one.
  l_uint32* data = pixGetData(pix.get());
  const l_int32 wpl = pixGetWpl(pix.get());
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // Lines are padded to whole words: width 10 takes 3 words, 12 bytes.
    l_uint32* line = data + std::size_t{y} * wpl;
    const std::uint8_t* row = image.pixels.data() + std::size_t{y} * image.width;
    for (std::uint32_t x = 0; x < image.width; ++x) SET_DATA_BYTE(line, x, row[x]);
  }
  return pix;
}

void quiet_image_libraries() {
  static std::once_flag quiet;
  std::call_once(quiet, [] {
    setMsgSeverity(L_SEVERITY_NONE);
    leptSetStderrHandler(no_output);
  });
}

}  // namespace orc
