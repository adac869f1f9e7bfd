#include "screen_shots_win.h"

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QScreen>

#include "capture_geometry.h"
#include "compositor.h"
#include "get_content.h"
#include "pixmap_to_png.h"
#include "recognition.h"

namespace {

constexpr qreal kVeilOpacity = 0.05;

std::string recognize_with_service(const std::string& APP_ID, const std::string& API_KEY,
                                   const std::string& SECRET_KEY,
                                   const std::optional<std::string>& img_path,
                                   const std::optional<std::string>& img_byte, bool is_precision,
                                   orc::Layout layout) {
  return orc::recognise(APP_ID, API_KEY, SECRET_KEY, img_path, img_byte, is_precision, {}, layout)
      .text;
}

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
      SECRET_KEY(SECRET_KEY),
      recognizer(recognize_with_service) {
  initUI();
  start = QPoint(0, 0);
  end = QPoint(0, 0);
  content.reset();
  setCursor(QCursor(Qt::CrossCursor));
}

void ScreenShotsWin::initUI() {
  setWindowFlags(Qt::WindowStaysOnTopHint);
  setWindowOpacity(0.05);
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
  if (!event->spontaneous() && snapshot_.isNull()) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
      composited_ = x11_compositor_running();
    }
    snapshot_ = grab_primary_screen();
  }
  QWidget::showEvent(event);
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
    end = event->pos();
    update();
  }
}

void ScreenShotsWin::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!composited_) {
    // Paint what a compositor would show: the screen, with the overlay at 5 % over it.
    painter.drawPixmap(0, 0, snapshot_);
    painter.setOpacity(kVeilOpacity);
    painter.fillRect(rect(), palette().window());
  }
  painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
  painter.setBrush(QColor(200, 0, 0));
  painter.drawRect(start.x(), start.y(), end.x() - start.x(), end.y() - start.y());
  painter.end();
}

void ScreenShotsWin::screenshots(QPoint start, QPoint end) {
  // A line-shaped selection has no pixels to recognise: it cancels like a click.
  if (start.x() == end.x() || start.y() == end.y()) {
    close();
    return;
  }
  QDesktopWidget* desktop = QApplication::desktop();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (desktop == nullptr || screen == nullptr) {
    close();
    return;
  }
  setWindowOpacity(0.0);
  // The selection comes from the picture taken before the overlay covered the screen: a grab
  // now would show the overlay itself (no compositor) or race the compositor's repaint.
  const QPixmap source = snapshot_.isNull() ? screen->grabWindow(desktop->winId()) : snapshot_;
  const QRect region = device_region(start, end, source.devicePixelRatio(), source.size());
  if (region.isEmpty()) {  // wholly off the screen
    close();
    return;
  }
  // Held once, as the recogniser takes it: the encoder's array is freed here instead of lying
  // beside its copy for the whole exchange (6 MB for a full screen).
  const std::optional<std::string> png =
      QPixmap2QByteArray()(source.copy(region).toImage()).toStdString();
  content = QString::fromStdString(recognize(png));
  content_single();
  close();
}

std::string ScreenShotsWin::recognize(const std::optional<std::string>& png) {
  // An exception must not unwind through Qt's event handling and leave a transparent overlay
  // over the screen: it is shown as a failed recognition.
  try {
    return recognizer(APP_ID.toStdString(), API_KEY.toStdString(), SECRET_KEY.toStdString(),
                      std::nullopt, png, is_precision, layout);
  } catch (...) {
    return orc::kErrorMessage;
  }
}
