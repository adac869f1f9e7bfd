#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The device pixels that the logical selection between `start` and `end` covers at
// `device_pixel_ratio`, in any drag direction, rounded outward so no partly covered pixel is
// lost; not clamped to any screen. Empty when the selection has no area (a line).
QRect device_span(QPoint start, QPoint end, qreal device_pixel_ratio);

// The device pixels of a snapshot (`snapshot_size` device pixels at `device_pixel_ratio`) that
// the logical selection between `start` and `end` covers, in any drag direction: rounded outward
// so no partly covered pixel is lost, and clamped to the snapshot. Empty when the selection has
// no area (a line) or lies wholly off the snapshot.
QRect device_region(QPoint start, QPoint end, qreal device_pixel_ratio, QSize snapshot_size);
