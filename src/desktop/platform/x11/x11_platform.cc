#include "platform/x11/x11_platform.h"

#include <memory>
#include <utility>

#include <QImage>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "capture/leave_screen.h"
#include "capture/screen_grab.h"
#include "platform/x11/root_grab_x11.h"
#include "platform/x11/window_manager_x11.h"
#include "platform/x11/x11_global_hotkey.h"
#include "platform/x11/x11_screen_grab.h"

namespace {

// How long the shared memory of the last grab is kept for the next F4 once grabs stop.
constexpr int kSpareSegmentKeptMs = 60'000;

// `area` in the coordinates of the desktop, on `screen`.
QImage grab_area(QScreen* screen, QRect area) {
  if (screen == nullptr) return {};
  area.translate(-screen->geometry().topLeft());
  return grab_screen_x11(screen, area).toImage().convertToFormat(QImage::Format_RGB32);
}

class X11Platform final : public platform::Platform {
 public:
  QString name() const override { return QStringLiteral("xcb"); }

  // ":0" and ":0.0" are told apart by the caller.
  QString display_name() const override {
    const QString display = qEnvironmentVariable("DISPLAY");
    return display.isEmpty() ? name() : display;
  }

  std::unique_ptr<GlobalHotkey> grab_hotkey(const std::string& key_name,
                                            std::function<void()> pressed) override {
    return std::make_unique<X11GlobalHotkey>(key_name, std::move(pressed));
  }

  void take_snapshot(std::function<void(platform::Snapshot)> done) override {
    done(platform::Snapshot::of_screens(grab_screens_x11(screens_primary_first())));
    keep_spare_segment_a_while();
  }

  // The window is withdrawn first and then mapped straight into the iconic state, so the window
  // manager has no minimise to animate; the screen counts as ready once the area the window left
  // has been repainted by whoever lies beneath. Without a window manager a window mapped
  // minimised simply shows, over the screen the overlay is about to take: there the window is
  // only withdrawn, until a result brings it back.
  void leave_screen(const platform::LeavingWindow& leaving, std::function<void()> then) override {
    QWindow* window = leaving.window;
    const bool on_screen = window != nullptr && window->isVisible() &&
                           !(window->windowStates() & Qt::WindowMinimized) && window->isExposed();
    const bool iconify = window_manager_running();
    const auto go = [&leaving, iconify] { iconify ? leaving.minimise() : leaving.withdraw(); };
    if (!on_screen) {
      go();
      then();
      return;
    }
    // The monitor the window is on, which need not be the primary.
    QScreen* screen = window->screen();
    const QRect area =
        screen != nullptr ? window->frameGeometry().intersected(screen->geometry()) : QRect();
    QImage window_itself = grab_area(screen, area);
    keep_spare_segment_a_while();
    leaving.withdraw();
    go();
    if (area.isEmpty()) {
      then();
      return;
    }
    wait_for_repaint(window, screen, area, std::move(window_itself), grab_area, std::move(then));
  }

  bool window_manager_running() const override { return ::window_manager_running(); }

 private:
  // A program left idle does not keep a screen's worth of shared memory; one whose overlay is
  // still open keeps it until it closes.
  void keep_spare_segment_a_while() {
    if (!spare_timer_) {
      spare_timer_ = std::make_unique<QTimer>();
      spare_timer_->setSingleShot(true);
      spare_timer_->setInterval(kSpareSegmentKeptMs);
      QObject::connect(spare_timer_.get(), &QTimer::timeout, [this] {
        if (!let_go_of_spare_segments()) spare_timer_->start();
      });
    }
    spare_timer_->start();
  }

  std::unique_ptr<QTimer> spare_timer_;
};

}  // namespace

std::unique_ptr<platform::Platform> make_x11_platform() { return std::make_unique<X11Platform>(); }
