#pragma once

#include <vector>

#include <QList>
#include <QPixmap>
#include <QRect>

class QScreen;

// The monitors, the primary first, then the others in Qt's order: the order of an overlay's
// windows and of a snapshot's pictures.
QList<QScreen*> screens_primary_first();

// What monitor `screen` shows in `area` (its own logical coordinates; a null area: all of it),
// Qt's way (QScreen::grabWindow(0, ...)): device pixels, with the monitor's pixel ratio.
QPixmap grab_screen(QScreen* screen, QRect area = QRect());

// All of each monitor in `screens`, in their order, Qt's way.
std::vector<QPixmap> grab_screens(const QList<QScreen*>& screens);
