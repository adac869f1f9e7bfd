#pragma once

#include <string>

namespace orc {

// The kinds of image the local engine reads, told by their first bytes.
enum class ImageKind { kUnknown, kPng, kJpeg, kTiff, kWebp, kGif, kBmp, kPnm, kJpeg2000 };

ImageKind image_kind(const std::string& bytes);

}  // namespace orc
