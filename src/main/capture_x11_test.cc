// Captures on a real X display with a window manager, driven by xdotool: the hotkey, the
// minimise and restore, and the pixels that reach the recogniser. Needs $DISPLAY (./test runs it
// under Xvfb and openbox); another process shows a known pattern beneath the main window.

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include "capture_geometry.h"
#include "global_hotkey.h"
#include "my_win.h"
#include "overlay_test_support.h"
#include "resource_path.h"
#include "screen_grab.h"

namespace {

constexpr int kQuadrant = 50;  // the pattern is 2 x 2 squares of this size
const QColor kColours[4] = {QColor(0, 128, 255), QColor(255, 200, 0), QColor(0, 200, 100),
                            QColor(120, 0, 200)};

class Pattern : public QWidget {
 public:
  Pattern() {
    setWindowTitle("pattern");
    setFixedSize(2 * kQuadrant, 2 * kQuadrant);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    for (int i = 0; i < 4; ++i) {
      painter.fillRect((i % 2) * kQuadrant, (i / 2) * kQuadrant, kQuadrant, kQuadrant, kColours[i]);
    }
  }
};

// The other application: shows the pattern, takes the focus and says where it is on screen.
int run_pattern(int argc, char** argv) {
  QApplication app(argc, argv);
  Pattern pattern;
  pattern.move(700, 300);
  pattern.show();
  QTimer::singleShot(300, [&] {
    pattern.activateWindow();
    const QPoint at = pattern.mapToGlobal(QPoint(0, 0));
    std::printf("%d %d\n", at.x(), at.y());
    std::fflush(stdout);
  });
  return app.exec();
}

QImage expected_pattern(QRect within_pattern) {
  QImage image(2 * kQuadrant, 2 * kQuadrant, QImage::Format_RGB32);
  for (int i = 0; i < 4; ++i) {
    QPainter(&image).fillRect((i % 2) * kQuadrant, (i / 2) * kQuadrant, kQuadrant, kQuadrant,
                              kColours[i]);
  }
  return image.copy(within_pattern);
}

bool near(QColor a, QColor b, int tolerance) {
  return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
         qAbs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

class CaptureX11Test : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir resources;
  std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
  std::unique_ptr<MyWin> win;
  QProcess pattern;
  QPoint pattern_at;

  // xdotool runs beside the event loop: a blocking call would stall the windows it drives.
  bool xdotool(const QStringList& arguments) {
    QProcess process;
    process.start("xdotool", arguments);
    if (!process.waitForStarted()) return false;
    QElapsedTimer waited;
    waited.start();
    while (process.state() != QProcess::NotRunning && waited.elapsed() < 10000) QTest::qWait(10);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  }

  bool overlay_ready() const {
    return win->screenshot != nullptr && win->screenshot->isVisible() &&
           win->screenshot->isFullScreen() && win->screenshot->windowHandle()->isExposed() &&
           win->screenshot->geometry() == QGuiApplication::primaryScreen()->geometry();
  }

  bool main_window_off_screen() const {
    return win->isMinimized() && !win->windowHandle()->isExposed();
  }

  bool main_window_back() const {
    return !win->isMinimized() && win->isVisible() && win->windowHandle()->isExposed();
  }

 private slots:
  void initTestCase() {
    QVERIFY(resources.isValid());
    settings::set_resource_directory(resources.path().toStdString());
    win = std::make_unique<MyWin>();
    win->engine = engine;
    // The main window lies over the pattern: the capture must not show it.
    const qreal scale = win->devicePixelRatioF();
    win->move(QPointF(600 / scale, 250 / scale).toPoint());
    win->show();
    QVERIFY(QTest::qWaitForWindowExposed(win.get()));

    // The other application is unscaled: its pattern lies on known device pixels.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_SCALE_FACTOR");
    pattern.setProcessEnvironment(environment);
    pattern.start(QCoreApplication::applicationFilePath(), {"--pattern"});
    QTRY_VERIFY_WITH_TIMEOUT(pattern.canReadLine(), 10000);
    const QList<QByteArray> at = pattern.readLine().trimmed().split(' ');
    QCOMPARE(at.size(), 2);
    pattern_at = QPoint(at[0].toInt(), at[1].toInt());
    QTRY_VERIFY(QApplication::activeWindow() == nullptr);  // the other application has the focus
  }

  void cleanupTestCase() {
    win.reset();
    pattern.kill();
    pattern.waitForFinished();
  }

  void grab_gives_what_qt_grabs_data() {
    QTest::addColumn<QRect>("area");
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    QTest::newRow("whole screen") << QRect();
    QTest::newRow("inside") << QRect(pattern_at, QSize(2 * kQuadrant, 2 * kQuadrant));
    QTest::newRow("bottom right corner")
        << QRect(QPoint(screen.width() - 33, screen.height() - 17), QSize(33, 17));
    QTest::newRow("partly off the screen") << QRect(QPoint(screen.width() - 10, 5), QSize(40, 8));
  }

  // The shared-memory grab and Qt's own agree to the pixel, and every pixel is opaque.
  void grab_gives_what_qt_grabs() {
    QFETCH(QRect, area);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage ours = grab_screen(screen, area).toImage();
    const QImage qts =
        (area.isNull() ? screen->grabWindow(0)
                       : screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(ours.format(), QImage::Format_RGB32);
    QCOMPARE(ours, qts);
    for (int y = 0; y < ours.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(ours.constScanLine(y));
      for (int x = 0; x < ours.width(); ++x) QCOMPARE(qAlpha(line[x]), 255);
    }
  }

  void f4_opens_the_overlay_over_another_application() {
    QVERIFY(xdotool({"key", "F4"}));
    QTRY_VERIFY(overlay_ready());
    QVERIFY(main_window_off_screen());
    QVERIFY(!win->screenshot->is_precision);

    // The overlay shows the screen as it was, dimmed until a selection is dragged.
    QTest::qWait(50);  // its first paint
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    for (int i = 0; i < 4; ++i) {
      const QColor under = kColours[i];
      const QColor seen = screen.pixelColor(
          pattern_at + QPoint((i % 2) * kQuadrant + 25, (i / 2) * kQuadrant + 25));
      const qreal keep = 1 - 110 / 255.0;
      const QColor dimmed(qRound(keep * under.red()), qRound(keep * under.green()),
                          qRound(keep * under.blue()));
      QVERIFY2(near(seen, dimmed, 2), qPrintable(seen.name() + " vs " + dimmed.name()));
    }
  }

  void drag_recognises_exactly_the_pixels_beneath() {
    QVERIFY(overlay_ready());
    const QPoint from = pattern_at + QPoint(20, 30);
    const QPoint to = pattern_at + QPoint(90, 80);
    const auto text = [](QPoint p) {
      return QString::number(p.x()) + " " + QString::number(p.y());
    };
    QVERIFY(xdotool(QString("mousemove %1 mousedown 1 sleep 0.05 mousemove %2 sleep 0.05 "
                            "mousemove %3 sleep 0.05 mouseup 1")
                        .arg(text(from), text((from + to) / 2), text(to))
                        .split(' ')));
    QTRY_COMPARE(engine->jobs().size(), size_t(1));
    const QImage png = decode_png(engine->jobs().front().png);
    QCOMPARE(png, expected_pattern(QRect(20, 30, 70, 50)));
    QTRY_VERIFY(main_window_back());
    QVERIFY(!win->screenshot->isVisible());
    QTRY_COMPARE(win->textEdit->toPlainText(), QString("recognised"));
  }

  void click_without_movement_cancels() {
    QVERIFY(main_window_back());
    // As after a click on its button: the window manager animates a focused window's minimise.
    win->activateWindow();
    QTRY_VERIFY(win->isActiveWindow());
    QVERIFY(xdotool({"key", "F4"}));
    QTRY_VERIFY(overlay_ready());
    QVERIFY(main_window_off_screen());
    const QImage snapshot = win->screenshot->snapshot().toImage();
    QVERIFY(xdotool({"mousemove", "300", "300", "click", "1"}));
    QTRY_VERIFY(!win->screenshot->isVisible());
    // The snapshot is the screen without our windows: no trace of the minimise either.
    QTRY_COMPARE(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), snapshot);
    QCOMPARE(engine->jobs().size(), size_t(1));
    QVERIFY(main_window_off_screen());
    QCOMPARE(win->textEdit->toPlainText(), QString("recognised"));
    win->showNormal();
    QTRY_VERIFY(main_window_back());
  }

  // At any scale factor (the suite runs again under QT_SCALE_FACTOR 2 and 1.5) the PNG holds
  // exactly the device pixels under the selection, rounded outwards.
  void drag_at_any_scale_holds_the_device_pixels() {
    if (!main_window_back()) {
      win->showNormal();
      QTRY_VERIFY(main_window_back());
    }
    const size_t before = engine->jobs().size();
    QVERIFY(xdotool({"key", "F4"}));
    QTRY_VERIFY(overlay_ready());
    // xdotool speaks device pixels; the corners straddle the pattern's quadrant borders.
    const QPoint from = pattern_at + QPoint(21, 31);
    const QPoint to = pattern_at + QPoint(77, 68);
    const auto text = [](QPoint p) {
      return QString::number(p.x()) + " " + QString::number(p.y());
    };
    QVERIFY(xdotool(QString("mousemove %1 mousedown 1 sleep 0.05 mousemove %2 sleep 0.05 "
                            "mousemove %3 sleep 0.05 mouseup 1")
                        .arg(text(from), text((from + to) / 2), text(to))
                        .split(' ')));
    QTRY_COMPARE(engine->jobs().size(), before + 1);
    const qreal scale = win->devicePixelRatioF();
    const QSize device_screen = QGuiApplication::primaryScreen()->geometry().size() * scale;
    const QRect device =
        device_region(win->screenshot->start, win->screenshot->end, scale, device_screen);
    // Device pixels, not logical ones: about the size dragged on the X screen.
    QVERIFY2(qAbs(device.width() - 56) <= 2 && qAbs(device.height() - 37) <= 2,
             qPrintable(QString("%1x%2").arg(device.width()).arg(device.height())));
    const QImage png = decode_png(engine->jobs().back().png);
    QCOMPARE(png, expected_pattern(device.translated(-pattern_at)));
    QTRY_VERIFY(main_window_back());
  }

  void hotkey_held_elsewhere_is_refused() {
    // The main window holds F4 in this process's other connection: X refuses a second grab.
    GlobalHotkey second("F4", [] {});
    QVERIFY(!second.active());
    QVERIFY(xdotool({"key", "F4"}));
    QTRY_VERIFY(overlay_ready());  // the first grab still works
    QVERIFY(xdotool({"key", "Escape"}));
    win->screenshot->close();
    win->showNormal();
    QTRY_VERIFY(main_window_back());
  }

  void hotkey_with_lock_keys_data() {
    QTest::addColumn<QString>("lock");
    QTest::newRow("no lock") << "";
    QTest::newRow("Caps Lock") << "Caps_Lock";
    QTest::newRow("Num Lock") << "Num_Lock";
  }

  // One activation per press, also with a lock key on, on the hotkey's own thread.
  void hotkey_with_lock_keys() {
    QFETCH(QString, lock);
    std::atomic<int> presses{0};
    std::atomic<bool> on_gui_thread{false};
    const std::thread::id gui = std::this_thread::get_id();
    {
      GlobalHotkey hotkey("F7", [&] {
        ++presses;
        if (std::this_thread::get_id() == gui) on_gui_thread = true;
      });
      QVERIFY(hotkey.active());
      if (!lock.isEmpty()) QVERIFY(xdotool({"key", lock}));
      QVERIFY(xdotool({"key", "F7"}));
      if (!lock.isEmpty()) QVERIFY(xdotool({"key", lock}));
      QTRY_COMPARE(presses.load(), 1);
      // Held down past the repeat delay: still one activation.
      QVERIFY(xdotool({"keydown", "F7", "sleep", "0.8", "keyup", "F7"}));
      QTRY_COMPARE(presses.load(), 2);
      QTest::qWait(100);
      QCOMPARE(presses.load(), 2);
    }  // stops and joins here; a hang fails by the test's time-out
    QVERIFY(!on_gui_thread);
  }
};

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--pattern") == 0) return run_pattern(argc, argv);
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    std::fprintf(stderr, "skipped: DISPLAY is unset (run under scripts/x11-session.sh)\n");
    return 77;
  }
  if (QStandardPaths::findExecutable("xdotool").isEmpty()) {
    std::fprintf(stderr, "skipped: xdotool is not installed\n");
    return 77;
  }
  QApplication app(argc, argv);
  CaptureX11Test test;
  return QTest::qExec(&test, argc, argv);
}

#include "capture_x11_test.moc"
