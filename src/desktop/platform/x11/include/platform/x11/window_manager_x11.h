#pragma once

// Whether a window manager runs on $DISPLAY: some client redirects the root window's children,
// as every window manager does. Without one nothing iconifies a window: mapped "minimised", it
// simply shows. False when there is no X display.
bool window_manager_running();
