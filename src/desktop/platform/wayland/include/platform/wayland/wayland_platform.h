#pragma once

#include <memory>

#include <QDBusConnection>

#include "platform/platform.h"

namespace platform {

// Qt's own Wayland platform: the screenshot portal on `bus` for the snapshot; on KDE
// ($XDG_CURRENT_DESKTOP) the hotkey registered with kglobalaccel on `bus`, elsewhere none (the
// desktop binds a key to `kesto-grab --capture` instead); and a window hidden to leave.
std::unique_ptr<Platform> make_wayland_platform(
    const QDBusConnection& bus = QDBusConnection::sessionBus());

}  // namespace platform
