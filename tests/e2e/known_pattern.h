#pragma once

#include <QImage>
#include <QPoint>

namespace e2e {

// A picture whose neighbouring pixels all differ: four coloured quadrants, each shaded along
// both axes, so a capture that is off by one pixel or scaled does not match.
QImage known_pattern();

// The other application of the tests: shows `picture()` (made once the application exists, so
// it may draw text) in a window of its own at `at`, and once it is painted prints its X window
// id on stdout. Runs until killed.
int run_pattern_window(int argc, char** argv, QPoint at, QImage (*picture)() = known_pattern);

}  // namespace e2e
