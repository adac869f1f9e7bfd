/*
 * Answers platform requests without touching an X server: a snapshot fails at once with a fixed
 * message, a hotkey request yields null, and leaving the screen only minimises. The callbacks run
 * before the method that took them returns, so a caller must be ready for them inside its own
 * call. One message serves as both the start notice and the snapshot failure, so the two cannot
 * drift apart.
 */
#include "xwayland_platform.h"

namespace platform {
namespace {

class XwaylandPlatform final : public Platform {
 public:
  QString name() const override { return QStringLiteral("xcb"); }

  // An unset and an empty DISPLAY both fall back to "xcb".
  QString display_name() const override {
    const QString display = qEnvironmentVariable("DISPLAY");
    return display.isEmpty() ? name() : display;
  }

  std::unique_ptr<GlobalHotkey> grab_hotkey(const std::string&, std::function<void()>) override {
    return nullptr;
  }

  void take_snapshot(std::function<void(Snapshot)> done) override {
    done(Snapshot::failed(xwayland_snapshot_message()));
  }

  // Nothing is grabbed afterwards, so there is nothing to wait for.
  void leave_screen(const LeavingWindow& leaving, std::function<void()> then) override {
    leaving.minimise();
    then();
  }

  bool window_manager_running() const override { return true; }

  QString start_notice() const override { return xwayland_snapshot_message(); }
};

}  // namespace

std::unique_ptr<Platform> make_xwayland_platform() { return std::make_unique<XwaylandPlatform>(); }

QString xwayland_snapshot_message() {
  return QStringLiteral(
      "当前是 Wayland 桌面，本程序经 X11（Xwayland）运行时无法截屏。请让它以 Wayland "
      "原生方式运行：安装 qtwayland5，并去掉 QT_QPA_PLATFORM=xcb 设置。");
}

}  // namespace platform
