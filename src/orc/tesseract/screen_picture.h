#pragma once

#include "image/image_reading.h"
#include "image/pix_ptr.h"

namespace orc {

// How a screen capture is turned into the kind of page the recogniser reads best.
struct ScreenTextPreparation {
  float scale = 3.0f;  // UI text is 11-16 px high; the recogniser wants print-size lines
  int border = 12;     // background added around, in scaled pixels: text touching the edge is lost
};

// A Leptonica copy of `image` (read), dark text on a light background (light-on-dark captures
// are inverted), scaled and framed as `how` says; the frame has the grey of the background.
// nullptr when Leptonica cannot make it.
PixPtr prepare_screen_text(const GreyImage& image, const ScreenTextPreparation& how);

}  // namespace orc
