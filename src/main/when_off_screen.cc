#include "when_off_screen.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// After the unmap, windows beneath repaint and the window manager may still animate the
// minimise (openbox draws a shrinking frame for ~0.2 s). The screen counts as settled when two
// grabs this far apart are the same; a screen that keeps changing (a video) is taken as it is.
constexpr int kSettleStepMs = 40;
constexpr int kSettleLimitMs = 600;

class UnmapWatch : public QObject {
 public:
  UnmapWatch(QWindow* window, std::function<void()> then, int timeout_ms)
      : QObject(window), window_(window), then_(std::move(then)) {
    window->installEventFilter(this);
    QTimer::singleShot(timeout_ms, this, [this] { settle(); });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && !static_cast<QWindow*>(watched)->isExposed()) {
      settle();
    }
    return false;
  }

 private:
  void settle() {
    if (settling_.isValid()) return;
    settling_.start();
    step_ = new QTimer(this);
    connect(step_, &QTimer::timeout, this, [this] {
      // The monitor the window left: the animation is drawn there.
      QScreen* screen = window_->screen();
      QImage now = screen != nullptr ? screen->grabWindow(0).toImage() : QImage();
      const bool same = !last_.isNull() && now == last_;
      last_ = std::move(now);
      if (same || settling_.elapsed() >= kSettleLimitMs) finish();
    });
    step_->start(kSettleStepMs);
  }

  void finish() {
    if (!then_) return;
    if (step_ != nullptr) step_->stop();
    auto then = std::move(then_);
    then_ = nullptr;
    deleteLater();
    then();
  }

  QWindow* window_;
  std::function<void()> then_;
  QElapsedTimer settling_;
  QTimer* step_ = nullptr;
  QImage last_;
};

}  // namespace

void when_off_screen(QWidget* widget, std::function<void()> then, int timeout_ms) {
  QWindow* window = widget->windowHandle();
  // Only X11 window managers unmap a minimised window later; elsewhere there is nothing to wait
  // for.
  if (window == nullptr || !window->isExposed() ||
      QGuiApplication::platformName() != QLatin1String("xcb")) {
    then();
    return;
  }
  new UnmapWatch(window, std::move(then), timeout_ms);
}
