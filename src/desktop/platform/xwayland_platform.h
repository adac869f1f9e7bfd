#pragma once

#include <memory>

#include "platform/platform.h"

namespace platform {

// Qt's xcb on a Wayland desktop: Xwayland gives X11 programs a black screen and F4 only while
// one of their own windows has the focus, so this platform neither grabs nor registers, and
// says so instead of showing a black overlay.
std::unique_ptr<Platform> make_xwayland_platform();

// The one line the main window shows for every capture there.
QString xwayland_snapshot_message();

}  // namespace platform
