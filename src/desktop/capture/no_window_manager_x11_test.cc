// Captures on an X display without a window manager (scripts/x11-session.sh
// --no-window-manager): nothing iconifies a window there, so the main window is withdrawn while
// the overlay is up, and the program lives on after a cancel. Driven by xdotool.

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "known_pattern.h"
#include "platform/x11/window_manager_x11.h"
#include "settings/resource_path.h"
#include "testing/overlay_test_support.h"
#include "testing/x11_test_support.h"
#include "windows/my_win.h"

class NoWindowManagerTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir resources;
  std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
  std::unique_ptr<MyWin> win;
  QProcess pattern;
  QPoint pattern_at;

  bool overlay_ready() const {
    return win->screenshot != nullptr && win->screenshot->isVisible() &&
           win->screenshot->windowHandle()->isExposed();
  }

  // What the overlay shows where the other application's pattern lies.
  QImage snapshot_of_pattern() const {
    return win->screenshot->snapshot()
        .toImage()
        .convertToFormat(QImage::Format_RGB32)
        .copy(QRect(pattern_at, e2e::known_pattern().size()));
  }

 private slots:
  void initTestCase() {
    QVERIFY(!window_manager_running());
    QVERIFY(resources.isValid());
    QVERIFY(use_test_settings(resources.path()));
    // Without a window manager the window mapped last lies on top: the pattern first.
    const auto shown = start_pattern_window(pattern, KESTO_PATTERN_WINDOW, QPoint(300, 200));
    QVERIFY(shown);
    pattern_at = *shown;
    win = std::make_unique<MyWin>(platform::choose_platform(), files_in(resources.path()));
    win->engine = engine;
    win->move(pattern_at - QPoint(40, 30));  // over the pattern
    win->show();
    QVERIFY(QTest::qWaitForWindowExposed(win.get()));
    QTest::qWait(200);  // the hotkey is grabbed once the window is up
  }

  void cleanupTestCase() {
    win.reset();
    pattern.kill();
    pattern.waitForFinished();
  }

  void capture_cancel_capture_again_then_deliver() {
    QSignalSpy last_window_closed(qApp, &QGuiApplication::lastWindowClosed);
    for (int attempt = 0; attempt < 2; ++attempt) {
      QVERIFY(xdotool({"key", "F4"}));
      QTRY_VERIFY(overlay_ready());
      // Withdrawn, not mapped "minimised" in the overlay's picture.
      QVERIFY(!win->isVisible());
      QCOMPARE(snapshot_of_pattern(), e2e::known_pattern());
      if (attempt == 0) {
        // Esc in the program's own event loop, where closing the last window on the screen
        // would end it.
        QTimer::singleShot(0, qApp, [this] {
          xdotool({"key", "Escape"});
          // Checked once the loop has ended.
          static_cast<void>(
              QTest::qWaitFor([this] { return !win->screenshot->isVisible(); }, 5000));
          QTest::qWait(100);
          QCoreApplication::exit(0);
        });
        QApplication::exec();
        QVERIFY(!win->screenshot->isVisible());
        QVERIFY(!win->isVisible());
      }
    }
    // The program goes on with no window on the screen.
    QCOMPARE(last_window_closed.count(), 0);

    const QPoint from = pattern_at + QPoint(20, 30);
    QVERIFY(xdotool(QString("mousemove %1 %2 mousedown 1 sleep 0.05 mousemove %3 %4 sleep 0.05 "
                            "mouseup 1")
                        .arg(from.x())
                        .arg(from.y())
                        .arg(from.x() + 70)
                        .arg(from.y() + 50)
                        .split(' ')));
    QTRY_COMPARE(engine->jobs().size(), size_t(1));
    QCOMPARE(decode_png(engine->jobs().back().png), e2e::known_pattern().copy(20, 30, 70, 50));
    QTRY_VERIFY(win->isVisible() && win->windowHandle()->isExposed());
    QTRY_COMPARE(win->textEdit->toPlainText(), QString("recognised"));
  }
};

int main(int argc, char** argv) {
  if (const auto skip = skip_without_x11()) return *skip;
  QApplication app(argc, argv);
  NoWindowManagerTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "no_window_manager_x11_test.moc"
