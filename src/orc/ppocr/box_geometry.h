#pragma once

#include <array>
#include <vector>

namespace orc::ppocr {

struct Point {
  float x = 0;
  float y = 0;
};

// A text box: top left, top right, bottom right, bottom left, in picture coordinates (y down).
using Quad = std::array<Point, 4>;

// The upright rectangle around a box.
struct Bounds {
  float left, top, right, bottom;
  float middle() const { return (top + bottom) / 2; }
  float height() const { return bottom - top; }
};
Bounds bounds_of(const Quad& box);

// The convex hull of `points`, counter-clockwise on screen; fewer than three distinct points come
// back as they are (sorted).
std::vector<Point> convex_hull(std::vector<Point> points);

// The rectangle of least area around a convex polygon, its corners in Quad order.
Quad min_area_rect(const std::vector<Point>& hull);
// The shorter side of a rectangle.
float short_side(const Quad& box);

// `polygon` (convex) with every edge moved outward by `distance`.
std::vector<Point> offset_convex(const std::vector<Point>& polygon, float distance);
float polygon_area(const std::vector<Point>& polygon);
float polygon_perimeter(const std::vector<Point>& polygon);

}  // namespace orc::ppocr
