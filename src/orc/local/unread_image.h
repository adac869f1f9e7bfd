#pragma once

#include "image/image_reading.h"
#include "orc/recognition.h"

namespace orc {

// The failed recognition of an image that read_grey_image did not read, for either local engine.
Recognition unread_image(const GreyImage& image);

}  // namespace orc
