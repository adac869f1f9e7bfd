// Captures on a real X display with a window manager, driven by xdotool: the hotkey, the
// minimise and restore, and the pixels that reach the recogniser. Needs $DISPLAY (./test runs it
// under Xvfb and openbox); another process (kesto_pattern_window) shows the known pattern
// beneath the main window.

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include "capture/desktop_geometry.h"
#include "known_pattern.h"
#include "platform/x11/x11_global_hotkey.h"
#include "platform/x11/x11_screen_grab.h"
#include "settings/resource_path.h"
#include "testing/overlay_test_support.h"
#include "testing/x11_test_support.h"
#include "windows/my_win.h"

namespace {

constexpr int kQuadrant = 50;  // spots 50 px apart inside the known pattern

// Every pixel's alpha byte is 0xff, as RGB32 promises (QImage's == ignores that byte).
bool opaque(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(line[x]) != 255) return false;
    }
  }
  return true;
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

  // Drags from `from` to `to` (device pixels, as xdotool speaks) with the left button.
  bool drag(QPoint from, QPoint to) {
    const auto text = [](QPoint p) {
      return QString::number(p.x()) + " " + QString::number(p.y());
    };
    return xdotool(QString("mousemove %1 mousedown 1 sleep 0.05 mousemove %2 sleep 0.05 "
                           "mousemove %3 sleep 0.05 mouseup 1")
                       .arg(text(from), text((from + to) / 2), text(to))
                       .split(' '));
  }

  void open_overlay() {
    QVERIFY(xdotool({"key", "F4"}));
    QTRY_VERIFY(overlay_ready());
  }

 private slots:
  void initTestCase() {
    QVERIFY(resources.isValid());
    QVERIFY(use_test_settings(resources.path()));
    win = std::make_unique<MyWin>(platform::choose_platform(), files_in(resources.path()));
    win->engine = engine;
    // The main window lies over the pattern: the capture must not show it.
    const qreal scale = win->devicePixelRatioF();
    win->move(QPointF(600 / scale, 250 / scale).toPoint());
    win->show();
    QVERIFY(QTest::qWaitForWindowExposed(win.get()));

    // The other application is unscaled: its pattern lies on known device pixels.
    const auto shown = start_pattern_window(pattern, KESTO_PATTERN_WINDOW, QPoint(700, 300));
    QVERIFY(shown);
    pattern_at = *shown;
    QTRY_VERIFY(QApplication::activeWindow() == nullptr);  // the other application has the focus
  }

  // Every test starts from the main window shown and no overlay, whatever the one before left.
  void init() {
    if (win->screenshot != nullptr && win->screenshot->isVisible()) win->screenshot->close();
    if (!main_window_back()) win->showNormal();
    QTRY_VERIFY(main_window_back());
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
    const QImage ours = grab_screen_x11(screen, area).toImage();
    const QImage qts =
        (area.isNull() ? screen->grabWindow(0)
                       : screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(ours.format(), QImage::Format_RGB32);
    QCOMPARE(ours, qts);
    QVERIFY(opaque(ours));
  }

  // An overlay's snapshots stay in the shared memory the server wrote them to: they equal Qt's
  // grab, and a grab made while they live (the screen changed meanwhile) leaves them as they were.
  void snapshots_in_place_outlive_later_grabs() {
    QScreen* screen = QGuiApplication::primaryScreen();
    const auto qts = [screen] {
      return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const std::vector<QPixmap> held = grab_screens_x11({screen});
    QCOMPARE(held.size(), size_t(1));
    const QImage as_taken = held.front().toImage().copy();
    QCOMPARE(as_taken, qts());
    QVERIFY(opaque(as_taken));

    win->hide();  // the pattern beneath it shows
    QTRY_VERIFY(grab_screen_x11(screen).toImage() != as_taken);
    const std::vector<QPixmap> later = grab_screens_x11({screen});
    QCOMPARE(later.front().toImage(), qts());
    QVERIFY(later.front().toImage() != as_taken);
    QCOMPARE(held.front().toImage(), as_taken);
  }

  void f4_opens_the_overlay_over_another_application() {
    open_overlay();
    QVERIFY(main_window_off_screen());
    QVERIFY(!win->screenshot->is_precision);

    // The overlay shows the screen as it was, dimmed until a selection is dragged.
    QTest::qWait(50);  // its first paint
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    for (int i = 0; i < 4; ++i) {
      const QPoint spot((i % 2) * kQuadrant + 25, (i / 2) * kQuadrant + 25);
      const QColor under = e2e::known_pattern().pixelColor(spot);
      const QColor seen = screen.pixelColor(pattern_at + spot);
      const qreal keep = 1 - 110 / 255.0;
      const QColor dimmed(qRound(keep * under.red()), qRound(keep * under.green()),
                          qRound(keep * under.blue()));
      QVERIFY2(near(seen, dimmed, 2), qPrintable(seen.name() + " vs " + dimmed.name()));
    }
  }

  void drag_recognises_exactly_the_pixels_beneath() {
    win->textEdit->clear();
    const size_t before = engine->jobs().size();
    open_overlay();
    QVERIFY(drag(pattern_at + QPoint(20, 30), pattern_at + QPoint(90, 80)));
    QTRY_COMPARE(engine->jobs().size(), before + 1);
    const QImage png = decode_png(engine->jobs().back().png);
    QCOMPARE(png, e2e::known_pattern().copy(QRect(20, 30, 70, 50)));
    QTRY_VERIFY(main_window_back());
    QVERIFY(!win->screenshot->isVisible());
    QTRY_COMPARE(win->textEdit->toPlainText(), QString("recognised"));
  }

  void click_without_movement_cancels() {
    win->textEdit->setPlainText("kept");
    const size_t before = engine->jobs().size();
    // As after a click on its button: the window manager animates a focused window's minimise.
    win->activateWindow();
    QTRY_VERIFY(win->isActiveWindow());
    open_overlay();
    QVERIFY(main_window_off_screen());
    const QImage snapshot = win->screenshot->snapshot().toImage();
    QVERIFY(xdotool({"mousemove", "300", "300", "click", "1"}));
    QTRY_VERIFY(!win->screenshot->isVisible());
    // The snapshot is the screen without our windows: no trace of the minimise either.
    QTRY_COMPARE(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), snapshot);
    QCOMPARE(engine->jobs().size(), before);
    QVERIFY(main_window_off_screen());
    QCOMPARE(win->textEdit->toPlainText(), QString("kept"));
  }

  // At any scale factor (the suite runs again under QT_SCALE_FACTOR 2 and 1.5) the PNG holds
  // exactly the device pixels under the selection, rounded outwards.
  void drag_at_any_scale_holds_the_device_pixels() {
    const size_t before = engine->jobs().size();
    open_overlay();
    // The corners straddle the pattern's quadrant borders.
    QVERIFY(drag(pattern_at + QPoint(21, 31), pattern_at + QPoint(77, 68)));
    QTRY_COMPARE(engine->jobs().size(), before + 1);
    const qreal scale = win->devicePixelRatioF();
    const QSize device_screen = QGuiApplication::primaryScreen()->geometry().size() * scale;
    const DeviceSelection selection =
        device_selection({ScreenArea{QRect(QPoint(0, 0), device_screen), scale}}, 0,
                         win->screenshot->start, win->screenshot->end);
    QCOMPARE(selection.pieces.size(), size_t(1));
    const QRect device = selection.pieces.front().source;
    // Device pixels, not logical ones: about the size dragged on the X screen.
    QVERIFY2(qAbs(device.width() - 56) <= 2 && qAbs(device.height() - 37) <= 2,
             qPrintable(QString("%1x%2").arg(device.width()).arg(device.height())));
    const QImage png = decode_png(engine->jobs().back().png);
    QCOMPARE(png, e2e::known_pattern().copy(device.translated(-pattern_at)));
    QTRY_VERIFY(main_window_back());
  }

  void hotkey_held_elsewhere_is_refused() {
    // The main window holds F4 in this process's other connection: X refuses a second grab.
    X11GlobalHotkey second("F4", [] {});
    QVERIFY(!second.active());
    open_overlay();  // the first grab still works
    QVERIFY(xdotool({"key", "Escape"}));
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
      X11GlobalHotkey hotkey("F7", [&] {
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
  if (const auto skip = skip_without_x11()) return *skip;
  QApplication app(argc, argv);
  CaptureX11Test test;
  return QTest::qExec(&test, argc, argv);
}

#include "capture_x11_test.moc"
