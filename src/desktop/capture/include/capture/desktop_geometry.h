#pragma once

#include <vector>

#include <QPoint>
#include <QRect>
#include <QSize>

// The geometry of a capture on a desktop of several monitors. Each monitor has its own overlay
// and snapshot; a drag begins on one of them and its points are logical, in that monitor's own
// coordinates (0,0 at its top left), as its overlay receives them, also beyond its edges.

// One monitor as the capture sees it.
struct ScreenArea {
  QRect device;       // its device pixels on the whole desktop, e.g. 1280,0 1024x768
  qreal ratio = 1.0;  // device pixels per logical pixel
};

// The monitor whose device pixels hold `device_point`; -1 when none does.
int screen_at(const std::vector<ScreenArea>& screens, QPoint device_point);

// Where the selection of a drag that began at `start` on monitor `origin` ends when the pointer
// is at `end`. A selection may cross into monitors of the same ratio; when it would cover a
// monitor of another ratio, it stays within the monitor where it began, clamped at its edges.
QPoint selection_end(const std::vector<ScreenArea>& screens, int origin, QPoint start, QPoint end);

// The device pixels of a selection, taken from each monitor's snapshot.
struct DevicePiece {
  int screen = -1;
  QRect source;   // device pixels in that monitor's snapshot
  QPoint target;  // where they go in the captured image
};
struct DeviceSelection {
  QSize size;  // of the captured image; parts on no monitor stay black
  std::vector<DevicePiece> pieces;
  bool empty() const { return pieces.empty(); }
};

// The device pixels under the selection from `start` towards `end` (as selection_end limits it),
// in any drag direction, rounded outward as on one monitor, cut to the monitors' areas. Empty
// when the selection has no area or lies on no monitor.
DeviceSelection device_selection(const std::vector<ScreenArea>& screens, int origin, QPoint start,
                                 QPoint end);
