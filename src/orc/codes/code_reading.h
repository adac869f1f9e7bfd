#pragma once

#include <string>
#include <vector>

#include "image/image_reading.h"
#include "orc/area.h"

namespace orc {

// One QR code or barcode found in an image.
struct Code {
  std::string format;  // ZXing's name of the symbology, e.g. "QRCode", "EAN-13"
  std::string text;    // the content as shown: UTF-8, controls escaped (shown_code_text)
  Area area;           // the smallest upright rectangle around the code, in image pixels
};

// The codes of the kinds people meet on screens (QR and Micro QR, Data Matrix, Aztec, PDF417,
// EAN/UPC, Code 128 and Code 39), dark on light or light on dark, in an image of any kind
// read_grey_image reads, within `limits`, in reading order. An image that cannot be read, or holds
// no code, gives none. Never throws.
std::vector<Code> read_codes(const std::string& image_bytes, const ImageLimits& limits = {});

}  // namespace orc
