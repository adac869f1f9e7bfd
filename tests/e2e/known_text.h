#pragma once

#include <QImage>
#include <QStringList>

namespace e2e {

// Chinese and English lines as a desktop draws them; what a capture of known_text() must give.
QStringList known_text_lines();
QImage known_text();

}  // namespace e2e
