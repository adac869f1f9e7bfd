#pragma once

// The program's own Xlib connection to $DISPLAY, opened at first use and kept; null when there is
// none. Its requests are synchronous round trips that must not mix with Qt's event handling on
// Qt's connection. Used on the GUI thread only. No Xlib header here: its macros clash with Qt's
// names.
struct _XDisplay;
_XDisplay* own_x11_connection();
