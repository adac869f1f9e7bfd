#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/platform.h"

// A platform the tests drive: a snapshot comes when the test answers it, as from a portal that
// asks the user first; leaving the screen minimises at once, or hides as on Wayland when `hides`;
// no hotkey.
class FakePlatform : public platform::Platform {
 public:
  QString name() const override { return QStringLiteral("fake"); }
  QString display_name() const override { return QStringLiteral("fake"); }
  std::unique_ptr<GlobalHotkey> grab_hotkey(const std::string&, std::function<void()>) override {
    return nullptr;
  }
  void take_snapshot(std::function<void(platform::Snapshot)> done) override {
    asked.push_back(std::move(done));
  }
  void leave_screen(const platform::LeavingWindow& leaving, std::function<void()> then) override {
    hides ? leaving.withdraw() : leaving.minimise();
    then();
  }
  bool window_manager_running() const override { return true; }
  bool returns_after_cancel() const override { return hides; }

  // Answers the oldest snapshot still asked for.
  void answer(platform::Snapshot snapshot) {
    auto done = std::move(asked.front());
    asked.pop_front();
    done(std::move(snapshot));
  }
  // As a command line or a portal's shortcut would.
  void capture_from_outside() const { request_capture(); }

  std::deque<std::function<void(platform::Snapshot)>> asked;
  bool hides = false;
};
