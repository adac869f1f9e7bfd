#include <QGuiApplication>

#include "plain_platform.h"
#include "platform/platform.h"
#include "platform/x11/x11_platform.h"

namespace platform {

std::unique_ptr<Platform> choose_platform() {
  const QString name = QGuiApplication::platformName();
  if (name == QLatin1String("xcb")) return make_x11_platform();
  if (name == QLatin1String("wayland")) return make_plain_platform(name, "WAYLAND_DISPLAY");
  return make_plain_platform(name, "DISPLAY");
}

}  // namespace platform
