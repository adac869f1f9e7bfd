#pragma once

#include <string>

#include "image/image_kind.h"
#include "image/image_reading.h"

namespace orc {

// Reads an image of a kind other than PNG and JPEG (`kind` told already). Which reader this is
// is chosen where the libraries are linked, in one place (src/orc/CMakeLists.txt):
// - other_kinds_leptonica.cc, in the full library: Leptonica decodes them, after their header
//   is checked against `limits`;
// - other_kinds_refused.cc, in the local engine's own module, which the desktop program only
//   ever hands PNG: no such image is read there, so that module maps no Leptonica and none of
//   the image libraries it pulls in.
GreyImage read_other_kind(ImageKind kind, const std::string& bytes, const ImageLimits& limits);

}  // namespace orc
