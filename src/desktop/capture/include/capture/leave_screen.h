#pragma once

#include <functional>

class QImage;
class QWidget;

// Minimises `window` and runs `then` once the screen beneath it shows what lies there. The
// window is withdrawn first and then mapped straight into the iconic state, so the window
// manager has no minimise to animate; the screen counts as ready once the area the window left
// has been repainted by whoever lies beneath. A window that is not on the screen is minimised
// and `then` runs at once. On an X display without a window manager the window is withdrawn
// instead, since nothing would iconify it.
void leave_screen(QWidget* window, std::function<void()> then);

// Whether `now`, a grab of the area a window left, still shows `window`, that window's own
// picture there: whether whoever lies beneath has yet to repaint it.
bool still_shows_window(const QImage& now, const QImage& window);
