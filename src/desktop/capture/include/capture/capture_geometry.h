#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// The device pixels that the logical selection between `start` and `end` covers at
// `device_pixel_ratio`, in any drag direction, rounded outward so no partly covered pixel is
// lost; not clamped to any screen. Empty when the selection has no area (a line).
QRect device_span(QPoint start, QPoint end, qreal device_pixel_ratio);

// The device pixels of a snapshot (`snapshot_size` device pixels at `device_pixel_ratio`) that
// the logical selection between `start` and `end` covers, in any drag direction: rounded outward
// so no partly covered pixel is lost, and clamped to the snapshot. Empty when the selection has
// no area (a line) or lies wholly off the snapshot.
QRect device_region(QPoint start, QPoint end, qreal device_pixel_ratio, QSize snapshot_size);

// The logical pixels between `start` and `end`, in any drag direction: what the overlay shows
// undimmed. Empty for a line or before any drag.
QRect selection_rect(QPoint start, QPoint end);

// Where the size label of `label` size goes on `screen`: just above the selection's top left
// corner, else just below the selection, else inside it; always wholly on the screen.
QPoint label_position(QRect selection, QSize label, QRect screen);

// The label's text: the device pixels that the capture will hold, e.g. "320 × 200".
QString size_label(QSize device_pixels);
