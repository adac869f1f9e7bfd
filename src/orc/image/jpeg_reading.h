#pragma once

#include <string>

#include "image/image_reading.h"

namespace orc {

// JPEG bytes (the start marker already recognised) to grey. A progressive JPEG holds all its
// coefficients while it is read: that counts against the limits, and so many scans that the
// reading would take long are refused as damage. The JPEG library's own messages are dropped.
GreyImage read_jpeg_grey(const std::string& bytes, const ImageLimits& limits);

}  // namespace orc
