/*
 * Qt's plugin name decides first; only "xcb" goes on to the Wayland signs, and one of those is
 * enough for xwayland.
 */
#include "platform/platform_kind.h"

#include <algorithm>

namespace platform {

PlatformKind platform_kind(const PlatformSigns& signs) {
  if (signs.qt_platform == QLatin1String("wayland")) return PlatformKind::wayland;
  // Asked before the Wayland signs, so that offscreen stays plain even inside a Wayland session.
  if (signs.qt_platform != QLatin1String("xcb")) return PlatformKind::plain;
  // Debian's Xwayland has no extension that names it; its monitors are named XWAYLAND0, ...
  const bool xwayland_screens =
      std::any_of(signs.screen_names.begin(), signs.screen_names.end(), [](const QString& name) {
        return name.startsWith(QLatin1String("XWAYLAND"), Qt::CaseInsensitive);
      });
  if (!signs.wayland_display.isEmpty() ||
      signs.session_type.compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 ||
      xwayland_screens) {
    return PlatformKind::xwayland;
  }
  return PlatformKind::x11;
}

}  // namespace platform
