#pragma once

#include <QPoint>
#include <QSize>

namespace e2e {

// The main window's buttons, left to right.
enum class Button { kStandard, kAccurate, kAppend, kCopy, kSettings };

// Where the centre of `button` lies in a main window whose client area is `client` large: the
// window's layout (text box over a left-aligned button row) rebuilt here with the same style and
// fonts, so no pixel position is hard-coded and the real window is never touched.
QPoint button_centre(QSize client, Button button);

}  // namespace e2e
