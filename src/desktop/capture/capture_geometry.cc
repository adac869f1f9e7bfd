/*
 * Maps a drag between two logical points to rectangles and finds a place for the size label beside
 * it. device_region() clips to the snapshot what device_span() scales and rounds outward. The
 * corners are ordered first, so the drag's direction does not matter, and the far edge is
 * exclusive: 10 to 40 is 30 wide.
 */
#include "capture/capture_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Products such as 10 * 1.1 land a hair above the whole number; don't round those outward.
constexpr double kSlack = 1e-6;

int floor_device(int logical, qreal ratio) {
  return static_cast<int>(std::floor(logical * ratio + kSlack));
}
int ceil_device(int logical, qreal ratio) {
  return static_cast<int>(std::ceil(logical * ratio - kSlack));
}

}  // namespace

QRect device_span(QPoint start, QPoint end, qreal device_pixel_ratio) {
  const int left = std::min(start.x(), end.x());
  const int right = std::max(start.x(), end.x());
  const int top = std::min(start.y(), end.y());
  const int bottom = std::max(start.y(), end.y());
  // A line must stop here, since rounding outward would give it width: at ratio 1.5, x = 1 would
  // span 1 to 2.
  if (left == right || top == bottom || device_pixel_ratio <= 0) return {};
  const int x0 = floor_device(left, device_pixel_ratio);
  const int y0 = floor_device(top, device_pixel_ratio);
  return QRect(x0, y0, ceil_device(right, device_pixel_ratio) - x0,
               ceil_device(bottom, device_pixel_ratio) - y0);
}

QRect device_region(QPoint start, QPoint end, qreal device_pixel_ratio, QSize snapshot_size) {
  return device_span(start, end, device_pixel_ratio) & QRect(QPoint(0, 0), snapshot_size);
}

QRect selection_rect(QPoint start, QPoint end) {
  const int left = std::min(start.x(), end.x());
  const int top = std::min(start.y(), end.y());
  return QRect(left, top, std::abs(end.x() - start.x()), std::abs(end.y() - start.y()));
}

QPoint label_position(QRect selection, QSize label, QRect screen) {
  constexpr int kGap = 3;  // clear of the border
  int y = selection.top() - kGap - label.height();
  if (y < screen.top()) y = selection.bottom() + 1 + kGap;
  // Neither side has room, so the label goes inside: with a selection filling 800 rows and a label
  // 20 high, y goes from -23 to 803 to 3.
  if (y + label.height() > screen.bottom() + 1) y = selection.top() + kGap;
  const int x =
      std::max(screen.left(), std::min(selection.left(), screen.right() + 1 - label.width()));
  // The outer max wins when the label is larger than the screen, keeping its top edge visible.
  y = std::max(screen.top(), std::min(y, screen.bottom() + 1 - label.height()));
  return QPoint(x, y);
}

QString size_label(QSize device_pixels) {
  return QStringLiteral("%1 × %2").arg(device_pixels.width()).arg(device_pixels.height());
}
