#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Which of the program's platforms serves a desktop.
enum class PlatformKind {
  x11,       // a real X server
  xwayland,  // Qt's xcb on a Wayland desktop's X server: X11 grabs see black and keys only
             // from X11 windows, so neither is used
  wayland,   // Qt's own Wayland platform
  plain,     // any other platform of Qt's (offscreen in the tests)
};

// What tells the platforms apart, as found at start-up.
struct PlatformSigns {
  QString qt_platform;       // QGuiApplication::platformName()
  QString wayland_display;   // $WAYLAND_DISPLAY
  QString session_type;      // $XDG_SESSION_TYPE
  QStringList screen_names;  // QScreen::name() of every screen
};

PlatformKind platform_kind(const PlatformSigns& signs);

}  // namespace platform
