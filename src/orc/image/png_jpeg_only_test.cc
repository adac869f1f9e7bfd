// The image reading the local engine's module links: PNG and JPEG, and every other kind refused
// as one it does not read, before any decoder sees it.
#include <gtest/gtest.h>

#include "hostile_images.h"
#include "image/image_reading.h"

namespace orc {
namespace {

TEST(PngJpegOnly, OtherKindsAreRefusedAsNotAnImage) {
  using hostile_images::Encoding;
  using Status = GreyImage::Status;
  const std::string png = hostile_images::pattern_png(20, 10);
  const struct {
    Encoding encoding;
    const char* name;
    Status status;
  } cases[] = {
      {Encoding::kPng, "png", Status::kRead},
      {Encoding::kPngInterlaced, "interlaced png", Status::kRead},
      {Encoding::kJpeg, "jpeg", Status::kRead},
      {Encoding::kTiff, "tiff", Status::kNotAnImage},
      {Encoding::kWebp, "webp", Status::kNotAnImage},
      {Encoding::kGif, "gif", Status::kNotAnImage},
      {Encoding::kBmp, "bmp", Status::kNotAnImage},
      {Encoding::kPnm, "pnm", Status::kNotAnImage},
      {Encoding::kJpeg2000, "jpeg 2000", Status::kNotAnImage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GreyImage image = read_grey_image(hostile_images::encode(png, c.encoding));
    EXPECT_EQ(image.status, c.status);
    EXPECT_EQ(image.pixels.size(), c.status == Status::kRead ? 200u : 0u);
  }
  // The limits still hold for the kinds it reads.
  EXPECT_EQ(read_grey_image(hostile_images::png_claiming(40000, 40000)).status, Status::kTooLarge);
}

}  // namespace
}  // namespace orc
