#pragma once

#include <QImage>

namespace e2e {

// A picture whose neighbouring pixels all differ: four coloured quadrants, each shaded along
// both axes, so a capture that is off by one pixel or scaled does not match.
QImage known_pattern();

// The program that shows it to the tests as another application: pattern_window.cc.

}  // namespace e2e
