/*
 * Drives and observes a program on an X desktop by starting command-line tools and parsing what
 * they print. Tool calls pass through run(), which turns a failed start, a timeout, a crash or a
 * nonzero exit into nullopt, so the predicates above it read failure as "not yet". wait_until()
 * polls those predicates until they hold or time runs out. A suite enters through
 * run_desktop_suite(), then typically starts the program in a Child, waits for its window and
 * passes the window's id to the state and geometry queries.
 */
#include "desktop.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <QApplication>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace e2e {

Child::Child() = default;

Child::~Child() { stop(); }

// Does nothing when the process is not running, so calling it by hand before the destructor is
// harmless. The wait after kill() reaps the child, for at most five seconds.
void Child::stop() {
  if (state() == QProcess::NotRunning) return;
  kill();
  waitForFinished(5000);
}

// Runs in the child between fork and exec; the death signal stays set across the exec.
void Child::setupChildProcess() {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have died between fork and prctl: then nobody would ever kill this child.
  if (::getppid() == 1) ::_exit(1);
}

std::optional<int> skip_without_desktop(const char* session) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::printf("SKIP: no X display ($DISPLAY is not set); run it under %s\n", session);
    return 77;
  }
  if (QStandardPaths::findExecutable("xdotool").isEmpty()) {
    std::printf("SKIP: xdotool is not installed (scripts/deps.sh --test installs it)\n");
    return 77;
  }
  return std::nullopt;
}

int run_desktop_suite(int argc, char** argv, const char* session) {
  // Must come before QApplication, which aborts the process when it cannot reach a display.
  if (const auto skip = skip_without_desktop(session)) return *skip;
  QApplication app(argc, argv);
  QApplication::setStyle("Fusion");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

std::optional<QString> run(const QString& program, const QStringList& arguments, int timeout_ms) {
  Child tool;
  tool.start(program, arguments);
  // On a timeout the tool is still running; leaving the function destroys `tool`, which kills it.
  if (!tool.waitForFinished(timeout_ms)) return std::nullopt;
  if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(tool.readAllStandardOutput());
}

bool xdotool(const QStringList& arguments) { return run("xdotool", arguments).has_value(); }

bool wait_until(const std::function<bool()>& ready, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The condition is tested before the clock, so even a limit of 0 gives it one try. A slow
  // ready() is not interrupted and can overrun the limit.
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return true;
}

std::vector<WindowId> visible_windows(qint64 pid) {
  // xdotool search exits 1 when nothing matches: that is an empty list, not a failure.
  std::vector<WindowId> windows;
  const auto out = run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
  if (!out) return windows;
  for (const QString& line : out->split('\n', Qt::SkipEmptyParts)) {
    windows.push_back(line.trimmed().toULong());
  }
  return windows;
}

std::optional<WindowView> view(WindowId window) {
  const auto out = run("xwininfo", {"-id", QString::number(window)});
  if (!out) return std::nullopt;
  const auto number = [&](const char* label) {
    const QRegularExpression re(QLatin1String(label) + QLatin1String(":\\s+(-?\\d+)"));
    // Takes the first match, case-sensitively, so "Width" does not pick up the "Border width"
    // line. A label that is absent yields 0.
    return re.match(*out).captured(1).toInt();
  };
  WindowView result;
  result.geometry = QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"),
                          number("Width"), number("Height"));
  result.viewable = out->contains("Map State: IsViewable");
  return result;
}

namespace {

std::optional<QString> states(WindowId window) {
  return run("xprop", {"-id", QString::number(window), "WM_STATE", "_NET_WM_STATE"});
}

}  // namespace

bool minimised(WindowId window) {
  const auto out = states(window);
  return out && out->contains("window state: Iconic") && out->contains("_NET_WM_STATE_HIDDEN");
}

bool normal(WindowId window) {
  const auto out = states(window);
  if (!out || !out->contains("window state: Normal") || out->contains("_NET_WM_STATE_HIDDEN")) {
    return false;
  }
  const auto seen = view(window);
  return seen && seen->viewable;
}

std::optional<WindowId> active_window() {
  const auto out = run("xdotool", {"getactivewindow"});
  if (!out) return std::nullopt;
  return out->trimmed().toULong();
}

std::optional<QRect> settled_geometry(WindowId window, int timeout_ms) {
  std::optional<WindowView> before;
  const bool settled = wait_until(
      [&] {
        // A poll that finds the window not normal clears `before`, so two successive normal
        // readings must agree. With x read as 0, 40, 40, the third poll settles.
        const auto now = normal(window) ? view(window) : std::nullopt;
        const bool same = now && before && now->geometry == before->geometry;
        before = now;
        return same;
      },
      timeout_ms);
  if (!settled) return std::nullopt;
  return before->geometry;
}

std::optional<WindowId> start_with_one_window(Child& program, const QString& path, int timeout_ms) {
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(path, QStringList());
  if (!program.waitForStarted()) return std::nullopt;
  // Exactly one window is required: with two on screen the wait goes on. On failure the program
  // may still be running, and stopping it is left to its owner, the caller.
  if (!wait_until([&] { return visible_windows(program.processId()).size() == 1; }, timeout_ms)) {
    return std::nullopt;
  }
  return visible_windows(program.processId()).front();
}

std::optional<QString> clipboard_text() {
  return run("xclip", {"-o", "-selection", "clipboard"}, 3000);
}

}  // namespace e2e
