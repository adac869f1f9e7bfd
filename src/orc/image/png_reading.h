#pragma once

#include <string>

#include "image/image_reading.h"

namespace orc {

// PNG bytes (the signature already recognised) to grey, row by row: a non-interlaced picture
// costs its grey copy and one row. libpng's own messages are dropped, not printed.
GreyImage read_png_grey(const std::string& bytes, const ImageLimits& limits);

}  // namespace orc
