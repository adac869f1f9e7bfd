#include "leave_screen.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "screen_grab.h"

namespace {

// Windows beneath repaint the area the window left within a few milliseconds of the unmap, on
// a loaded machine later. The area counts as repainted when two grabs this far apart agree and
// most of it no longer shows the window itself (stale pixels of a window beneath that has not
// repainted yet are exactly the window's own).
constexpr int kStepMs = 8;
constexpr int kLimitMs = 300;

// `area` in the coordinates of the desktop, on `screen`.
QImage grab(QScreen* screen, QRect area) {
  if (screen == nullptr) return {};
  area.translate(-screen->geometry().topLeft());
  return grab_screen(screen, area).toImage().convertToFormat(QImage::Format_RGB32);
}

bool mostly_same(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return false;
  const int words_per_line = a.bytesPerLine() / 4;
  qint64 same = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* pa = reinterpret_cast<const quint32*>(a.constScanLine(y));
    const auto* pb = reinterpret_cast<const quint32*>(b.constScanLine(y));
    for (int x = 0; x < words_per_line; ++x) same += ((pa[x] ^ pb[x]) & 0xffffff) == 0;
  }
  return 2 * same > qint64(words_per_line) * a.height();
}

class Repaint : public QObject {
 public:
  Repaint(QWidget* window, QScreen* screen, QRect area, QImage window_itself,
          std::function<void()> then)
      : QObject(window),
        screen_(screen),
        area_(area),
        window_itself_(std::move(window_itself)),
        then_(std::move(then)) {
    since_.start();
    auto* step = new QTimer(this);
    connect(step, &QTimer::timeout, this, [this] { check(); });
    step->start(kStepMs);
    check();  // requests go in order: this grab already sees the area without the window
  }

 private:
  void check() {
    QImage now = grab(screen_, area_);
    const bool settled = !last_.isNull() && now == last_ && !mostly_same(now, window_itself_);
    last_ = std::move(now);
    if (!settled && since_.elapsed() < kLimitMs) return;
    auto then = std::move(then_);
    deleteLater();
    if (then) then();
  }

  QPointer<QScreen> screen_;
  QRect area_;
  QImage window_itself_;
  QImage last_;
  QElapsedTimer since_;
  std::function<void()> then_;
};

}  // namespace

void leave_screen(QWidget* window, std::function<void()> then) {
  QWindow* handle = window->windowHandle();
  const bool on_screen =
      window->isVisible() && !window->isMinimized() && handle != nullptr && handle->isExposed();
  // Only on X11 do the window manager and the other clients change the screen after the fact.
  if (!on_screen || QGuiApplication::platformName() != QLatin1String("xcb")) {
    window->showMinimized();
    then();
    return;
  }
  // The monitor the window is on, which need not be the primary.
  QScreen* screen = window->screen();
  const QRect area =
      screen != nullptr ? window->frameGeometry().intersected(screen->geometry()) : QRect();
  QImage window_itself = grab(screen, area);
  window->hide();
  window->showMinimized();
  if (area.isEmpty()) {
    then();
    return;
  }
  new Repaint(window, screen, area, std::move(window_itself), std::move(then));
}
