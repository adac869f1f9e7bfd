#include "plain_platform.h"

#include <utility>

#include "capture/screen_grab.h"

namespace platform {
namespace {

class PlainPlatform final : public Platform {
 public:
  PlainPlatform(QString name, const char* display_variable)
      : name_(std::move(name)), display_variable_(display_variable) {}

  QString name() const override { return name_; }

  QString display_name() const override {
    const QString display = qEnvironmentVariable(display_variable_);
    return display.isEmpty() ? name_ : display;
  }

  std::unique_ptr<GlobalHotkey> grab_hotkey(const std::string&, std::function<void()>) override {
    return nullptr;
  }

  void take_snapshot(std::function<void(Snapshot)> done) override {
    done(Snapshot::of_screens(grab_screens(screens_primary_first())));
  }

  // No other client changes the screen after the fact here, as far as Qt tells.
  void leave_screen(const LeavingWindow& leaving, std::function<void()> then) override {
    leaving.minimise();
    then();
  }

  // Nothing to ask: a window minimised is taken to leave the screen.
  bool window_manager_running() const override { return true; }

 private:
  QString name_;
  const char* display_variable_;
};

}  // namespace

std::unique_ptr<Platform> make_plain_platform(QString name, const char* display_variable) {
  return std::make_unique<PlainPlatform>(std::move(name), display_variable);
}

}  // namespace platform
