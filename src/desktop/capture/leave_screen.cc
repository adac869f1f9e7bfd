#include "capture/leave_screen.h"

#include <algorithm>
#include <utility>

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QTimer>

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

class Repaint : public QObject {
 public:
  Repaint(QObject* owner, QScreen* screen, QRect area, QImage window_itself, AreaGrab grab,
          std::function<void()> then)
      : QObject(owner),
        screen_(screen),
        area_(area),
        window_itself_(std::move(window_itself)),
        grab_(std::move(grab)),
        then_(std::move(then)) {
    since_.start();
    auto* step = new QTimer(this);
    connect(step, &QTimer::timeout, this, [this] { check(); });
    step->start(kStepMs);
    check();  // requests go in order: this grab already sees the area without the window
  }

 private:
  void check() {
    QImage now =
        screen_ != nullptr ? grab_(screen_, area_).convertToFormat(QImage::Format_RGB32) : QImage();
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
  AreaGrab grab_;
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

void wait_for_repaint(QObject* owner, QScreen* screen, QRect area, QImage window_itself,
                      AreaGrab grab, std::function<void()> then) {
  new Repaint(owner, screen, area, std::move(window_itself), std::move(grab), std::move(then));
}
