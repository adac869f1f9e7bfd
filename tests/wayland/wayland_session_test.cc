// The Wayland desktop the other tests stand on (scripts/wayland-session.sh): its two outputs,
// its screenshot portal, and the virtual pointer reaching each output to the pixel. A fault
// here would show up in the program's tests as a fault of the program.

#include <gtest/gtest.h>

#include "desktop.h"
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

}  // namespace

int main(int argc, char** argv) { return wayland::run_sway_suite(argc, argv); }
