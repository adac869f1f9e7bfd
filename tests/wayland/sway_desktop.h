#pragma once

#include <optional>
#include <vector>

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include "desktop.h"

// The headless sway desktop of scripts/wayland-session.sh as another client sees it: sway's IPC
// (swaymsg), the screenshot portal, the virtual-pointer helper, wtype and wl-clipboard. Nothing
// here shares a connection with the program tested.
namespace wayland {

// 77, ctest's "skipped", after saying why on stdout, when not inside a sway session; nullopt
// when the tests can run.
std::optional<int> skip_without_sway();

// main() of a suite on the sway desktop: skipped without one; the test's own (never shown)
// widgets in Fusion, the program's style, since the main window's layout is rebuilt to find
// its buttons.
int run_sway_suite(int argc, char** argv);

struct Output {
  QString name;
  QRect rect;  // in the layout, logical pixels
  double scale = 1;
  bool focused = false;
};
std::vector<Output> outputs();
// The bounding box of every output, which the virtual pointer's absolute motion spans.
QRect layout();

// A sway window (a view): where its content lies and on which output.
struct Window {
  qint64 pid = 0;
  QString output;
  QRect rect;  // the content, in the layout
  bool fullscreen = false;
  bool focused = false;
  bool laid_out = false;  // sway has placed its decorations: `rect` is final
};
std::vector<Window> windows();
std::vector<Window> windows_of(qint64 pid);

// Starts the tests' pattern window (KESTO_PATTERN_WINDOW, pattern_window.cc) with `arguments`
// as a native Wayland client; its window once painted and in sway's tree, else nullopt.
std::optional<Window> start_pattern(e2e::Child& pattern, const QStringList& arguments);

// Runs a sway command through its IPC; true when sway accepted every part of it.
bool sway(const QString& command);

// The left button: a move to a layout point, a press and release, a drag through the middle.
bool pointer(const QStringList& actions);
bool move_to(QPoint at);
bool click(QPoint at);
bool drag(QPoint from, QPoint to);

// A key as the keyboard would send it (wtype, with the pause before the first key without
// which sway drops it now and then).
bool key(const QString& name);

// The clipboard's text as wl-paste reads it; nullopt when the clipboard holds none.
std::optional<QString> clipboard_text();
bool clear_clipboard();

// The whole layout through org.freedesktop.portal.Screenshot (interactive=false), read from the
// file the portal names and removed; nullopt when the portal refused or did not answer in
// `timeout_ms`.
std::optional<QImage> portal_screenshot(int timeout_ms = 30000);

}  // namespace wayland
