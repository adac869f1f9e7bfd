/*
 * Places and paints the hint through one rectangle function, so code that repaints during a drag
 * can work out the same area from equal font metrics, screen and selection.
 */
#include "overlay_hint.h"

#include <QColor>
#include <QPainter>
#include <QString>

namespace {

const QString kHint = QStringLiteral("拖动鼠标框选要识别的文字　·　单击或按 Esc 取消");
const QColor kHintBackground(0, 0, 0, 190);
constexpr int kPadding = 8;
constexpr int kMargin = 24;

}  // namespace

QRect overlay_hint_rect(const QFontMetrics& metrics, const QRect& screen, const QRect& selection) {
  const QSize size = metrics.size(0, kHint) + QSize(2 * kPadding, 2 * kPadding);
  QRect hint(QPoint(screen.center().x() - size.width() / 2, screen.top() + kMargin), size);
  // Out of the way of what is being selected.
  if (!selection.isEmpty() && hint.adjusted(0, 0, 0, kMargin).intersects(selection)) {
    // Moves the box without resizing it: on a 1080-pixel-high screen starting at 0, bottom() is
    // 1079, so the hint's last row becomes 1055.
    hint.moveBottom(screen.bottom() - kMargin);
  }
  return hint;
}

void paint_overlay_hint(QPainter& painter, const QRect& screen, const QRect& selection) {
  const QRect hint = overlay_hint_rect(painter.fontMetrics(), screen, selection);
  painter.fillRect(hint, kHintBackground);
  painter.setPen(Qt::white);
  painter.drawText(hint, Qt::AlignCenter, kHint);
}
