/*
 * Checks device_region against a table of logical selections, each with a pixel ratio, a snapshot
 * size and the device rectangle it must give. One parameterless test walks the table and replays
 * each row in four drag directions, so a new case needs only a new row.
 */
#include <gtest/gtest.h>

#include "capture_geometry.h"

namespace {

struct RegionCase {
  const char* what;
  // Logical pixels, with bottom_right exclusive: {5, 5} to {6, 6} at ratio 1.0 covers one pixel.
  QPoint top_left;  // the selection, as dragged from upper left to lower right
  QPoint bottom_right;
  qreal ratio;
  QSize snapshot;  // device pixels
  QRect expected;  // empty: the capture is cancelled
};

const QSize kScreen(1280, 800);

// Near edges round down and far edges round up, and only then is the size taken: at 1.25, 10 to 13
// becomes 12.5 to 16.25, so 12 to 17, a width of 5. Clamping is in device pixels: at 2.0, 1270 to
// 1300 becomes 2540 to 2600, cut at 2560 to leave 20.
const RegionCase kCases[] = {
    {"unscaled", {10, 20}, {40, 60}, 1.0, kScreen, QRect(10, 20, 30, 40)},
    {"one pixel", {5, 5}, {6, 6}, 1.0, kScreen, QRect(5, 5, 1, 1)},
    {"whole screen", {0, 0}, {1280, 800}, 1.0, kScreen, QRect(0, 0, 1280, 800)},
    {"double", {10, 20}, {40, 60}, 2.0, {2560, 1600}, QRect(20, 40, 60, 80)},
    {"1.25 exact", {8, 8}, {16, 16}, 1.25, {1600, 1000}, QRect(10, 10, 10, 10)},
    {"1.25 rounds outward", {10, 10}, {13, 13}, 1.25, {1600, 1000}, QRect(12, 12, 5, 5)},
    {"1.5 rounds outward", {1, 1}, {3, 3}, 1.5, {1920, 1200}, QRect(1, 1, 4, 4)},
    {"1.5 last logical pixel", {852, 532}, {853, 533}, 1.5, {1280, 800}, QRect(1278, 798, 2, 2)},
    {"float noise is not a pixel", {10, 10}, {20, 20}, 1.1, {1408, 880}, QRect(11, 11, 11, 11)},
    {"off the top left", {-10, -10}, {20, 20}, 1.0, kScreen, QRect(0, 0, 20, 20)},
    {"off the bottom right", {1270, 790}, {1300, 820}, 1.0, kScreen, QRect(1270, 790, 10, 10)},
    {"off the edge, double",
     {1270, 790},
     {1300, 820},
     2.0,
     {2560, 1600},
     QRect(2540, 1580, 20, 20)},
    {"wholly right of the screen", {1300, 10}, {1400, 50}, 1.0, kScreen, QRect()},
    {"wholly above the screen", {-50, -50}, {-10, -10}, 1.0, kScreen, QRect()},
    {"touching the right edge", {1280, 0}, {1290, 10}, 1.0, kScreen, QRect()},
    {"vertical line", {10, 10}, {10, 50}, 1.0, kScreen, QRect()},
    {"horizontal line", {10, 10}, {50, 10}, 2.0, {2560, 1600}, QRect()},
    {"nothing grabbed", {10, 10}, {50, 50}, 1.0, {0, 0}, QRect()}};

// Every drag direction between the same two corners covers the same pixels.
TEST(DeviceRegion, SameRegionInEveryDragDirection) {
  for (const RegionCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const QPoint a = c.top_left;
    const QPoint b = c.bottom_right;
    // The last two drags use the other diagonal: (10, 20) and (40, 60) also run from (40, 20) to
    // (10, 60) and back.
    const std::pair<QPoint, QPoint> drags[] = {{a, b},
                                               {b, a},
                                               {QPoint(b.x(), a.y()), QPoint(a.x(), b.y())},
                                               {QPoint(a.x(), b.y()), QPoint(b.x(), a.y())}};
    for (const auto& [start, end] : drags) {
      const QRect got = device_region(start, end, c.ratio, c.snapshot);
      // Empty rectangles can differ in their coordinates, so only emptiness is compared here, not
      // equality with QRect().
      if (c.expected.isEmpty()) {
        EXPECT_TRUE(got.isEmpty())
            << "got " << got.x() << "," << got.y() << " " << got.width() << "x" << got.height();
      } else {
        EXPECT_EQ(got, c.expected);
      }
    }
  }
}

}  // namespace
