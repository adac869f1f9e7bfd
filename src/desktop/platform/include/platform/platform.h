#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QPixmap>
#include <QString>

#include "platform/global_hotkey.h"

class QWindow;

namespace platform {

// What one snapshot of the desktop gave: a picture of every monitor, the primary's first and
// the others in Qt's order (QGuiApplication::screens()), each in device pixels with its
// monitor's pixel ratio; or why there is none, in words the main window shows.
class Snapshot {
 public:
  static Snapshot of_screens(std::vector<QPixmap> screens) {
    Snapshot taken;
    taken.screens_ = std::move(screens);
    return taken;
  }
  static Snapshot failed(QString message) {
    Snapshot none;
    none.message_ = std::move(message);
    return none;
  }

  bool ok() const { return message_.isEmpty(); }
  const std::vector<QPixmap>& screens() const { return screens_; }
  const QString& message() const { return message_; }

 private:
  Snapshot() = default;
  std::vector<QPixmap> screens_;
  QString message_;
};

// How a window goes off the screen. Its owner does the going, so that a widget's own idea of
// its state stays true; the platform decides which way and when.
struct LeavingWindow {
  QWindow* window = nullptr;       // where it is: its monitor and frame; null when never shown
  std::function<void()> withdraw;  // unmapped, no icon left (QWidget::hide)
  std::function<void()> minimise;  // iconified (QWidget::showMinimized)
};

// What the desktop front end asks of the platform it runs on: the one place that knows whether
// that is X11, Wayland or Qt's offscreen platform. One is chosen at start-up (choose_platform)
// and kept by the main window. Called on the GUI thread only; its callbacks run there too.
class Platform {
 public:
  virtual ~Platform() = default;

  // Qt's name of the platform: "xcb", "wayland", "offscreen", ...
  virtual QString name() const = 0;
  // The display this program shows on ($DISPLAY, $WAYLAND_DISPLAY): one running instance per
  // display. The platform's name when there is no such name.
  virtual QString display_name() const = 0;

  // A system-wide hotkey: `pressed` runs for every press of `key_name` ("F4"), on a thread of
  // the platform's: the caller posts to its own. Null where the platform has none; otherwise
  // its state() says whether it works.
  virtual std::unique_ptr<GlobalHotkey> grab_hotkey(const std::string& key_name,
                                                    std::function<void()> pressed) = 0;

  // Takes a picture of every monitor as it is now. `done` runs exactly once, on the GUI thread:
  // before this returns where the pictures are at hand (X11), or later, seconds later where the
  // user is asked first (the desktop portal). A caller that is gone by then must not be called:
  // it guards `done` itself (QPointer).
  virtual void take_snapshot(std::function<void(Snapshot)> done) = 0;

  // Takes `leaving` off the screen and runs `then` once the screen beneath shows what lies
  // there, so that a snapshot taken in `then` holds no trace of the window. A window that is not
  // on the screen goes at once and `then` runs before this returns.
  virtual void leave_screen(const LeavingWindow& leaving, std::function<void()> then) = 0;

  // Whether a window manager runs: without one nothing iconifies a window.
  virtual bool window_manager_running() const = 0;

  // What keeps every capture from working here, in the words the main window shows for each
  // one: the front end also says it once at start, where a terminal or a log sees it. Empty
  // where captures can work.
  virtual QString start_notice() const { return {}; }

  // Whether a window that left the screen for a capture comes back by itself when the capture
  // ends with nothing recognised (Esc, a click). Where it left as an icon the user brings it
  // back; where it left nothing to click (a hidden Wayland window), the program must.
  virtual bool returns_after_cancel() const { return false; }

  // A capture asked for from outside the windows (a command line, a shortcut the platform
  // delivers its own way): the front end says here how to start one.
  void on_capture_requested(std::function<void()> start) { capture_requested_ = std::move(start); }

 protected:
  // For the platform: starts a capture as if the user had pressed the hotkey.
  void request_capture() const {
    if (capture_requested_) capture_requested_();
  }

 private:
  std::function<void()> capture_requested_;
};

// The platform the program runs on, from Qt's platform plugin: X11 for "xcb", a plain one that
// takes Qt's snapshots and has no hotkey for any other (Qt's offscreen platform in the tests).
// The one place that asks Qt which platform this is.
std::unique_ptr<Platform> choose_platform();

}  // namespace platform
