#include "when_exposed.h"

#include <utility>

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Watches the window's native side, which alone hears of exposure; lives as its child.
class ExposureWatch : public QObject {
 public:
  ExposureWatch(QWindow* window, std::function<void()> then)
      : QObject(window), window_(window), then_(std::move(then)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Expose && window_->isExposed() && then_) {
      // After the window has painted what the exposure asks for.
      QTimer::singleShot(0, window_, std::move(then_));
      then_ = nullptr;
      window_->removeEventFilter(this);
      deleteLater();
    }
    return false;
  }

 private:
  QWindow* window_;
  std::function<void()> then_;
};

}  // namespace

void when_exposed(QWidget* window, std::function<void()> then) {
  QWindow* native = window->windowHandle();
  if (native == nullptr) return;
  if (native->isExposed()) {
    QTimer::singleShot(0, native, std::move(then));
    return;
  }
  new ExposureWatch(native, std::move(then));
}
