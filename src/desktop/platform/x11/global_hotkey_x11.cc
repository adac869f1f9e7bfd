// All of the front end's Xlib code lives in this one file: Xlib's macros (None, Bool, Status,
// KeyPress...) clash with Qt and moc, so no Qt header and no Q_OBJECT come near it.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/keysym.h>

#include "platform/global_hotkey.h"

namespace {

// Xlib has one error handler per process (Qt's is in place); ours stands in only around the grab.
std::atomic<bool> grab_refused{false};

int note_grab_error(Display*, XErrorEvent* error) {
  if (error->error_code == BadAccess && error->request_code == X_GrabKey) grab_refused = true;
  return 0;
}

unsigned int num_lock_mask(Display* display) {
  const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(display);
  unsigned int mask = 0;
  if (map != nullptr && num_lock != 0) {
    for (int modifier = 0; modifier < 8; ++modifier) {
      for (int i = 0; i < map->max_keypermod; ++i) {
        if (map->modifiermap[modifier * map->max_keypermod + i] == num_lock) mask = 1u << modifier;
      }
    }
  }
  if (map != nullptr) XFreeModifiermap(map);
  return mask;
}

}  // namespace

class GlobalHotkey::Impl {
 public:
  std::function<void()> callback;
  Display* display = nullptr;
  Window root = 0;
  int keycode = 0;
  std::vector<unsigned int> modifiers;
  int wake[2] = {-1, -1};
  std::thread thread;
  GlobalHotkey::State state = GlobalHotkey::State::kUnknownKey;

  GlobalHotkey::State grab(unsigned long keysym) {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) return GlobalHotkey::State::kNoDisplay;
    keycode = XKeysymToKeycode(display, keysym);
    if (keycode == 0) return GlobalHotkey::State::kUnknownKey;
    root = DefaultRootWindow(display);
    // The grab matches the modifier state exactly: without the lock variants, F4 with Caps Lock
    // or Num Lock on would go to the focused window instead.
    const unsigned int num_lock = num_lock_mask(display);
    modifiers = {0, LockMask};
    if (num_lock != 0 && num_lock != LockMask) {
      modifiers.push_back(num_lock);
      modifiers.push_back(num_lock | LockMask);
    }

    grab_refused = false;
    XErrorHandler previous = XSetErrorHandler(note_grab_error);
    for (unsigned int modifier : modifiers) {
      XGrabKey(display, keycode, modifier, root, False, GrabModeAsync, GrabModeAsync);
    }
    XSync(display, False);  // BadAccess shows only once the server has answered
    XSetErrorHandler(previous);
    if (grab_refused) return GlobalHotkey::State::kTaken;

    // Held keys then repeat as presses without releases between, which run() ignores.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    return pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0 ? GlobalHotkey::State::kActive
                                                    : GlobalHotkey::State::kFailed;
  }

  void run() {
    bool held = false;
    for (;;) {
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == KeyPress && static_cast<int>(event.xkey.keycode) == keycode) {
          if (!held) callback();
          held = true;
        } else if (event.type == KeyRelease && static_cast<int>(event.xkey.keycode) == keycode) {
          held = false;
        }
      }
      pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
    }
  }

  void release() {
    if (display != nullptr) {
      if (keycode != 0) {
        for (unsigned int modifier : modifiers) XUngrabKey(display, keycode, modifier, root);
      }
      XCloseDisplay(display);
      display = nullptr;
    }
    for (int& fd : wake) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
  }
};

GlobalHotkey::GlobalHotkey(const std::string& key_name, std::function<void()> callback)
    : impl_(std::make_unique<Impl>()) {
  impl_->callback = std::move(callback);
  const unsigned long keysym = keysym_for_key_name(key_name);
  impl_->state = keysym == 0 ? State::kUnknownKey : impl_->grab(keysym);
  if (impl_->state != State::kActive) {
    impl_->release();
    return;
  }
  impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

GlobalHotkey::~GlobalHotkey() {
  if (impl_->thread.joinable()) {
    const char stop = 1;
    ssize_t written;
    do {
      written = write(impl_->wake[1], &stop, 1);
    } while (written < 0 && errno == EINTR);
    impl_->thread.join();
  }
  impl_->release();
}

GlobalHotkey::State GlobalHotkey::state() const { return impl_->state; }
