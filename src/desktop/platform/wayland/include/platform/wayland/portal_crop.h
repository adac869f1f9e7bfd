#pragma once

#include <vector>

#include <QImage>
#include <QRect>

namespace platform {

// Where a monitor lies in the desktop's logical layout (QScreen::geometry) and its pixel ratio.
struct ScreenPlace {
  QRect geometry;
  qreal pixel_ratio = 1;
};

// Cuts the portal's picture of the whole layout into one picture per monitor, in `screens`'
// order. The portal draws the layout's bounding box at one scale (the largest monitor's), so
// each monitor's part is found by the ratio of the picture to the layout, and brought to that
// monitor's own device pixels, carrying its pixel ratio. Empty when the picture is empty.
std::vector<QImage> crop_per_screen(const QImage& whole, const std::vector<ScreenPlace>& screens);

}  // namespace platform
