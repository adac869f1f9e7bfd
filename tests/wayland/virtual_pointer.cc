// The tests' pointer on a wlroots desktop: a Wayland client that drives a virtual pointer
// (zwlr_virtual_pointer_v1) through a list of actions, then leaves. Coordinates are in the
// output layout, whose size the caller gives: absolute motion is a fraction of it.
//
//   kesto_wl_pointer WIDTHxHEIGHT ACTION...
//   ACTION: move X Y | press | release (the left button) | pause MS
//
// Exits 0 once the compositor has received everything, 1 on a bad argument or without the
// protocol.

#include <linux/input-event-codes.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

zwlr_virtual_pointer_manager_v1* manager = nullptr;

void global_added(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
    manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
  }
}
void global_removed(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registry_listener = {global_added, global_removed};

uint32_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

bool parse_uint(const char* text, uint32_t& value) {
  char* end = nullptr;
  const unsigned long parsed = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0') return false;
  value = static_cast<uint32_t>(parsed);
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: kesto_wl_pointer WIDTHxHEIGHT (move X Y | press | release | pause MS)...\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t width = 0, height = 0;
  if (argc < 3 || std::sscanf(argv[1], "%ux%u", &width, &height) != 2 || width == 0 ||
      height == 0) {
    return usage();
  }
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "kesto_wl_pointer: no Wayland display\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, nullptr);
  wl_display_roundtrip(display);
  if (!manager) {
    std::fprintf(stderr, "kesto_wl_pointer: the compositor offers no virtual pointer\n");
    return 1;
  }
  // No seat given: the compositor's default one.
  zwlr_virtual_pointer_v1* pointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, nullptr);

  for (int i = 2; i < argc; ++i) {
    const std::string action = argv[i];
    if (action == "move" && i + 2 < argc) {
      uint32_t x = 0, y = 0;
      if (!parse_uint(argv[i + 1], x) || !parse_uint(argv[i + 2], y)) return usage();
      i += 2;
      zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), x, y, width, height);
    } else if (action == "pause" && i + 1 < argc) {
      uint32_t ms = 0;
      if (!parse_uint(argv[++i], ms)) return usage();
      // Qt merges pointer events that arrive back to back: a pause keeps each its own.
      usleep(ms * 1000);
      continue;
    } else if (action == "press" || action == "release") {
      zwlr_virtual_pointer_v1_button(
          pointer, now_ms(), BTN_LEFT,
          action == "press" ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    } else {
      return usage();
    }
    zwlr_virtual_pointer_v1_frame(pointer);
    // One action at a time reaches the compositor, as a real device's events would.
    wl_display_roundtrip(display);
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  zwlr_virtual_pointer_manager_v1_destroy(manager);
  wl_registry_destroy(registry);
  const bool sent = wl_display_roundtrip(display) >= 0;
  wl_display_disconnect(display);
  return sent ? 0 : 1;
}
