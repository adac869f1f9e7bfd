#pragma once

namespace orc {

// A rectangle of an image, in its pixels: left and top inside, right and bottom just outside.
struct Area {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

}  // namespace orc
