#pragma once

#include <vector>

#include <QList>
#include <QPixmap>
#include <QRect>

class QScreen;

// As grab_screen (capture/screen_grab.h), on X11: at ratio 1 the pixels come through shared
// memory, a few milliseconds for a full screen; scaled monitors take Qt's way.
QPixmap grab_screen_x11(QScreen* screen, QRect area = QRect());

// As grab_screens, on X11: at ratio 1 the monitors come in one request and stay in the shared
// memory the server wrote them to, which stays theirs until the last copy of the pictures goes.
std::vector<QPixmap> grab_screens_x11(const QList<QScreen*>& screens);
