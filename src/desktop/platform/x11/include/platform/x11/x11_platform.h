#pragma once

#include <memory>

#include "platform/platform.h"

// The X11 platform: F4 grabbed on the root window, snapshots through shared memory, a window
// left only once whoever lies beneath has repainted, withdrawn instead of iconified where no
// window manager runs.
std::unique_ptr<platform::Platform> make_x11_platform();
