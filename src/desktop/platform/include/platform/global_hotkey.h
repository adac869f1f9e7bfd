#pragma once

#include <functional>
#include <string>
#include <utility>

// A system-wide hotkey, grabbed by the platform (Platform::grab_hotkey): it calls back for every
// press of its key, whatever window has the focus. Letting go of it (destruction) stops its
// calls before it returns.
class GlobalHotkey {
 public:
  virtual ~GlobalHotkey() = default;

  // Why a hotkey is not active; the program then runs on without it. kPending: a desktop service
  // asked over D-Bus has not answered yet; on_state_changed says when it has.
  enum class State { kPending, kActive, kUnknownKey, kNoDisplay, kTaken, kFailed };
  virtual State state() const = 0;
  bool active() const { return state() == State::kActive; }

  // Who holds the key when it is taken, where the desktop says ("kwin: Show Desktop"); empty
  // otherwise.
  virtual std::string taken_by() const { return std::string(); }

  // `changed` runs on the GUI thread whenever state() changes after grab_hotkey returned.
  void on_state_changed(std::function<void()> changed) { state_changed_ = std::move(changed); }

 protected:
  void state_changed() const {
    if (state_changed_) state_changed_();
  }

 private:
  std::function<void()> state_changed_;
};
