// Xlib: no Qt header comes near this file (Xlib's macros clash with Qt's names).
#include "platform/x11/window_manager_x11.h"

#include <X11/Xlib.h>

#include "x11_connection.h"

bool window_manager_running() {
  Display* display = own_x11_connection();
  if (display == nullptr) return false;
  XWindowAttributes root;
  if (XGetWindowAttributes(display, DefaultRootWindow(display), &root) == 0) return false;
  return (root.all_event_masks & SubstructureRedirectMask) != 0;
}
