#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/global_hotkey.h"

// The hotkey on X11: `callback` runs on the hotkey's own thread once for every press of the key,
// also with Caps Lock or Num Lock on. Holding the key down does not repeat the activation.
class X11GlobalHotkey final : public GlobalHotkey {
 public:
  X11GlobalHotkey(const std::string& key_name, std::function<void()> callback);
  // Stops the thread and lets go of the key.
  ~X11GlobalHotkey() override;
  X11GlobalHotkey(const X11GlobalHotkey&) = delete;
  X11GlobalHotkey& operator=(const X11GlobalHotkey&) = delete;

  State state() const override;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// The X keysym of a key name: "F1" to "F35" (any case), a letter or a digit. 0 when unknown.
unsigned long keysym_for_key_name(const std::string& key_name);
