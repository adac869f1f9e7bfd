#pragma once

#include <memory>

#include <QString>

#include "platform/platform.h"

namespace platform {

// A platform known to Qt only: Qt's snapshots, no hotkey, a window simply minimised. `name` is
// Qt's name of it; `display_variable` the environment variable that names its display.
std::unique_ptr<Platform> make_plain_platform(QString name, const char* display_variable);

}  // namespace platform
