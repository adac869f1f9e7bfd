#pragma once

#include <memory>

// Leptonica's image; its header stays out of the users of this one.
struct Pix;

namespace orc {

struct GreyImage;

struct PixDeleter {
  void operator()(Pix* pix) const;
};
// One owner of a Leptonica image.
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// An 8 bpp Leptonica image of `image`'s pixels (read); nullptr when Leptonica cannot make one.
PixPtr grey_pix(const GreyImage& image);

// Leptonica and the decoders it drives print their complaints on standard error; the readers
// here turn them into outcomes instead. Done once for the whole process.
void quiet_image_libraries();

}  // namespace orc
