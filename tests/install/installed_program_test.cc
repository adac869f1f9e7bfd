// The installed program, as a new user meets it: started from a read-only prefix under a fresh
// home on a real X desktop. Its settings live in the user's XDG folder, made owner-only from the
// factory file; a save from the dialog lands there, and kesto-ocr reads the same file; F4 opens
// the overlay; a second start brings the running window forward and ends with status 0.
// Needs $DISPLAY with a window manager (./test runs it under Xvfb and openbox) and xdotool.

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "desktop.h"
#include "main_window_layout.h"

namespace e2e {
namespace {

const QString kPrefix = QStringLiteral(KESTO_PREFIX);

unsigned mode_of(const QString& path) {
  struct stat info;
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

QByteArray read_all(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under `folder` with its size and modification time: what a write would change.
std::map<QString, QString> listing(const QString& folder) {
  std::map<QString, QString> files;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    files[it.filePath()] =
        QString::number(info.size()) + " " + info.lastModified().toString(Qt::ISODateWithMs);
  }
  return files;
}

class InstalledProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid() && runtime_.isValid());
    ASSERT_TRUE(QFile::exists(program()))
        << "install_tree did not install " << program().toStdString();
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("HOME", home_.path());
    env_.remove("XDG_CONFIG_HOME");
    // The instance socket of this run only: a program on the developer's desktop is not found.
    env_.insert("XDG_RUNTIME_DIR", runtime_.path());
    installed_before_ = listing(kPrefix);
  }

  void TearDown() override {
    program_.stop();
    if (HasFailure()) std::printf("--- program output ---\n%s\n", program_.readAll().constData());
  }

  static QString program() { return kPrefix + "/bin/kesto-grab"; }
  QString settings_file() const { return home_.path() + "/.config/kesto-grab/config.ini"; }

  void start_program() {
    program_.setProcessEnvironment(env_);
    const auto window = start_with_one_window(program_, program(), kWindowTimeoutMs);
    ASSERT_TRUE(window) << "the main window did not appear";
    main_ = *window;
    const auto settled = settled_geometry(main_, kWindowTimeoutMs);
    ASSERT_TRUE(settled) << "the main window did not settle";
    home_rect_ = *settled;
  }

  // The program's windows other than the main one that are on screen.
  std::optional<WindowId> other_window(const std::function<bool(const WindowView&)>& wanted) {
    for (WindowId w : visible_windows(program_.processId())) {
      const auto seen = view(w);
      if (w != main_ && seen && seen->viewable && wanted(*seen)) return w;
    }
    return std::nullopt;
  }

  void click(Button button) {
    // Where the main window is now: brought forward again, it may have been placed anew.
    if (const auto now = view(main_)) home_rect_ = now->geometry;
    const QPoint at = home_rect_.topLeft() + button_centre(home_rect_.size(), button);
    ASSERT_TRUE(
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
  }

  QTemporaryDir home_;
  QTemporaryDir runtime_;
  QProcessEnvironment env_;
  std::map<QString, QString> installed_before_;
  Child program_;
  WindowId main_ = 0;
  QRect home_rect_;
};

TEST_F(InstalledProgram, SettingsInXdgFolderHotkeyAndOneInstance) {
  ASSERT_NO_FATAL_FAILURE(start_program());

  // First start: the user's own copy of the factory file, owner-only, in an owner-only folder.
  ASSERT_TRUE(QFile::exists(settings_file()));
  EXPECT_EQ(read_all(settings_file()), read_all(kPrefix + "/share/kesto-grab/config/config.ini"));
  EXPECT_EQ(mode_of(settings_file()), 0600u);
  EXPECT_EQ(mode_of(home_.path() + "/.config/kesto-grab"), 0700u);

  // F4 opens the overlay over the whole screen; a click without a drag closes it again and
  // leaves the main window minimised.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  ASSERT_TRUE(xdotool({"key", "F4"}));
  ASSERT_TRUE(wait_until(
      [&] {
        return minimised(main_) &&
               other_window([&](const WindowView& v) { return v.geometry == screen; });
      },
      kWindowTimeoutMs))
      << "F4 opened no full-screen overlay";
  ASSERT_TRUE(xdotool({"mousemove", "640", "400", "click", "1"}));
  ASSERT_TRUE(wait_until([&] { return !other_window([](const WindowView&) { return true; }); },
                         kWindowTimeoutMs))
      << "the overlay did not close";
  ASSERT_TRUE(minimised(main_));

  // A second start hands over to the running program and ends: the window comes forward.
  Child second;
  second.setProcessEnvironment(env_);
  second.setProcessChannelMode(QProcess::MergedChannels);
  second.start(program(), QStringList());
  ASSERT_TRUE(second.waitForFinished(kWindowTimeoutMs)) << "the second start did not end";
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.readAll().constData();
  EXPECT_EQ(visible_windows(second.processId()).size(), 0u);
  ASSERT_TRUE(
      wait_until([&] { return normal(main_) && active_window() == main_; }, kWindowTimeoutMs))
      << "the running window was not brought forward";
  EXPECT_EQ(program_.state(), QProcess::Running);

  // The dialog saves into the user's file. It opens on the engine, where the shipped local engine
  // leaves the account fields disabled: the service comes first in the list, then APP_ID; Enter
  // saves.
  // Brought forward, the window takes clicks only once Qt has drawn it: until then the button's
  // place shows the black root.
  ASSERT_TRUE(wait_until(
      [&] {
        const QPoint at =
            home_rect_.topLeft() + button_centre(home_rect_.size(), Button::kSettings);
        return QGuiApplication::primaryScreen()
                   ->grabWindow(0, at.x(), at.y(), 1, 1)
                   .toImage()
                   .pixel(0, 0) != qRgb(0, 0, 0);
      },
      kWindowTimeoutMs))
      << "the main window was not drawn again";
  ASSERT_NO_FATAL_FAILURE(click(Button::kSettings));
  std::optional<WindowId> dialog;
  ASSERT_TRUE(wait_until(
      [&] {
        dialog = other_window([](const WindowView&) { return true; });
        return dialog && active_window() == dialog;
      },
      kWindowTimeoutMs))
      << "the settings dialog did not open";
  ASSERT_TRUE(xdotool({"key", "Home", "Tab", "ctrl+a"}));
  ASSERT_TRUE(xdotool({"type", "--delay", "20", "installed-app"}));
  ASSERT_TRUE(xdotool({"key", "Return"}));
  ASSERT_TRUE(
      wait_until([&] { return read_all(settings_file()).contains("app_id = installed-app\n"); },
                 kWindowTimeoutMs))
      << read_all(settings_file()).constData();
  EXPECT_EQ(mode_of(settings_file()), 0600u);

  // kesto-ocr finds the same file.
  Child cli;
  cli.setProcessEnvironment(env_);
  cli.start(kPrefix + "/bin/kesto-ocr", {"config", "get", "kesto", "app_id"});
  ASSERT_TRUE(cli.waitForFinished(10000));
  EXPECT_EQ(cli.readAllStandardOutput().trimmed(), QByteArray("installed-app"));
  EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().constData();

  // Nothing was written beside the installed program.
  EXPECT_EQ(listing(kPrefix), installed_before_);
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
  return e2e::run_desktop_suite(argc, argv, "scripts/x11-session.sh");
}
