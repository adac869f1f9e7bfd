// The image path on hostile input: every kind of image the local engine reads, well made, cut
// short, corrupt, claiming sizes it does not have. The images are written here
// (hostile_images), not stored.
#include "image/image_reading.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "hostile_images.h"
#include "image/image_kind.h"
#include "image/pix_ptr.h"

namespace orc {
namespace {

using hostile_images::Encoding;
using Status = GreyImage::Status;

// Leptonica's own reading of a lossless picture, as grey.
PixPtr reference(const std::string& png) {
  PixPtr pix(pixReadMem(reinterpret_cast<const l_uint8*>(png.data()), png.size()));
  return PixPtr(pixConvertTo8(pix.get(), 0));
}

// Mean difference of a grey picture read and Leptonica's of the same size, per pixel.
double mean_difference(const GreyImage& a, Pix* b) {
  double sum = 0;
  const int width = static_cast<int>(a.width), height = static_cast<int>(a.height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      l_uint32 vb = 0;
      pixGetPixel(b, x, y, &vb);
      sum += std::abs(int(a.pixels[std::size_t(y) * width + x]) - int(vb));
    }
  }
  return sum / (double(width) * height);
}

// Every kind and variant reads as the same grey picture: exactly where the kind keeps every
// pixel, nearly where it compresses with loss.
TEST(ReadGreyImage, EveryKindReadsAsTheSamePicture) {
  const std::string png = hostile_images::pattern_png(61, 37);
  const PixPtr expected = reference(png);
  const struct {
    Encoding encoding;
    const char* name;
    double tolerance;
  } cases[] = {
      {Encoding::kPng, "png", 0},
      {Encoding::kPngGrey16, "16-bit png", 0},
      {Encoding::kPngPalette, "palette png", 0},
      {Encoding::kPngAlpha, "rgba png", 0},
      {Encoding::kPngInterlaced, "interlaced png", 0},
      {Encoding::kJpeg, "jpeg", 4},
      {Encoding::kJpegProgressive, "progressive jpeg", 4},
      {Encoding::kJpegCmyk, "cmyk jpeg", 4},
      {Encoding::kTiff, "tiff", 0},
      {Encoding::kWebp, "webp", 6},
      {Encoding::kGif, "gif", 0},
      {Encoding::kBmp, "bmp", 0},
      {Encoding::kPnm, "pnm", 0},
      {Encoding::kJpeg2000, "jpeg 2000", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GreyImage image = read_grey_image(hostile_images::encode(png, c.encoding));
    ASSERT_EQ(image.status, Status::kRead);
    ASSERT_EQ(image.width, 61u);
    ASSERT_EQ(image.height, 37u);
    ASSERT_EQ(image.pixels.size(), 61u * 37u);
    EXPECT_LE(mean_difference(image, expected.get()), c.tolerance);
    // The Tesseract engine's copy holds the same rows.
    const PixPtr pix = grey_pix(image);
    ASSERT_TRUE(pix);
    EXPECT_EQ(mean_difference(image, pix.get()), 0);
  }
}

// The kinds are told apart without Leptonica, as Leptonica tells them: an image it reads is not
// refused as no image, nor the other way round.
TEST(ImageKind, AgreesWithLeptonica) {
  const std::string png = hostile_images::pattern_png(8, 8);
  std::vector<std::pair<std::string, std::string>> heads;
  for (const auto& [encoding, name] : {std::pair{Encoding::kPng, "png"},
                                       {Encoding::kJpeg, "jpeg"},
                                       {Encoding::kTiff, "tiff"},
                                       {Encoding::kWebp, "webp"},
                                       {Encoding::kGif, "gif"},
                                       {Encoding::kBmp, "bmp"},
                                       {Encoding::kPnm, "pnm"},
                                       {Encoding::kJpeg2000, "jpeg 2000"}}) {
    heads.emplace_back(name, hostile_images::encode(png, encoding));
  }
  for (const char* head :
       {"text", "%PDF-1.4", "%!PS-Adobe", "P8", "P0", "GIF88a", "RIFF\0\0\0\0WAVE", "\x89PNG"}) {
    heads.emplace_back(head, head);
  }
  heads.emplace_back("jpeg 2000 codestream", std::string("\xff\x4f\xff\x51\0\0\0\0", 8));
  const auto leptonica_kind = [](const std::string& bytes) {
    l_uint8 head[16] = {};
    std::copy_n(bytes.begin(), std::min(bytes.size(), sizeof head), head);
    l_int32 format = IFF_UNKNOWN;
    if (findFileFormatBuffer(head, &format) != 0) return ImageKind::kUnknown;
    switch (format) {
      case IFF_PNG:
        return ImageKind::kPng;
      case IFF_JFIF_JPEG:
        return ImageKind::kJpeg;
      case IFF_BMP:
        return ImageKind::kBmp;
      case IFF_GIF:
        return ImageKind::kGif;
      case IFF_PNM:
        return ImageKind::kPnm;
      case IFF_WEBP:
        return ImageKind::kWebp;
      case IFF_JP2:
        return ImageKind::kJpeg2000;
      default:
        return L_FORMAT_IS_TIFF(format) ? ImageKind::kTiff : ImageKind::kUnknown;
    }
  };
  for (const auto& [name, bytes] : heads) {
    SCOPED_TRACE(name);
    EXPECT_EQ(image_kind(bytes), leptonica_kind(bytes));
  }
}

struct Hostile {
  const char* name;
  std::function<std::string()> bytes;
  Status status;
  std::uint32_t width = 0, height = 0;  // kTooLarge: as claimed
  std::uint64_t max_pixels = 0;         // kTooLarge: the limit for that kind, default limits
};

constexpr std::uint64_t kMiB = 1 << 20;

std::string text_of(Encoding encoding) {
  return hostile_images::encode(hostile_images::pattern_png(120, 40), encoding);
}

std::string half_of(Encoding encoding) {
  const std::string whole = text_of(encoding);
  return hostile_images::cut(whole, whole.size() / 2);
}

std::string flipped(std::string bytes, std::size_t at) {
  for (std::size_t i = at; i < at + 16 && i < bytes.size(); ++i) bytes[i] ^= 0x5A;
  return bytes;
}

// The frame header's sample precision set to 12 bits, which an 8-bit decoder cannot read.
std::string twelve_bits(std::string jpeg) {
  jpeg[jpeg.find("\xff\xc0") + 4] = 12;
  return jpeg;
}

// Refused with a status of its own, and never decoded when the header says it is too large.
TEST(ReadGreyImage, HostileInputGetsItsOwnStatus) {
  using namespace hostile_images;
  const Hostile cases[] = {
      {"no bytes", [] { return std::string(); }, Status::kEmpty},
      {"text", [] { return std::string("this is no picture"); }, Status::kNotAnImage},
      {"one byte", [] { return std::string("\x89"); }, Status::kNotAnImage},
      {"pdf", [] { return std::string("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"); }, Status::kNotAnImage},
      {"png signature only", [] { return cut(blank_png(8, 8), 8); }, Status::kDamaged},
      {"png cut short", [] { return half_of(Encoding::kPng); }, Status::kDamaged},
      {"interlaced png cut short", [] { return half_of(Encoding::kPngInterlaced); },
       Status::kDamaged},
      {"png with a corrupt chunk", [] { return flipped(text_of(Encoding::kPng), 40); },
       Status::kDamaged},
      {"png of 0x0", [] { return png_claiming(0, 0); }, Status::kDamaged},
      {"jpeg cut short", [] { return half_of(Encoding::kJpeg); }, Status::kDamaged},
      {"progressive jpeg cut short", [] { return half_of(Encoding::kJpegProgressive); },
       Status::kDamaged},
      {"jpeg of 12-bit samples", [] { return twelve_bits(text_of(Encoding::kJpeg)); },
       Status::kDamaged},
      {"jpeg of 0x0", [] { return jpeg_claiming(0, 0); }, Status::kDamaged},
      {"tiff cut short", [] { return cut(text_of(Encoding::kTiff), 60); }, Status::kDamaged},
      {"webp cut short", [] { return half_of(Encoding::kWebp); }, Status::kDamaged},
      {"gif cut short", [] { return half_of(Encoding::kGif); }, Status::kDamaged},
      {"gif of 0x0", [] { return gif_claiming(0, 0); }, Status::kDamaged},
      {"bmp cut short", [] { return half_of(Encoding::kBmp); }, Status::kDamaged},
      {"bmp of 0x0", [] { return bmp_claiming(0, 0); }, Status::kDamaged},
      {"pnm cut short", [] { return half_of(Encoding::kPnm); }, Status::kDamaged},
      {"jpeg 2000 cut short", [] { return cut(text_of(Encoding::kJpeg2000), 40); },
       Status::kDamaged},
      // The size each header claims is checked against what decoding it would hold.
      {"png of 40000x40000", [] { return png_claiming(40000, 40000); }, Status::kTooLarge, 40000,
       40000, 50'000'000},
      {"jpeg of 40000x40000", [] { return jpeg_claiming(40000, 40000); }, Status::kTooLarge, 40000,
       40000, 50'000'000},
      {"gif of 40000x40000", [] { return gif_claiming(40000, 40000); }, Status::kTooLarge, 40000,
       40000, 50'000'000},
      {"bmp of 40000x40000", [] { return bmp_claiming(40000, -40000); }, Status::kTooLarge, 40000,
       40000, 200 * kMiB / 5},
      {"tiff of 40000x40000", [] { return tiff_claiming(40000, 40000); }, Status::kTooLarge, 40000,
       40000, 50'000'000},
      {"webp of 16383x16383", [] { return webp_claiming(16383, 16383); }, Status::kTooLarge, 16383,
       16383, 200 * kMiB / 9},
      {"pnm of 40000x40000", [] { return pnm_claiming(40000, 40000); }, Status::kTooLarge, 40000,
       40000, 50'000'000},
      // Real images that deflate to more than the limit: a few kilobytes each.
      {"png of 20000x20000", [] { return zero_png(20000, 20000); }, Status::kTooLarge, 20000, 20000,
       50'000'000},
      {"gif of twenty 4000x4000 frames", [] { return gif_frames(20, 4000, 4000); },
       Status::kTooLarge, 4000, 4000, 200 * kMiB / 22},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.name);
    const GreyImage image = read_grey_image(c.bytes());
    EXPECT_EQ(image.status, c.status);
    EXPECT_TRUE(image.pixels.empty());
    if (c.status == Status::kTooLarge) {
      EXPECT_EQ(image.width, c.width);
      EXPECT_EQ(image.height, c.height);
      EXPECT_EQ(image.max_pixels, c.max_pixels);
    }
  }
}

// What the decoder holds at once sets the limit: the same picture is refused as interlaced or
// progressive, where it is held whole, under a memory bound that lets it through otherwise.
TEST(ReadGreyImage, WhatTheDecoderHoldsLowersTheLimit) {
  const std::string png = hostile_images::pattern_png(200, 100);
  const ImageLimits limits{50'000'000, 20'000 * 3};  // 3 bytes a pixel for these 20000 pixels
  const struct {
    Encoding encoding;
    Status status;
  } cases[] = {
      {Encoding::kPng, Status::kRead},
      {Encoding::kPngInterlaced, Status::kRead},  // grey: one byte held, one written
      {Encoding::kJpeg, Status::kRead},
      {Encoding::kJpegProgressive, Status::kTooLarge},  // three planes of coefficients
      {Encoding::kTiff, Status::kTooLarge},             // colour: Leptonica's picture and more
      {Encoding::kPnm, Status::kTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.encoding));
    EXPECT_EQ(read_grey_image(hostile_images::encode(png, c.encoding), limits).status, c.status);
  }
}

}  // namespace
}  // namespace orc
