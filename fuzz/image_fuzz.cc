// The local engine's image path on any bytes: the kind told from the first bytes, the header
// checked against the limits, the picture decoded to grey, prepared for the recogniser at a
// smaller and a larger scale, and the recogniser's load measured. Nothing may crash, leak, or
// decode more pixels than the limits allow.
#include <cstddef>
#include <cstdint>
#include <string>

#include "image/image_reading.h"
#include "tesseract/picture_load.h"
#include "tesseract/screen_picture.h"

namespace {

void check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Small limits keep each run short: a header of a few bytes can claim gigapixels.
  const orc::ImageLimits limits{250'000, std::uint64_t{8} << 20};
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  orc::GreyImage image = orc::read_grey_image(bytes, limits);
  using Status = orc::GreyImage::Status;
  if (image.status == Status::kTooLarge) {
    check(image.max_pixels <= limits.max_pixels);
    check(std::uint64_t{image.width} * image.height > image.max_pixels);
  }
  if (image.status != Status::kRead) {
    check(image.pixels.empty());
    return 0;
  }
  check(image.pixels.size() == std::uint64_t{image.width} * image.height);
  check(std::uint64_t{image.width} * image.height <= limits.max_pixels);
  for (const float scale : {0.5f, 2.5f}) {
    const orc::PixPtr prepared =
        orc::prepare_screen_text(image, orc::ScreenTextPreparation{scale, 12});
    if (prepared) (void)orc::picture_load(prepared.get());
  }
  return 0;
}
