#pragma once

#include <functional>

class QWidget;

// Minimises `window` and runs `then` once the screen beneath it shows what lies there. The
// window is withdrawn first and then mapped straight into the iconic state, so the window
// manager has no minimise to animate; the screen counts as ready once the area the window left
// has been repainted by whoever lies beneath. A window that is not on the screen is minimised
// and `then` runs at once.
void leave_screen(QWidget* window, std::function<void()> then);
