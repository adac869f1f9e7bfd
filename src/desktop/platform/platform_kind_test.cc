// Which platform serves which desktop, from the signs found at start-up.

#include <gtest/gtest.h>

#include "plain_platform.h"
#include "platform/platform_kind.h"
#include "xwayland_platform.h"

namespace platform {
namespace {

// One row of the table: the signs, the kind they must give, and a name that becomes part of the
// test's own name, so it must be unique and hold only letters, digits and underscores.
struct Case {
  const char* name;
  PlatformSigns signs;
  PlatformKind kind;
};

// gtest finds this by argument-dependent lookup, so it must stay in Case's namespace; a failure
// then shows the row's name instead of the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// clang-format off
const Case kCases[] = {
    {"native_wayland", {"wayland", "wayland-1", "wayland", {"HEADLESS-1"}}, PlatformKind::wayland},
    {"native_wayland_without_session_type", {"wayland", "wayland-1", "", {}}, PlatformKind::wayland},
    {"plain_x_server", {"xcb", "", "x11", {"VGA-1", "HDMI-1"}}, PlatformKind::x11},
    {"x_without_any_session_type", {"xcb", "", "", {"screen"}}, PlatformKind::x11},
    {"xcb_with_a_wayland_display", {"xcb", "wayland-0", "", {"VGA-1"}}, PlatformKind::xwayland},
    {"xcb_in_a_wayland_session", {"xcb", "", "wayland", {"VGA-1"}}, PlatformKind::xwayland},
    {"xcb_on_xwayland_monitors", {"xcb", "", "tty", {"XWAYLAND0", "XWAYLAND1"}}, PlatformKind::xwayland},
    {"second_monitor_xwayland", {"xcb", "", "", {"VGA-1", "XWAYLAND1"}}, PlatformKind::xwayland},
    {"offscreen_in_a_wayland_session", {"offscreen", "wayland-0", "wayland", {}}, PlatformKind::plain},
    {"minimal", {"minimal", "", "", {}}, PlatformKind::plain},
};
// clang-format on

class PlatformKindTest : public ::testing::TestWithParam<Case> {};

TEST_P(PlatformKindTest, ChosenFromTheSigns) {
  EXPECT_EQ(platform_kind(GetParam().signs), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Signs, PlatformKindTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Through Xwayland the X11 paths see black: nothing is grabbed, and every snapshot says how to
// run natively instead.
TEST(XwaylandPlatform, NeverGrabsAndSaysHowToRunNatively) {
  const auto xwayland = make_xwayland_platform();
  EXPECT_EQ(xwayland->grab_hotkey("F4", [] {}), nullptr);
  int calls = 0;
  xwayland->take_snapshot([&](const Snapshot& snapshot) {
    ++calls;
    EXPECT_FALSE(snapshot.ok());
    EXPECT_TRUE(snapshot.screens().empty());
    // Only these pieces are looked for, so the rest of the wording may change; a failure prints
    // the whole message.
    for (const char* says : {"Wayland", "qtwayland5", "QT_QPA_PLATFORM=xcb"}) {
      EXPECT_TRUE(snapshot.message().contains(says)) << snapshot.message().toStdString();
    }
    EXPECT_FALSE(snapshot.message().contains('\n'));
  });
  // No event loop runs in this test, so the count also shows that `done` ran before take_snapshot
  // returned, and did so once.
  EXPECT_EQ(calls, 1);
  // Said once at start too, in the same words.
  xwayland->take_snapshot(
      [&](const Snapshot& snapshot) { EXPECT_EQ(xwayland->start_notice(), snapshot.message()); });
  // The plain platform keeps the base class's empty notice, as nothing keeps its captures from
  // working.
  EXPECT_TRUE(make_plain_platform("offscreen", "DISPLAY")->start_notice().isEmpty());
}

}  // namespace
}  // namespace platform
