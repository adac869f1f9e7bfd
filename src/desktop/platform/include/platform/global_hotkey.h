#pragma once

// A system-wide hotkey, grabbed by the platform (Platform::grab_hotkey): it calls back for every
// press of its key, whatever window has the focus. Letting go of it (destruction) stops its
// calls before it returns.
class GlobalHotkey {
 public:
  virtual ~GlobalHotkey() = default;

  // Why a hotkey is not active; the program then runs on without it.
  enum class State { kActive, kUnknownKey, kNoDisplay, kTaken, kFailed };
  virtual State state() const = 0;
  bool active() const { return state() == State::kActive; }
};
