/*
 * Tests how a drag in one monitor's logical coordinates becomes device pixels on a desktop of one
 * or two monitors. A table of selections gives, for each drag, the expected end after clamping and
 * the expected pieces. One test compares these with selection_end and device_selection; another
 * replays the unclamped rows in other drag directions and expects the same pieces. No display is
 * needed, because the monitors are plain rectangles with ratios.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "capture/desktop_geometry.h"

// Readable failures: the rectangles and points in the tables.
QT_BEGIN_NAMESPACE
void PrintTo(const QRect& r, std::ostream* out) {
  *out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must stand in the
// namespace of the Qt types, which a Qt build may set.
void PrintTo(const QPoint& p, std::ostream* out) { *out << p.x() << "," << p.y(); }
void PrintTo(const QSize& s, std::ostream* out) { *out << s.width() << "x" << s.height(); }
QT_END_NAMESPACE

namespace {

// The test desktop: 1280x800 primary, 1024x768 to its right, at the ratios given.
std::vector<ScreenArea> side_by_side(qreal left, qreal right) {
  // The rectangles are device pixels and stay the same whatever the ratios. The right monitor is
  // 32 rows shorter, which leaves an area below it that belongs to no monitor.
  return {{QRect(0, 0, 1280, 800), left}, {QRect(1280, 0, 1024, 768), right}};
}
const std::vector<ScreenArea> kEqual = side_by_side(1, 1);
// A drag on monitor 1 from x 50 to -60 spans device x 1160 to 1380, which touches the primary, so
// its end is clamped to 0 and 100 device pixels remain.
const std::vector<ScreenArea> kMixed = side_by_side(1, 2);
const std::vector<ScreenArea> kDoubled = side_by_side(2, 2);
const std::vector<ScreenArea> kOneAndAHalf = side_by_side(1, 1.5);
// 1024 / 1.5 is 682.67, so the last logical column is partly covered and the clamp lies at 683.
// That maps to 1024.5, rounded outward to 1025, and the cut to the monitor brings it back to 1024.
const std::vector<ScreenArea> kOneAndAHalfLeft = {{QRect(0, 0, 1024, 768), 1.5},
                                                  {QRect(1024, 0, 1280, 800), 1}};
// A monitor left of the primary, at negative device coordinates.
const std::vector<ScreenArea> kLeftOfPrimary = {{QRect(0, 0, 1280, 800), 1},
                                                {QRect(-1024, 0, 1024, 768), 1}};
const std::vector<ScreenArea> kOne = {{QRect(0, 0, 1280, 800), 1}};

// Right and bottom edges are exclusive: x 1279 is on the first monitor and 1280 on the second. The
// point 1280,768 lies just below the shorter monitor, so it gives -1.
TEST(ScreenAt, FindsTheMonitorUnderADevicePoint) {
  const struct {
    QPoint point;
    int expected;
  } cases[] = {{{0, 0}, 0},       {{1279, 799}, 0}, {{1280, 0}, 1}, {{2303, 767}, 1},
               {{1280, 768}, -1}, {{2304, 0}, -1},  {{-1, 10}, -1}, {{1500, 790}, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.point));
    EXPECT_EQ(screen_at(kEqual, c.point), c.expected);
  }
  EXPECT_EQ(screen_at(kLeftOfPrimary, QPoint(-1, 0)), 1);
}

struct SelectionCase {
  const char* what;
  const std::vector<ScreenArea>* screens;
  int origin;  // the monitor where the drag began; start and end in its own logical coordinates
  QPoint start;
  QPoint end;
  // Differs from `end` only where ratios mix: on kOne it stays 1300,820 although the image is cut
  // to 10x10.
  QPoint reach;  // where the selection ends
  QSize size;    // of the captured image; empty: nothing is captured
  // In the order of `screens`, not of the drag. Targets count from the top left of the covered
  // area: with a monitor at negative x and a selection from -24 to 26, the primary's piece goes to
  // x 24.
  std::vector<DevicePiece> pieces;
};

// clang-format off
const SelectionCase kSelections[] = {
    {"primary, unscaled", &kEqual, 0, {10, 20}, {40, 60}, {40, 60}, {30, 40},
     {{0, QRect(10, 20, 30, 40), {0, 0}}}},
    {"one monitor, cut at its edge as before", &kOne, 0, {1270, 790}, {1300, 820}, {1300, 820},
     {10, 10}, {{0, QRect(1270, 790, 10, 10), {0, 0}}}},
    {"second monitor, origin not 0,0", &kEqual, 1, {100, 50}, {164, 98}, {164, 98}, {64, 48},
     {{1, QRect(100, 50, 64, 48), {0, 0}}}},
    {"across the boundary, equal scales", &kEqual, 0, {1200, 100}, {1380, 150}, {1380, 150},
     {180, 50}, {{0, QRect(1200, 100, 80, 50), {0, 0}}, {1, QRect(0, 100, 100, 50), {80, 0}}}},
    {"the same, dragged back from the second monitor", &kEqual, 1, {100, 150}, {-80, 100},
     {-80, 100}, {180, 50},
     {{0, QRect(1200, 100, 80, 50), {0, 0}}, {1, QRect(0, 100, 100, 50), {80, 0}}}},
    {"across, below the shorter monitor stays black", &kEqual, 0, {1200, 700}, {1380, 790},
     {1380, 790}, {180, 90},
     {{0, QRect(1200, 700, 80, 90), {0, 0}}, {1, QRect(0, 700, 100, 68), {80, 0}}}},
    {"past the bottom of the shorter monitor", &kEqual, 1, {100, 700}, {200, 790}, {200, 790},
     {100, 68}, {{1, QRect(100, 700, 100, 68), {0, 0}}}},
    {"across, both doubled", &kDoubled, 0, {630, 10}, {650, 20}, {650, 20}, {40, 20},
     {{0, QRect(1260, 20, 20, 20), {0, 0}}, {1, QRect(0, 20, 20, 20), {20, 0}}}},
    {"mixed scales: clamped at the primary's edge", &kMixed, 0, {1200, 100}, {1380, 150},
     {1280, 150}, {80, 50}, {{0, QRect(1200, 100, 80, 50), {0, 0}}}},
    {"mixed scales: clamped at the scaled monitor's left edge", &kMixed, 1, {50, 40}, {-60, 90},
     {0, 90}, {100, 100}, {{1, QRect(0, 80, 100, 100), {0, 0}}}},
    {"mixed scales: within the scaled monitor", &kMixed, 1, {10, 20}, {40, 60}, {40, 60},
     {60, 80}, {{1, QRect(20, 40, 60, 80), {0, 0}}}},
    {"1.5 beside 1: rounds outward on its own monitor", &kOneAndAHalf, 1, {1, 1}, {3, 3},
     {3, 3}, {4, 4}, {{1, QRect(1, 1, 4, 4), {0, 0}}}},
    {"1.5 beside 1: past the desktop's bottom right corner", &kOneAndAHalf, 1, {680, 500},
     {700, 520}, {700, 520}, {4, 18}, {{1, QRect(1020, 750, 4, 18), {0, 0}}}},
    {"1.5 left of 1: clamped at its last, partly covered logical pixel", &kOneAndAHalfLeft, 0,
     {600, 100}, {700, 120}, {683, 120}, {124, 30}, {{0, QRect(900, 150, 124, 30), {0, 0}}}},
    {"monitor left of the primary, across", &kLeftOfPrimary, 1, {1000, 10}, {1050, 20},
     {1050, 20}, {50, 10},
     {{0, QRect(0, 10, 26, 10), {24, 0}}, {1, QRect(1000, 10, 24, 10), {0, 0}}}},
    {"a line captures nothing", &kEqual, 1, {10, 10}, {10, 50}, {10, 50}, {}, {}},
    {"no such monitor", &kEqual, 2, {10, 10}, {50, 50}, {50, 50}, {}, {}},
};
// clang-format on

TEST(DeviceSelection, ExactPixelsOfEveryMonitor) {
  for (const SelectionCase& c : kSelections) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(selection_end(*c.screens, c.origin, c.start, c.end), c.reach);
    const DeviceSelection got = device_selection(*c.screens, c.origin, c.start, c.end);
    EXPECT_EQ(got.empty(), c.pieces.empty());
    // The size is not compared when nothing is captured: a line gives 0x0, an invalid origin a
    // default QSize, which is -1x-1.
    if (c.pieces.empty()) continue;
    EXPECT_EQ(got.size, c.size);
    // A fatal check, since the loop below indexes both lists by the expected count.
    ASSERT_EQ(got.pieces.size(), c.pieces.size());
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      EXPECT_EQ(got.pieces[i].screen, c.pieces[i].screen);
      EXPECT_EQ(got.pieces[i].source, c.pieces[i].source);
      EXPECT_EQ(got.pieces[i].target, c.pieces[i].target);
    }
  }
}

// The pieces tile the captured image without overlapping, whatever the direction of the drag.
TEST(DeviceSelection, SameTilingInEveryDragDirection) {
  for (const SelectionCase& c : kSelections) {
    if (c.pieces.empty() || c.reach != c.end) continue;  // clamping depends on where it began
    SCOPED_TRACE(c.what);
    const QPoint a = c.start;
    const QPoint b = c.end;
    const DeviceSelection forward = device_selection(*c.screens, c.origin, a, b);
    // First the same diagonal backwards, then the rectangle's other diagonal.
    const DeviceSelection flipped[] = {
        device_selection(*c.screens, c.origin, b, a),
        device_selection(*c.screens, c.origin, QPoint(a.x(), b.y()), QPoint(b.x(), a.y()))};
    for (const DeviceSelection& other : flipped) {
      EXPECT_EQ(other.size, forward.size);
      ASSERT_EQ(other.pieces.size(), forward.pieces.size());
      for (size_t i = 0; i < other.pieces.size(); ++i) {
        EXPECT_EQ(other.pieces[i].source, forward.pieces[i].source);
        EXPECT_EQ(other.pieces[i].target, forward.pieces[i].target);
      }
    }
  }
}

}  // namespace
