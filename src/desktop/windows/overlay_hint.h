#pragma once

#include <QFontMetrics>
#include <QRect>

class QPainter;

// The overlay's short hint on how to select and cancel: at the top of the monitor, or at its
// bottom while the selection would touch it there.
QRect overlay_hint_rect(const QFontMetrics& metrics, const QRect& screen, const QRect& selection);
void paint_overlay_hint(QPainter& painter, const QRect& screen, const QRect& selection);
