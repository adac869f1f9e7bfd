/*
 * Opens one X connection at the first call; a failed open stays null for good.
 */
#include "x11_connection.h"

#include <X11/Xlib.h>

Display* own_x11_connection() {
  static Display* const display = XOpenDisplay(nullptr);
  return display;
}
