/*
 * Builds the Platform that fits the running session: Qt's platform name, two environment variables
 * and the screens' names are gathered, platform_kind judges them, and the matching maker is
 * called.
 */
#include <QGuiApplication>
#include <QScreen>

#include "common/private_memory.h"
#include "plain_platform.h"
#include "platform/platform.h"
#include "platform/platform_kind.h"
#include "platform/wayland/wayland_platform.h"
#include "platform/x11/x11_platform.h"
#include "xwayland_platform.h"

namespace platform {

std::unique_ptr<Platform> choose_platform() {
  // Needs a QGuiApplication already made, as the platform name and the screens come from it.
  PlatformSigns signs;
  signs.qt_platform = QGuiApplication::platformName();
  signs.wayland_display = qEnvironmentVariable("WAYLAND_DISPLAY");
  signs.session_type = qEnvironmentVariable("XDG_SESSION_TYPE");
  for (const QScreen* screen : QGuiApplication::screens()) signs.screen_names << screen->name();
  switch (platform_kind(signs)) {
    case PlatformKind::x11:
      return make_x11_platform();
    case PlatformKind::xwayland:
      return make_xwayland_platform();
    case PlatformKind::wayland:
      // Else the screenshot portal refuses the program: it cannot read its /proc/PID/root.
      common::let_portal_identify_process();
      return make_wayland_platform();
    case PlatformKind::plain:
      // Leaves the switch for the return below it.
      break;
  }
  return make_plain_platform(signs.qt_platform, "DISPLAY");
}

}  // namespace platform
