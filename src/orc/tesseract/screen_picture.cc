#include "tesseract/screen_picture.h"

#include <leptonica/allheaders.h>

namespace orc {
namespace {

// The grey that most pixels of `grey` (8 bpp) have: text covers a small part of a capture, so
// this is its background.
int background_grey(Pix* grey) {
  l_float32 count = 0;
  l_int32 value = 255;
  NUMA* histogram = pixGetGrayHistogram(grey, 1);
  if (histogram == nullptr) return value;
  numaGetMax(histogram, &count, &value);
  numaDestroy(&histogram);
  return value;
}

}  // namespace

PixPtr prepare_screen_text(const GreyImage& image, const ScreenTextPreparation& how) {
  PixPtr grey = grey_pix(image);
  if (!grey) return nullptr;
  if (dark_background(image)) pixInvert(grey.get(), grey.get());
  const l_int32 background = background_grey(grey.get());
  // Linear interpolation keeps the anti-aliased edges that carry most of small text's shape; a
  // large image brought well down is averaged instead, which drops no thin stroke.
  const PixPtr scaled(how.scale == 1.0f  ? pixClone(grey.get())
                      : how.scale < 0.7f ? pixScaleAreaMap(grey.get(), how.scale, how.scale)
                                         : pixScaleGrayLI(grey.get(), how.scale, how.scale));
  grey.reset();
  if (!scaled) return nullptr;
  // A frame of any other grey makes an edge round the whole picture: over a mid-grey background
  // (light text on a colour, inverted) the recogniser then takes the background for ink.
  return PixPtr(pixAddBorder(scaled.get(), how.border, background));
}

}  // namespace orc
