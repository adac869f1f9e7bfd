/*
 * Checks the capture geometry against worked numbers. One table of selections goes through
 * device_region() in four drag directions, a second table goes through label_position() on a fixed
 * screen, and selection_rect() and size_label() are checked directly. Each table row is traced by
 * its `what`, so a failure names the row.
 */
#include <utility>

#include <gtest/gtest.h>

#include "capture/capture_geometry.h"

namespace {

struct RegionCase {
  const char* what;
  QPoint top_left;  // the selection, as dragged from upper left to lower right
  QPoint bottom_right;
  qreal ratio;
  QSize snapshot;  // device pixels
  QRect expected;  // empty: the capture is cancelled
};

// Used by rows at ratio 1.0, where logical and device sizes agree.
const QSize kScreen(1280, 800);

// Near edges round down and far edges up: at 1.25, 10 to 13 becomes 12.5 to 16.25, so 12 to 17, 5
// wide. Clipping comes after scaling: at 2.0, 1270 to 1300 becomes 2540 to 2600, cut at 2560 to
// leave 20. A selection starting at x = 1280 has no pixels, because the last column is 1279.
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
    // The last two pairs swap only the y values, which gives the drags along the other diagonal.
    const std::pair<QPoint, QPoint> drags[] = {{a, b},
                                               {b, a},
                                               {QPoint(b.x(), a.y()), QPoint(a.x(), b.y())},
                                               {QPoint(a.x(), b.y()), QPoint(b.x(), a.y())}};
    for (const auto& [start, end] : drags) {
      const QRect got = device_region(start, end, c.ratio, c.snapshot);
      // Only emptiness counts here, not the coordinates an empty rectangle happens to carry.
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

namespace {

TEST(SelectionRect, CoversTheSamePixelsInEveryDragDirection) {
  const QRect expected(10, 20, 30, 40);
  // The first element names std::pair so that the list's type can be deduced; the others convert
  // to it.
  for (const auto& [start, end] : {std::pair{QPoint(10, 20), QPoint(40, 60)},
                                   {QPoint(40, 60), QPoint(10, 20)},
                                   {QPoint(40, 20), QPoint(10, 60)},
                                   {QPoint(10, 60), QPoint(40, 20)}}) {
    EXPECT_EQ(selection_rect(start, end), expected);
  }
  // A click and a straight line both have a side of zero length.
  EXPECT_TRUE(selection_rect(QPoint(0, 0), QPoint(0, 0)).isEmpty());
  EXPECT_TRUE(selection_rect(QPoint(5, 5), QPoint(5, 50)).isEmpty());
}

struct LabelCase {
  const char* what;
  QRect selection;
  QPoint expected;
};

TEST(LabelPosition, StaysOnTheScreenAndOffTheSelectionWhereItCan) {
  const QRect screen(0, 0, 1280, 800);
  const QSize label(80, 20);
  // A label above sits at 100 - 3 - 20 = 77. With the selection's top at 10 that would be -13, so
  // it goes below, at 110 + 3 = 113. At the right edge x is held to 1280 - 80 = 1200, and at the
  // left edge -50 is raised to 0.
  const LabelCase cases[] = {
      {"above", QRect(100, 100, 200, 100), QPoint(100, 77)},
      {"below when the top is too near", QRect(100, 10, 200, 100), QPoint(100, 113)},
      {"inside when it fills the height", QRect(100, 0, 200, 800), QPoint(100, 3)},
      {"pulled in from the right edge", QRect(1250, 300, 30, 30), QPoint(1200, 277)},
      {"pulled in from the left edge", QRect(-50, 300, 100, 30), QPoint(0, 277)},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QPoint at = label_position(c.selection, label, screen);
    EXPECT_EQ(at, c.expected);
    // Holds for a row whatever its expected point says, so a mistaken entry cannot accept a label
    // that is partly off the screen.
    EXPECT_TRUE(screen.contains(QRect(at, label)));
  }
}

TEST(SizeLabel, NamesDevicePixels) {
  // toStdString() yields UTF-8, so the × in this literal has to be UTF-8 as well.
  EXPECT_EQ(size_label(QSize(320, 200)).toStdString(), "320 × 200");
}

}  // namespace
