#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
  // kRead: width × height bytes of grey (0 black), row after row. A plain container rather
  // than an image library's, so that the readers of PNG and JPEG need no such library.
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;  // kRead and kTooLarge: as the image's header gives it
  std::uint32_t height = 0;
  std::uint64_t max_pixels = 0;  // kTooLarge: the most pixels this image may have

  static GreyImage read(std::uint32_t width, std::uint32_t height,
                        std::vector<std::uint8_t> pixels);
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

// Whether most of `image` (read) is darker than mid-grey: light text on a dark theme. Text
// covers a small part of a capture, so the mean is close to the background's grey.
bool dark_background(const GreyImage& image);

// Decodes PNG and JPEG bytes to grey, and the other kinds the build links a reader for
// (image/other_kinds.h): TIFF (first page), WebP, GIF (first frame), BMP, PNM or JPEG 2000. The
// size is read from the header and checked against `limits` before any decoding; no decoder
// writes to standard error.
GreyImage read_grey_image(const std::string& bytes, const ImageLimits& limits = {});

}  // namespace orc
