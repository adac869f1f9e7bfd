#include "capture/leave_screen.h"

#include <algorithm>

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

#include "capture/screen_grab.h"
#include "platform/x11/window_manager_x11.h"

namespace {

// Windows beneath repaint the area the window left within a few milliseconds of the unmap, on
// a loaded machine later. The area counts as repainted when two grabs this far apart agree and
// no longer show the window itself (a window beneath that has not repainted yet still holds the
// window's own pixels).
constexpr int kStepMs = 8;
constexpr int kLimitMs = 300;
// Of the window's own changes of colour from one pixel to the next, the share a repainted area
// may happen to repeat: 1 in 20.
constexpr qint64 kKeptEdgesPerMille = 50;

// `area` in the coordinates of the desktop, on `screen`.
QImage grab(QScreen* screen, QRect area) {
  if (screen == nullptr) return {};
  area.translate(-screen->geometry().topLeft());
  return grab_screen(screen, area).toImage().convertToFormat(QImage::Format_RGB32);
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
    const bool settled =
        !last_.isNull() && now == last_ && !still_shows_window(now, window_itself_);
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

// Counting equal pixels cannot tell a window beneath that has not repainted from one that shares
// the window's colours (a white page under the white text box). The window's edges can: the
// places where its own picture changes colour to the next pixel right or below. A repainted area
// keeps hardly any of those pairs, a stale one keeps them all, also where only part of the area
// is stale.
bool still_shows_window(const QImage& now, const QImage& window) {
  if (now.isNull() || now.size() != window.size()) return false;
  const QImage a = now.convertToFormat(QImage::Format_RGB32);
  const QImage w = window.convertToFormat(QImage::Format_RGB32);
  qint64 edges = 0;
  qint64 kept = 0;
  qint64 same = 0;
  for (int y = 0; y < w.height(); ++y) {
    const auto* line = reinterpret_cast<const quint32*>(w.constScanLine(y));
    const auto* below =
        reinterpret_cast<const quint32*>(w.constScanLine(std::min(y + 1, w.height() - 1)));
    const auto* seen = reinterpret_cast<const quint32*>(a.constScanLine(y));
    const auto* seen_below =
        reinterpret_cast<const quint32*>(a.constScanLine(std::min(y + 1, w.height() - 1)));
    for (int x = 0; x < w.width(); ++x) {
      const quint32 here = line[x] & 0xffffff;
      const bool unchanged = (seen[x] & 0xffffff) == here;
      same += unchanged;
      const int right = std::min(x + 1, w.width() - 1);
      if ((line[right] & 0xffffff) != here) {
        ++edges;
        kept += unchanged && ((seen[right] ^ line[right]) & 0xffffff) == 0;
      }
      if ((below[x] & 0xffffff) != here) {
        ++edges;
        kept += unchanged && ((seen_below[x] ^ below[x]) & 0xffffff) == 0;
      }
    }
  }
  // A window of one colour has no edges: then only most of its pixels tell.
  if (edges == 0) return 2 * same > qint64(w.width()) * w.height();
  return kept * 1000 > edges * kKeptEdgesPerMille;
}

void leave_screen(QWidget* window, std::function<void()> then) {
  QWindow* handle = window->windowHandle();
  const bool on_screen =
      window->isVisible() && !window->isMinimized() && handle != nullptr && handle->isExposed();
  const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
  // Without a window manager a window mapped minimised simply shows, over the screen the
  // overlay is about to take: there the window is only withdrawn, until a result brings it back.
  const bool iconify = !x11 || window_manager_running();
  const auto go = [window, iconify] {
    if (iconify) {
      window->showMinimized();
    } else {
      window->hide();
    }
  };
  // Only on X11 do the window manager and the other clients change the screen after the fact.
  if (!on_screen || !x11) {
    go();
    then();
    return;
  }
  // The monitor the window is on, which need not be the primary.
  QScreen* screen = window->screen();
  const QRect area =
      screen != nullptr ? window->frameGeometry().intersected(screen->geometry()) : QRect();
  QImage window_itself = grab(screen, area);
  window->hide();
  go();
  if (area.isEmpty()) {
    then();
    return;
  }
  new Repaint(window, screen, area, std::move(window_itself), std::move(then));
}
