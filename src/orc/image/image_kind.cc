#include "image/image_kind.h"

#include <string_view>

namespace orc {

ImageKind image_kind(const std::string& bytes) {
  // The signatures Leptonica tells the kinds apart by, read here so that telling them needs no
  // image library.
  const std::string_view b(bytes);
  const auto starts = [&](std::string_view head, std::size_t at = 0) {
    return b.size() >= at + head.size() && b.substr(at, head.size()) == head;
  };
  if (starts("\x89PNG\r\n\x1a\n")) return ImageKind::kPng;
  if (starts("\xff\xd8")) return ImageKind::kJpeg;
  if (starts("BM")) return ImageKind::kBmp;
  if (starts("GIF87a") || starts("GIF89a")) return ImageKind::kGif;
  if (starts("II") || starts("MM")) return ImageKind::kTiff;
  if (b.size() >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7') return ImageKind::kPnm;
  if (starts("RIFF") && starts("WEBP", 8)) return ImageKind::kWebp;
  if (starts(std::string_view("\0\0\0\x0cjP  \r\n\x87\n", 12)) || starts("\xff\x4f\xff\x51")) {
    return ImageKind::kJpeg2000;
  }
  return ImageKind::kUnknown;
}

}  // namespace orc
