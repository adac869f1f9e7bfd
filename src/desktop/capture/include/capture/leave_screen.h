#pragma once

#include <functional>

#include <QImage>
#include <QRect>

class QObject;
class QScreen;

// Whether `now`, a grab of the area a window left, still shows `window`, that window's own
// picture there: whether whoever lies beneath has yet to repaint it.
bool still_shows_window(const QImage& now, const QImage& window);

// How a platform grabs `area` (logical, in the coordinates of the desktop) of `screen`.
using AreaGrab = std::function<QImage(QScreen* screen, QRect area)>;

// Runs `then` once `area` of `screen`, which a window showing `window_itself` there has just
// left, has been repainted by whoever lies beneath, or after a limit of a few hundred
// milliseconds. Checks with `grab` on the GUI thread's timer; stops, without calling `then`, if
// `owner` goes first.
void wait_for_repaint(QObject* owner, QScreen* screen, QRect area, QImage window_itself,
                      AreaGrab grab, std::function<void()> then);
