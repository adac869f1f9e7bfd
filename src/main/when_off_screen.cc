#include "when_off_screen.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Exposed windows beneath repaint on their own after the unmap; this is their moment.
constexpr int kRepaintMs = 30;

class UnmapWatch : public QObject {
 public:
  UnmapWatch(QWindow* window, std::function<void()> then, int timeout_ms)
      : QObject(window), then_(std::move(then)) {
    window->installEventFilter(this);
    QTimer::singleShot(timeout_ms, this, [this] { finish(); });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && !static_cast<QWindow*>(watched)->isExposed()) {
      QTimer::singleShot(kRepaintMs, this, [this] { finish(); });
    }
    return false;
  }

 private:
  void finish() {
    if (!then_) return;
    auto then = std::move(then_);
    then_ = nullptr;
    deleteLater();
    then();
  }

  std::function<void()> then_;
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
