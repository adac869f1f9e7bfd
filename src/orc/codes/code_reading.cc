#include "codes/code_reading.h"

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <exception>

#include "codes/code_text.h"
#include "local/screen_text.h"

namespace orc {
namespace {

// The kinds of code people meet on screens; the others (Codabar, ITF, DataBar, MaxiCode, Code
// 93) would only add chances of reading a pattern of text as a code.
ZXing::BarcodeFormats screen_formats() {
  using F = ZXing::BarcodeFormat;
  return F::QRCode | F::MicroQRCode | F::DataMatrix | F::Aztec | F::PDF417 | F::EAN8 | F::EAN13 |
         F::UPCA | F::UPCE | F::Code128 | F::Code39;
}

Area bounds(const ZXing::Position& position) {
  Area area{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (const auto& point : position) {
    area.left = std::min(area.left, point.x);
    area.top = std::min(area.top, point.y);
    area.right = std::max(area.right, point.x + 1);
    area.bottom = std::max(area.bottom, point.y + 1);
  }
  return area;
}

std::string shown_content(const ZXing::Result& result) {
  if (result.contentType() == ZXing::ContentType::Binary) {
    const ZXing::ByteArray& bytes = result.bytes();
    return shown_code_bytes(std::string(bytes.begin(), bytes.end()));
  }
  return shown_code_text(result.text());
}

std::vector<Code> codes_in(const ZXing::ImageView& view) {
  ZXing::DecodeHints hints;
  hints.setFormats(screen_formats());
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  hints.setTryDownscale(true);
  std::vector<Code> codes;
  for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
    if (!result.isValid()) continue;
    codes.push_back(
        {ZXing::ToString(result.format()), shown_content(result), bounds(result.position())});
  }
  return codes;
}

}  // namespace

std::vector<Code> read_codes(const std::string& image_bytes, const ImageLimits& limits) {
  std::vector<Code> codes;
  try {
    GreyImage image = read_grey_image(image_bytes, limits);
    if (image.status != GreyImage::Status::kRead) return codes;
    const int width = static_cast<int>(image.width);
    const int height = static_cast<int>(image.height);
    // A dark theme may draw a code light on dark, which the reader does not look for: a dark
    // picture without a code is read again inverted. Not at first: a code shown as an image on a
    // dark page is still dark on its own white ground.
    const bool dark = dark_background(image);
    std::vector<std::uint8_t> grey = std::move(image.pixels);

    const ZXing::ImageView view(grey.data(), width, height, ZXing::ImageFormat::Lum);
    codes = codes_in(view);
    if (codes.empty() && dark) {
      for (std::uint8_t& value : grey) value = 255 - value;
      codes = codes_in(view);
    }
    sort_in_reading_order(codes);
  } catch (const std::exception&) {
    // Codes are an addition to the text: a failure to read them leaves just the text.
    codes.clear();
  }
  return codes;
}

}  // namespace orc
