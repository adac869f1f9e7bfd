#pragma once

#include <QPixmap>
#include <QRect>

class QScreen;

// What monitor `screen` shows in `area` (its own logical coordinates; a null area: all of it),
// as QScreen::grabWindow(0, ...) gives it: device pixels, with the monitor's pixel ratio. On
// X11 at ratio 1 the pixels come through shared memory, a few milliseconds for a full screen.
QPixmap grab_screen(QScreen* screen, QRect area = QRect());
