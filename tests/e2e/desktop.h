#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

// The X desktop as another user sees it, through the command-line tools (xdotool, xprop,
// xwininfo, xclip): nothing here shares a connection or an event loop with the program tested.
namespace e2e {

using WindowId = unsigned long;

// Generous limit for a window to appear or settle: on two loaded cores a Qt program can take
// seconds to start.
inline constexpr int kWindowTimeoutMs = 20000;

// A child process that never outlives the test: killed by the destructor, and by the kernel
// when the test process dies first.
class Child : public QProcess {
 public:
  Child();
  ~Child() override;
  void stop();

 protected:
  void setupChildProcess() override;
};

// 77, ctest's "skipped", after saying why on stdout, when there is no X display or no xdotool;
// nullopt when the tests can run. `session` names the script that provides the display.
std::optional<int> skip_without_desktop(const char* session);

// main() of a suite that watches the program on the desktop of the session script `session`:
// skipped without one; the test's own windows in Fusion, the program's style, since the main
// window's layout is rebuilt to find its buttons.
int run_desktop_suite(int argc, char** argv, const char* session);

// Runs a tool to its end; its stdout, or nullopt when it failed or ran over `timeout_ms`.
std::optional<QString> run(const QString& program, const QStringList& arguments,
                           int timeout_ms = 10000);
bool xdotool(const QStringList& arguments);

// Polls `ready` until it holds or `timeout_ms` ran out; the tools are slow to change state on
// a loaded machine, so every wait is a poll with a limit, never a fixed sleep.
bool wait_until(const std::function<bool()>& ready, int timeout_ms);

// The mapped top-level windows that `pid` has put on screen (Qt sets _NET_WM_PID).
std::vector<WindowId> visible_windows(qint64 pid);
// Client area on screen, and whether it is viewable; nullopt when the window is gone.
struct WindowView {
  QRect geometry;
  bool viewable = false;
};
std::optional<WindowView> view(WindowId window);
// ICCCM WM_STATE says Iconic and _NET_WM_STATE holds _NET_WM_STATE_HIDDEN.
bool minimised(WindowId window);
// WM_STATE Normal, not hidden, and viewable.
bool normal(WindowId window);
std::optional<WindowId> active_window();
// Waits until `window` is normal and its place has held still for one poll: the window manager
// may still move a window that already reports itself normal. Its place, or nullopt.
std::optional<QRect> settled_geometry(WindowId window, int timeout_ms);
// Starts `program` (already given its environment) and waits for its one window on screen.
std::optional<WindowId> start_with_one_window(Child& program, const QString& path, int timeout_ms);
// The clipboard's text, as another client reads it; nullopt while nobody offers text.
std::optional<QString> clipboard_text();

}  // namespace e2e
