#include "capture/desktop_geometry.h"

#include <algorithm>
#include <cmath>

#include "capture/capture_geometry.h"

namespace {

bool valid(const std::vector<ScreenArea>& screens, int origin) {
  return origin >= 0 && origin < static_cast<int>(screens.size()) && screens[origin].ratio > 0;
}

// The selection's device pixels on the whole desktop, before any monitor cuts it.
QRect desktop_span(const ScreenArea& origin, QPoint start, QPoint end) {
  return device_span(start, end, origin.ratio).translated(origin.device.topLeft());
}

// Whether the selection would cover a monitor whose ratio differs from the origin's.
bool mixes_ratios(const std::vector<ScreenArea>& screens, int origin, const QRect& span) {
  return std::any_of(screens.begin(), screens.end(), [&](const ScreenArea& screen) {
    return screen.ratio != screens[origin].ratio && screen.device.intersects(span);
  });
}

}  // namespace

int screen_at(const std::vector<ScreenArea>& screens, QPoint device_point) {
  for (size_t i = 0; i < screens.size(); ++i) {
    if (screens[i].device.contains(device_point)) return static_cast<int>(i);
  }
  return -1;
}

QPoint selection_end(const std::vector<ScreenArea>& screens, int origin, QPoint start, QPoint end) {
  if (!valid(screens, origin)) return end;
  const ScreenArea& here = screens[origin];
  if (!mixes_ratios(screens, origin, desktop_span(here, start, end))) return end;
  // The monitor's logical size, its last partly covered logical pixel included.
  const int width = static_cast<int>(std::ceil(here.device.width() / here.ratio - 1e-6));
  const int height = static_cast<int>(std::ceil(here.device.height() / here.ratio - 1e-6));
  return QPoint(std::clamp(end.x(), 0, width), std::clamp(end.y(), 0, height));
}

DeviceSelection device_selection(const std::vector<ScreenArea>& screens, int origin, QPoint start,
                                 QPoint end) {
  if (!valid(screens, origin)) return {};
  const bool clamped = mixes_ratios(screens, origin, desktop_span(screens[origin], start, end));
  const QRect span =
      desktop_span(screens[origin], start, selection_end(screens, origin, start, end));

  DeviceSelection selection;
  QRect covered;
  for (size_t i = 0; i < screens.size(); ++i) {
    // A clamped selection rounded outward may still reach a pixel past its monitor's edge.
    if (clamped && static_cast<int>(i) != origin) continue;
    const QRect part = span & screens[i].device;
    if (part.isEmpty()) continue;
    covered |= part;
    selection.pieces.push_back(
        {static_cast<int>(i), part.translated(-screens[i].device.topLeft()), part.topLeft()});
  }
  for (DevicePiece& piece : selection.pieces) piece.target -= covered.topLeft();
  selection.size = covered.size();
  return selection;
}
