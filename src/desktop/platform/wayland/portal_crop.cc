/*
 * Finds one picture-to-layout ratio for each axis, then cuts, rescales and tags the monitors'
 * parts in turn, so that the result at an index belongs to the screen at that index.
 */
#include "platform/wayland/portal_crop.h"

#include <cmath>

namespace platform {

std::vector<QImage> crop_per_screen(const QImage& whole, const std::vector<ScreenPlace>& screens) {
  std::vector<QImage> crops;
  if (whole.isNull() || screens.empty()) return crops;
  QRect layout;
  for (const ScreenPlace& screen : screens) layout |= screen.geometry;
  const double x_ratio = double(whole.width()) / layout.width();
  const double y_ratio = double(whole.height()) / layout.height();
  for (const ScreenPlace& screen : screens) {
    // The layout may start at a negative x or y, but the picture counts from its own corner: with
    // a layout from x = -1920, the monitor at 0 moves to 1920.
    const QRect logical = screen.geometry.translated(-layout.topLeft());
    // Edges rounded alike, so that neighbours share their border pixel-exactly.
    const int left = int(std::lround(logical.x() * x_ratio));
    const int top = int(std::lround(logical.y() * y_ratio));
    const int right = int(std::lround((logical.x() + logical.width()) * x_ratio));
    const int bottom = int(std::lround((logical.y() + logical.height()) * y_ratio));
    QImage crop = whole.copy(QRect(left, top, right - left, bottom - top));
    const QSize device(int(std::lround(logical.width() * screen.pixel_ratio)),
                       int(std::lround(logical.height() * screen.pixel_ratio)));
    // Two monitors 1920 wide with ratios 1 and 2 may come as a picture 7680 wide, x_ratio 2: the
    // first is cut 3840 wide and scaled down to 1920, the second already fits.
    if (crop.size() != device) {
      crop = crop.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    crop.setDevicePixelRatio(screen.pixel_ratio);
    crops.push_back(std::move(crop));
  }
  return crops;
}

}  // namespace platform
