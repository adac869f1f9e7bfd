#include "platform/wayland/wayland_platform.h"

#include <utility>

#include <QGuiApplication>
#include <QKeySequence>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QWindow>

#include "capture/screen_grab.h"
#include "kglobalaccel_hotkey.h"
#include "platform/wayland/portal_crop.h"
#include "portal_messages.h"
#include "portal_screenshot.h"

namespace platform {
namespace {

// How long a hidden window is given to leave the compositor's next frame. Qt 5 offers no frame
// callback for a window it has hidden, so nothing tells when the compositor has dropped it; a
// few frames at 60 Hz are enough for sway, GNOME and KWin.
constexpr int kCompositorDropsWindowMs = 150;

class WaylandPlatform final : public Platform {
 public:
  explicit WaylandPlatform(const QDBusConnection& bus) : bus_(bus) {}

  QString name() const override { return QStringLiteral("wayland"); }

  QString display_name() const override {
    const QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    return display.isEmpty() ? name() : display;
  }

  // No program may grab a key on Wayland. KDE registers one for the program over D-Bus; other
  // desktops run `kesto-grab --capture` for a key of theirs.
  std::unique_ptr<GlobalHotkey> grab_hotkey(const std::string& key_name,
                                            std::function<void()> pressed) override {
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(':');
    if (!desktops.contains(QLatin1String("KDE"), Qt::CaseInsensitive)) return nullptr;
    const int key = QKeySequence::fromString(QString::fromStdString(key_name))[0];
    if (key == 0) return nullptr;
    return std::make_unique<KGlobalAccelHotkey>(bus_, key, std::move(pressed));
  }

  void take_snapshot(std::function<void(Snapshot)> done) override {
    PortalScreenshot::take(bus_, [done = std::move(done)](const PortalPicture& picture) {
      if (!picture.ok()) {
        done(Snapshot::failed(picture.message()));
        return;
      }
      // The screens as they are when the picture arrives, primary first.
      std::vector<ScreenPlace> places;
      for (QScreen* screen : screens_primary_first()) {
        places.push_back(ScreenPlace{screen->geometry(), screen->devicePixelRatio()});
      }
      std::vector<QPixmap> screens;
      for (const QImage& crop : crop_per_screen(picture.image(), places)) {
        screens.push_back(QPixmap::fromImage(crop));
      }
      done(Snapshot::of_screens(std::move(screens)));
    });
  }

  // Hidden, not minimised: a minimised Wayland window cannot be brought back by the program.
  void leave_screen(const LeavingWindow& leaving, std::function<void()> then) override {
    QWindow* window = leaving.window;
    const bool on_screen = window != nullptr && window->isVisible() && window->isExposed();
    leaving.withdraw();
    if (!on_screen) {
      then();
      return;
    }
    QTimer::singleShot(kCompositorDropsWindowMs, window, std::move(then));
  }

  bool window_manager_running() const override { return true; }

  // A hidden window has no icon or task bar entry on Wayland: left hidden, it would be lost.
  bool returns_after_cancel() const override { return true; }

 private:
  QDBusConnection bus_;
};

}  // namespace

std::unique_ptr<Platform> make_wayland_platform(const QDBusConnection& bus) {
  return std::make_unique<WaylandPlatform>(bus);
}

}  // namespace platform
