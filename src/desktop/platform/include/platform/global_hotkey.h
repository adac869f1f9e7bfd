#pragma once

#include <functional>
#include <memory>
#include <string>

// A system-wide hotkey on X11: `callback` runs on the hotkey's own thread once for every press of
// the key, whatever window has the focus, also with Caps Lock or Num Lock on. Holding the key
// down does not repeat the activation.
class GlobalHotkey {
 public:
  GlobalHotkey(const std::string& key_name, std::function<void()> callback);
  // Stops the thread and lets go of the key.
  ~GlobalHotkey();
  GlobalHotkey(const GlobalHotkey&) = delete;
  GlobalHotkey& operator=(const GlobalHotkey&) = delete;

  // Why a hotkey is not active; the program then runs on without it.
  enum class State { kActive, kUnknownKey, kNoDisplay, kTaken, kFailed };
  State state() const;
  bool active() const { return state() == State::kActive; }

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// The X keysym of a key name: "F1" to "F35" (any case), a letter or a digit. 0 when unknown.
unsigned long keysym_for_key_name(const std::string& key_name);
