#pragma once

// What the tests on a real X display share: the skip without one, xdotool, and a settings
// folder of their own.

#include <cstdio>
#include <optional>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

#include "settings/resource_path.h"

// 77, ctest's "skipped", after saying why, when there is no X display or no xdotool; nullopt
// when the test can run.
inline std::optional<int> skip_without_x11() {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::fprintf(stderr, "skipped: DISPLAY is unset (run under scripts/x11-session.sh)\n");
    return 77;
  }
  if (QStandardPaths::findExecutable("xdotool").isEmpty()) {
    std::fprintf(stderr, "skipped: xdotool is not installed\n");
    return 77;
  }
  return std::nullopt;
}

// xdotool runs beside the event loop: a blocking call would stall the windows it drives.
inline bool xdotool(const QStringList& arguments) {
  QProcess process;
  process.start("xdotool", arguments);
  if (!process.waitForStarted()) return false;
  QElapsedTimer waited;
  waited.start();
  while (process.state() != QProcess::NotRunning && waited.elapsed() < 10000) QTest::qWait(10);
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Starts the X tests' other application (`program`: kesto_pattern_window) in `process`, its
// window at `at`; the top left corner of the window once painted, as it says, or nullopt when it
// has not said so in 10 s.
inline std::optional<QPoint> start_pattern_window(QProcess& process, const QString& program,
                                                  QPoint at) {
  process.start(program, {QString::number(at.x()), QString::number(at.y())});
  if (!QTest::qWaitFor([&] { return process.canReadLine(); }, 10000)) return std::nullopt;
  const QList<QByteArray> said = process.readLine().trimmed().split(' ');
  if (said.size() != 3) return std::nullopt;
  return QPoint(said[1].toInt(), said[2].toInt());
}

// The program's files as laid out in `folder`, as a portable copy of the program has them.
inline settings::Location files_in(const QString& folder) {
  return settings::locate(folder.toStdString(), nullptr, nullptr);
}

// A settings file in `folder` (files_in) that has no fault: without one the window names the
// missing file and starts no capture. The tests hand the window their engine.
inline bool use_test_settings(const QString& folder) {
  if (!QDir(folder).mkpath("config")) return false;
  QFile file(folder + "/config/config.ini");
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  file.write("[service]\nengine = local\n");
  file.close();
  return true;
}
