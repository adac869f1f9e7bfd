// The main window's line about F4 where no program may grab a key: how this desktop binds one.

#include <gtest/gtest.h>

#include "hotkey_notice.h"

namespace {

struct Case {
  const char* name;
  const char* platform;
  bool wayland_session;
  const char* current_desktop;
  const char* says;  // what the line must hold
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// clang-format off
const Case kCases[] = {
    {"gnome", "wayland", true, "GNOME", "设置 → 键盘 → 自定义快捷键"},
    {"ubuntu_gnome", "wayland", true, "ubuntu:GNOME", "设置 → 键盘 → 自定义快捷键"},
    {"kde", "wayland", true, "KDE", "系统设置 → 快捷键"},
    {"sway_without_session_type", "wayland", false, "sway", "bindsym F4 exec kesto-grab --capture"},
    {"unknown_desktop", "wayland", true, "", "kesto-grab --capture"},
    // Qt's xcb on a Wayland desktop: the X11 grab is never tried.
    {"xwayland", "xcb", true, "sway", "bindsym F4 exec kesto-grab --capture"},
};
// clang-format on

class HotkeyNoticeTest : public ::testing::TestWithParam<Case> {};

TEST_P(HotkeyNoticeTest, SaysHowToBindTheCaptureCommand) {
  const Case& c = GetParam();
  const QString line = hotkey_notice(c.platform, nullptr, c.wayland_session, c.current_desktop);
  EXPECT_TRUE(line.startsWith("F4 快捷键不可用")) << line.toStdString();
  EXPECT_TRUE(line.contains(QString::fromUtf8(c.says))) << line.toStdString();
  EXPECT_FALSE(line.contains('\n')) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktops, HotkeyNoticeTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A hotkey as KDE's shortcut service leaves it.
class KdeHotkey : public GlobalHotkey {
 public:
  KdeHotkey(State state, std::string holder) : state_(state), holder_(std::move(holder)) {}
  State state() const override { return state_; }
  std::string taken_by() const override { return holder_; }

 private:
  State state_;
  std::string holder_;
};

// KDE registers F4 for the program: no line while it works or the service has not answered;
// the holder named when another shortcut has the key; without the service, how to bind it.
TEST(HotkeyNoticeKde, FollowsTheRegistration) {
  using State = GlobalHotkey::State;
  const struct {
    State state;
    const char* holder;
    const char* says;  // empty: no line
  } cases[] = {
      {State::kPending, "", ""},
      {State::kActive, "", ""},
      {State::kTaken, "kwin: Show Desktop", "已被桌面的其他快捷键（kwin: Show Desktop）占用"},
      {State::kTaken, "", "系统设置 → 快捷键 中为“Kesto Grab”换一个键"},
      {State::kFailed, "", "系统设置 → 快捷键 中添加命令 kesto-grab --capture"},
  };
  for (const auto& c : cases) {
    const KdeHotkey hotkey(c.state, c.holder);
    const QString line = hotkey_notice("wayland", &hotkey, true, "KDE");
    SCOPED_TRACE(static_cast<int>(c.state));
    if (*c.says == 0) {
      EXPECT_TRUE(line.isEmpty()) << line.toStdString();
      continue;
    }
    EXPECT_TRUE(line.startsWith("F4 快捷键不可用")) << line.toStdString();
    EXPECT_TRUE(line.contains(QString::fromUtf8(c.says))) << line.toStdString();
  }
}

}  // namespace
