/*
 * Plane geometry for text boxes, on plain values with no shared state. A cloud of points is
 * reduced to its convex hull, and the hull is then either enclosed in a tilted rectangle or grown
 * outward edge by edge. The rectangle and the growing rely on a convex outline whose points follow
 * each other around it, which is what the hull step returns. Area and perimeter close the outline
 * themselves, from the last point back to the first, so the first must not be repeated at the end.
 */
#include "ppocr/box_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orc::ppocr {

// Starts from a corner rather than from zero, so a box away from the origin is not stretched to
// reach it.
Bounds bounds_of(const Quad& box) {
  Bounds b{box[0].x, box[0].y, box[0].x, box[0].y};
  for (const Point& p : box) {
    b.left = std::min(b.left, p.x);
    b.right = std::max(b.right, p.x);
    b.top = std::min(b.top, p.y);
    b.bottom = std::max(b.bottom, p.y);
  }
  return b;
}

namespace {

// Twice the signed area of the triangle o, a, b; zero when the three lie on one line.
float cross(const Point& o, const Point& a, const Point& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The corners of a rectangle put in Quad order by their position on screen.
Quad ordered(const std::array<Point, 4>& corners) {
  Quad quad;
  const auto by = [&](auto key, bool smallest) {
    return *std::min_element(corners.begin(), corners.end(), [&](const Point& a, const Point& b) {
      return smallest ? key(a) < key(b) : key(a) > key(b);
    });
  };
  // For corners (0,0), (10,0), (10,4), (0,4) the sums x + y are 0, 10, 14, 4 and the differences y
  // - x are 0, -10, -6, 4: the sums pick top left and bottom right, the differences top right and
  // bottom left.
  quad[0] = by([](const Point& p) { return p.x + p.y; }, true);
  quad[2] = by([](const Point& p) { return p.x + p.y; }, false);
  quad[1] = by([](const Point& p) { return p.y - p.x; }, true);
  quad[3] = by([](const Point& p) { return p.y - p.x; }, false);
  return quad;
}

}  // namespace

std::vector<Point> convex_hull(std::vector<Point> points) {
  std::sort(points.begin(), points.end(),
            [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  // unique drops only adjacent equals, so it needs the sort above.
  points.erase(std::unique(points.begin(), points.end(),
                           [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }),
               points.end());
  if (points.size() < 3) return points;
  // Andrew's monotone chain.
  std::vector<Point> hull(2 * points.size());
  std::size_t k = 0;
  for (const Point& p : points) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
    hull[k++] = p;
  }
  // The way back starts at the last point but one, as the last is already on the hull. `lower`
  // keeps this pass from popping the first chain.
  for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  // The way back ends on the first point again; that copy is dropped. Points all on one line leave
  // just their two ends.
  hull.resize(k - 1);
  return hull;
}

Quad min_area_rect(const std::vector<Point>& hull) {
  if (hull.empty()) return {};
  if (hull.size() == 1) return {hull[0], hull[0], hull[0], hull[0]};
  // One side of the least rectangle lies on an edge of the hull: try each edge's direction.
  float best_area = std::numeric_limits<float>::max();
  std::array<Point, 4> best{};
  for (std::size_t i = 0; i < hull.size(); ++i) {
    const Point& a = hull[i];
    const Point& b = hull[(i + 1) % hull.size()];
    float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::hypot(dx, dy);
    if (length == 0) continue;
    dx /= length;
    dy /= length;
    float min_u = std::numeric_limits<float>::max(), max_u = -min_u;
    float min_v = min_u, max_v = -min_u;
    for (const Point& p : hull) {
      // u runs along the edge and v across it. For an edge from (0,0) to (3,4) the direction is
      // (0.6, 0.8), and (3,4) gets u = 5, v = 0.
      const float u = p.x * dx + p.y * dy, v = -p.x * dy + p.y * dx;
      min_u = std::min(min_u, u);
      max_u = std::max(max_u, u);
      min_v = std::min(min_v, v);
      max_v = std::max(max_v, v);
    }
    const float area = (max_u - min_u) * (max_v - min_v);
    if (area < best_area) {
      best_area = area;
      // The inverse rotation, from u and v back to picture coordinates.
      const auto at = [&](float u, float v) { return Point{u * dx - v * dy, u * dy + v * dx}; };
      best = {at(min_u, min_v), at(max_u, min_v), at(max_u, max_v), at(min_u, max_v)};
    }
  }
  return ordered(best);
}

// Measures only the two sides meeting at corner 0, so the corners must be in Quad order.
float short_side(const Quad& box) {
  const float w = std::hypot(box[1].x - box[0].x, box[1].y - box[0].y);
  const float h = std::hypot(box[3].x - box[0].x, box[3].y - box[0].y);
  return std::min(w, h);
}

float polygon_area(const std::vector<Point>& polygon) {
  float twice = 0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Point& a = polygon[i];
    const Point& b = polygon[(i + 1) % polygon.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  // The sum's sign depends on the winding; dropping it lets either direction serve.
  return std::fabs(twice) / 2;
}

float polygon_perimeter(const std::vector<Point>& polygon) {
  float length = 0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Point& a = polygon[i];
    const Point& b = polygon[(i + 1) % polygon.size()];
    length += std::hypot(b.x - a.x, b.y - a.y);
  }
  return length;
}

std::vector<Point> offset_convex(const std::vector<Point>& polygon, float distance) {
  const std::size_t n = polygon.size();
  if (n < 3) return polygon;
  float twice = 0;
  for (std::size_t i = 0; i < n; ++i) {
    twice += polygon[i].x * polygon[(i + 1) % n].y - polygon[(i + 1) % n].x * polygon[i].y;
  }
  // The winding decides which side of an edge is outside. A positive sum, as for (0,0), (4,0),
  // (4,3), (0,3), makes the top edge's normal (0,-1), up on screen.
  const float outward = twice > 0 ? 1.0f : -1.0f;
  // Each edge as a point and a direction, moved along its outer normal.
  std::vector<Point> origin(n), direction(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = polygon[i];
    const Point& b = polygon[(i + 1) % n];
    float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::hypot(dx, dy);
    if (length > 0) {
      dx /= length;
      dy /= length;
    }
    const Point normal{dy * outward, -dx * outward};
    origin[i] = {a.x + normal.x * distance, a.y + normal.y * distance};
    direction[i] = {dx, dy};
  }
  // Each corner where the moved edges before and after it meet.
  std::vector<Point> result(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t before = (i + n - 1) % n;
    const Point& p = origin[before];
    const Point& r = direction[before];
    const Point& q = origin[i];
    const Point& s = direction[i];
    const float denominator = r.x * s.y - r.y * s.x;
    // Directions are unit vectors, so this is the sine of the turn; near zero the division below
    // would blow up.
    if (std::fabs(denominator) < 1e-6f) {
      result[i] = q;  // straight on: the moved corner is the edge's own start
      continue;
    }
    // In that 4 by 3 box moved by 1, corner 0 has p = (-1,3), r = (0,-1), q = (0,-1), s = (1,0): t
    // = 4 and the corner lands on (-1,-1).
    const float t = ((q.x - p.x) * s.y - (q.y - p.y) * s.x) / denominator;
    result[i] = {p.x + r.x * t, p.y + r.y * t};
  }
  return result;
}

}  // namespace orc::ppocr
