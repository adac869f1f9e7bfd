#include "image/other_kinds.h"

namespace orc {

// The local engine's module reads PNG and JPEG only: any other kind gets the outcome of a kind
// this reader does not know ("not an image, or a format not supported").
GreyImage read_other_kind(ImageKind, const std::string&, const ImageLimits&) {
  return GreyImage::not_an_image();
}

}  // namespace orc
