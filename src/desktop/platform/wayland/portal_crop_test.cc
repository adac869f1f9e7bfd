// The portal's picture of the whole layout cut into one picture per monitor.

#include <gtest/gtest.h>

#include <vector>

#include "platform/wayland/portal_crop.h"

namespace platform {
namespace {

// Every pixel tells where it lies, so that a crop off by one pixel anywhere shows.
QImage numbered(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      image.setPixel(x, y, qRgb(x % 251, y % 241, (x / 251 * 7 + y / 241 * 3) % 256));
    }
  }
  return image;
}

struct Expected {
  QRect source;  // the part of the portal's picture
  QSize device;  // the monitor's device pixels
  qreal pixel_ratio;
};

struct Case {
  const char* name;
  QSize picture;
  std::vector<ScreenPlace> screens;
  std::vector<Expected> crops;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// clang-format off
const Case kCases[] = {
    {"two_outputs_side_by_side", {2304, 800},
     {{{0, 0, 1280, 800}, 1}, {{1280, 0, 1024, 768}, 1}},
     {{{0, 0, 1280, 800}, {1280, 800}, 1}, {{1280, 0, 1024, 768}, {1024, 768}, 1}}},
    {"primary_on_the_right_comes_first", {2304, 800},
     {{{1024, 0, 1280, 800}, 1}, {{0, 0, 1024, 768}, 1}},
     {{{1024, 0, 1280, 800}, {1280, 800}, 1}, {{0, 0, 1024, 768}, {1024, 768}, 1}}},
    {"left_of_the_origin", {2304, 800},
     {{{0, 0, 1280, 800}, 1}, {{-1024, 32, 1024, 768}, 1}},
     {{{1024, 0, 1280, 800}, {1280, 800}, 1}, {{0, 32, 1024, 768}, {1024, 768}, 1}}},
    {"one_output_at_scale_2", {2560, 1600},
     {{{0, 0, 1280, 800}, 2}},
     {{{0, 0, 2560, 1600}, {2560, 1600}, 2}}},
    // The portal draws the whole layout at the largest scale: the scale-1 output is halved.
    {"scale_2_beside_scale_1", {4608, 1600},
     {{{0, 0, 1280, 800}, 2}, {{1280, 0, 1024, 768}, 1}},
     {{{0, 0, 2560, 1600}, {2560, 1600}, 2}, {{2560, 0, 2048, 1536}, {1024, 768}, 1}}},
    {"fractional_scale", {1920, 1200},
     {{{0, 0, 1280, 800}, 1.5}},
     {{{0, 0, 1920, 1200}, {1920, 1200}, 1.5}}},
};
// clang-format on

class PortalCropTest : public ::testing::TestWithParam<Case> {};

TEST_P(PortalCropTest, EachMonitorGetsItsOwnPartInItsDevicePixels) {
  const Case& c = GetParam();
  const QImage whole = numbered(c.picture);
  const std::vector<QImage> crops = crop_per_screen(whole, c.screens);
  ASSERT_EQ(crops.size(), c.crops.size());
  for (size_t i = 0; i < crops.size(); ++i) {
    SCOPED_TRACE("monitor " + std::to_string(i));
    const Expected& e = c.crops[i];
    EXPECT_EQ(crops[i].size(), e.device);
    EXPECT_EQ(crops[i].devicePixelRatio(), e.pixel_ratio);
    QImage expected = whole.copy(e.source);
    if (expected.size() != e.device) {
      expected = expected.scaled(e.device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    expected.setDevicePixelRatio(e.pixel_ratio);
    EXPECT_TRUE(crops[i] == expected) << "the pixels are not the monitor's part";
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PortalCropTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PortalCrop, NoPictureGivesNoCrops) {
  EXPECT_TRUE(crop_per_screen(QImage(), {{{0, 0, 800, 600}, 1}}).empty());
}

}  // namespace
}  // namespace platform
