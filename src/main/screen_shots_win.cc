#include "screen_shots_win.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QCursor>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QRegion>
#include <QScreen>

#include "capture_geometry.h"

namespace {

// Outside the selection the screen is shown darker; the selection itself as it is.
const QColor kDim(0, 0, 0, 110);
const QColor kBorder(0, 160, 255);
const QColor kLabelBackground(0, 0, 0, 190);
constexpr int kLabelPadding = 4;

QPixmap grab_primary_screen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  return screen->grabWindow(QApplication::desktop()->winId());
}

}  // namespace

ScreenShotsWin::ScreenShotsWin(const QString& APP_ID, const QString& API_KEY,
                               const QString& SECRET_KEY, std::function<void()> content_single,
                               bool is_precision)
    : QWidget(nullptr),
      content_single(std::move(content_single)),
      is_precision(is_precision),
      APP_ID(APP_ID),
      API_KEY(API_KEY),
      SECRET_KEY(SECRET_KEY) {
  initUI();
  start = QPoint(0, 0);
  end = QPoint(0, 0);
  content.reset();
  setCursor(QCursor(Qt::CrossCursor));
}

void ScreenShotsWin::initUI() {
  setWindowFlags(Qt::WindowStaysOnTopHint);
  // Every pixel is painted from the snapshot: nothing of the window system's background shows.
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(
      this, &ScreenShotsWin::oksignal, this, [this] { screenshots(start, end); },
      Qt::DirectConnection);
}

void ScreenShotsWin::set_snapshot(const QPixmap& snapshot) {
  snapshot_ = snapshot;
  update();
}

void ScreenShotsWin::showEvent(QShowEvent* event) {
  // Show events come before the window is mapped, so the screen is still uncovered here.
  if (!event->spontaneous() && snapshot_.isNull()) snapshot_ = grab_primary_screen();
  QWidget::showEvent(event);
  activateWindow();  // for Esc
}

void ScreenShotsWin::closeEvent(QCloseEvent* event) {
  // A closed overlay keeps its text, not the pictures of the screen (8 MB each at 1080p).
  snapshot_ = QPixmap();
  event->accept();
}

void ScreenShotsWin::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) start = event->pos();
}

void ScreenShotsWin::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  end = event->pos();
  const int w = end.x() - start.x();
  const int h = end.y() - start.y();
  if (w == 0 && h == 0) {
    close();
  } else {
    emit oksignal();
  }
  update();
}

void ScreenShotsWin::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) {
    const QRect before = drawn_area();
    end = event->pos();
    update(QRegion(before).united(drawn_area()));
  }
}

void ScreenShotsWin::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();  // as a click without a drag
    return;
  }
  QWidget::keyPressEvent(event);
}

QRect ScreenShotsWin::drawn_area() const {
  const QRect selection = selection_rect(start, end);
  const QSize label = fontMetrics().size(0, size_label(QSize(99999, 99999))) +
                      QSize(2 * kLabelPadding, 2 * kLabelPadding);
  return selection.adjusted(-2, -2, 2, 2)
      .united(QRect(label_position(selection, label, rect()), label));
}

void ScreenShotsWin::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, snapshot_);
  const QRect selection = selection_rect(start, end);
  for (const QRect& part : QRegion(rect()).subtracted(QRegion(selection))) {
    painter.fillRect(part, kDim);
  }
  if (selection.isEmpty()) return;

  painter.setPen(QPen(kBorder, 1, Qt::SolidLine));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(selection.adjusted(-1, -1, 0, 0));  // just outside the selected pixels

  const qreal ratio = snapshot_.isNull() ? devicePixelRatioF() : snapshot_.devicePixelRatio();
  const QSize device = snapshot_.isNull()
                           ? selection.size() * ratio
                           : device_region(start, end, ratio, snapshot_.size()).size();
  const QString text = size_label(device);
  const QSize label =
      painter.fontMetrics().size(0, text) + QSize(2 * kLabelPadding, 2 * kLabelPadding);
  const QRect box(label_position(selection, label, rect()), label);
  painter.fillRect(box, kLabelBackground);
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, text);
}

void ScreenShotsWin::screenshots(QPoint start, QPoint end) {
  // Lines, selections wholly off the screen and a missing picture have no pixels to recognise:
  // they end like a click.
  const QRect region = device_region(start, end, snapshot_.devicePixelRatio(), snapshot_.size());
  if (region.isEmpty() || engine == nullptr) {
    close();
    return;
  }
  // The selection comes from the picture taken before the overlay covered the screen.
  QImage selected = snapshot_.copy(region).toImage();
  close();  // off the screen now, whatever the engine does
  task_ = std::make_unique<RecognitionTask>(
      engine, std::move(selected), is_precision ? orc::Quality::kAccurate : orc::Quality::kStandard,
      [this](const orc::Recognition& result) { deliver(result); });
  if (recognition_started) recognition_started();
}

void ScreenShotsWin::deliver(const orc::Recognition& result) {
  content = QString::fromStdString(result.text);
  content_single();
  close();
}
