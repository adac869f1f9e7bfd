#pragma once

#include <vector>

#include <QList>
#include <QPixmap>
#include <QRect>

class QScreen;

// What monitor `screen` shows in `area` (its own logical coordinates; a null area: all of it),
// as QScreen::grabWindow(0, ...) gives it: device pixels, with the monitor's pixel ratio. On
// X11 at ratio 1 the pixels come through shared memory, a few milliseconds for a full screen.
QPixmap grab_screen(QScreen* screen, QRect area = QRect());

// All of each monitor in `screens`, in their order: for an overlay's snapshots. On X11 at ratio 1
// the monitors come in one request and stay in the shared memory the server wrote them to,
// which stays theirs until the last copy of the pictures goes.
std::vector<QPixmap> grab_screens(const QList<QScreen*>& screens);
