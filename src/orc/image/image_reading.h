#pragma once

#include <cstdint>
#include <string>

#include "image/pix_ptr.h"

namespace orc {

// What one image may cost to read. Pixels bound the work of everything after the decoding;
// the bytes bound what a decoder holds at once, which for some kinds of image is several bytes
// a pixel (a full-colour copy, a progressive JPEG's coefficients), so such images get a lower
// pixel limit.
struct ImageLimits {
  std::uint64_t max_pixels = 50'000'000;
  std::uint64_t max_decode_bytes = std::uint64_t{200} << 20;
};

// An image read as 8 bpp grey, the one form the recognition uses, or why there is none.
struct GreyImage {
  enum class Status {
    kRead,
    kEmpty,       // no bytes at all
    kNotAnImage,  // no kind of image this reader knows
    kDamaged,     // a known kind, but cut short or corrupt
    kTooLarge,    // more pixels than the limits allow it: refused before decoding
  };
  Status status = Status::kDamaged;
  PixPtr pix;               // kRead: 8 bpp grey without a colour map
  std::uint32_t width = 0;  // kRead and kTooLarge: as the image's header gives it
  std::uint32_t height = 0;
  std::uint64_t max_pixels = 0;  // kTooLarge: the most pixels this image may have

  static GreyImage read(PixPtr pix);
  static GreyImage empty() { return with(Status::kEmpty); }
  static GreyImage not_an_image() { return with(Status::kNotAnImage); }
  static GreyImage damaged() { return with(Status::kDamaged); }
  static GreyImage too_large(std::uint32_t width, std::uint32_t height, std::uint64_t max_pixels);

 private:
  static GreyImage with(Status status) {
    GreyImage image;
    image.status = status;
    return image;
  }
};

// The most pixels an image may have when its decoder holds `decode_bytes_per_pixel` for each.
std::uint64_t pixel_limit(const ImageLimits& limits, double decode_bytes_per_pixel);

// Leptonica and the decoders it drives print their complaints on standard error; the readers
// here turn them into outcomes instead. Done once for the whole process.
void quiet_image_libraries();

// Decodes PNG, JPEG, TIFF (first page), WebP, GIF (first frame), BMP, PNM or JPEG 2000 bytes to
// grey. The size is read from the header and checked against `limits` before any decoding; no
// decoder writes to standard error.
GreyImage read_grey_image(const std::string& bytes, const ImageLimits& limits = {});

}  // namespace orc
