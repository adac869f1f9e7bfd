// The Wayland desktop the other tests stand on (scripts/wayland-session.sh): its two outputs,
// its screenshot portal, and the virtual pointer reaching each output to the pixel. A fault
// here would show up in the program's tests as a fault of the program.

#include <gtest/gtest.h>

#include "desktop.h"
#include "known_pattern.h"
#include "sway_desktop.h"

namespace {

TEST(WaylandSession, HasTwoOutputsSideBySide) {
  const auto found = wayland::outputs();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "HEADLESS-1");
  EXPECT_EQ(found[0].rect, QRect(0, 0, 1280, 800));
  EXPECT_EQ(found[1].name, "HEADLESS-2");
  EXPECT_EQ(found[1].rect, QRect(1280, 0, 1024, 768));
  EXPECT_EQ(wayland::layout(), QRect(0, 0, 2304, 800));
}

TEST(WaylandSession, PortalScreenshotCoversTheLayoutEveryTime) {
  // Twice: the portal writes the same file each time, which the first reading removed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto shot = wayland::portal_screenshot();
    ASSERT_TRUE(shot.has_value()) << "attempt " << attempt;
    EXPECT_EQ(shot->size(), QSize(2304, 800)) << "attempt " << attempt;
  }
}

TEST(WaylandSession, PointerLandsOnTheOutputUnderIt) {
  // Focus follows the pointer to the output under it; the points next to the outputs' common
  // edge show the absolute motion is exact, not merely close.
  const struct {
    QPoint at;
    const char* output;
  } cases[] = {
      {{1280, 0}, "HEADLESS-2"}, {{1279, 799}, "HEADLESS-1"}, {{2303, 767}, "HEADLESS-2"},
      {{0, 0}, "HEADLESS-1"},    {{1281, 400}, "HEADLESS-2"}, {{1278, 400}, "HEADLESS-1"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(wayland::move_to(c.at));
    const auto focused = [&] {
      for (const auto& output : wayland::outputs()) {
        if (output.focused) return output.name;
      }
      return QString();
    };
    EXPECT_TRUE(e2e::wait_until([&] { return focused() == c.output; }, e2e::kWindowTimeoutMs))
        << c.at.x() << "," << c.at.y() << " focused " << qPrintable(focused());
  }
}

// A native Wayland window of another program (the tests' pattern window) appears where sway's
// tree says, and the portal's picture shows it there pixel for pixel, at scale 1 and 2: the
// program's tests find the pattern by this. The portal's picture is the layout times the
// largest scale.
TEST(WaylandSession, PatternWindowShowsWhereSwaySays) {
  const struct {
    const char* output;
    int scale;
  } cases[] = {{"HEADLESS-1", 1}, {"HEADLESS-2", 1}, {"HEADLESS-2", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.output) + " at scale " + std::to_string(c.scale));
    ASSERT_TRUE(wayland::sway(QString("output HEADLESS-2 scale %1").arg(c.scale)));
    ASSERT_TRUE(wayland::sway(QString("focus output %1").arg(c.output)));
    e2e::Child pattern;
    const auto window = wayland::start_pattern(pattern, {});
    ASSERT_TRUE(window) << "the pattern window did not show";
    EXPECT_EQ(window->output, c.output);
    EXPECT_EQ(window->rect.size(), e2e::known_pattern().size());
    const auto shot = wayland::portal_screenshot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), wayland::layout().width() * c.scale);
    const QRect device(window->rect.topLeft() * c.scale, window->rect.size() * c.scale);
    EXPECT_EQ(shot->copy(device).convertToFormat(QImage::Format_RGB32),
              e2e::known_pattern().scaled(device.size()))
        << "at " << window->rect.x() << "," << window->rect.y();
  }
  ASSERT_TRUE(wayland::sway("output HEADLESS-2 scale 1"));
}

}  // namespace

int main(int argc, char** argv) { return wayland::run_sway_suite(argc, argv); }
