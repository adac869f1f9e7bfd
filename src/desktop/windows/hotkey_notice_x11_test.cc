// The main window on a real X display when another client already holds F4: it says so, and a
// capture started by its button still works. Needs $DISPLAY (./test runs it under Xvfb and
// openbox) and xdotool.

#include <cstdio>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "hotkey_notice.h"
#include "platform/x11/x11_global_hotkey.h"
#include "settings/resource_path.h"
#include "testing/overlay_test_support.h"
#include "testing/x11_test_support.h"
#include "windows/my_win.h"

class HotkeyNoticeX11Test : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir resources;

  static bool overlay_ready(const MyWin& win) {
    return win.screenshot != nullptr && win.screenshot->isVisible() &&
           win.screenshot->isFullScreen() && win.screenshot->windowHandle()->isExposed() &&
           win.screenshot->geometry() == QGuiApplication::primaryScreen()->geometry();
  }

  static QString point(QPoint p) { return QString::number(p.x()) + " " + QString::number(p.y()); }

 private slots:
  void initTestCase() {
    QVERIFY(resources.isValid());
    QVERIFY(use_test_settings(resources.path()));
  }

  void taken_f4_is_named_and_the_button_still_captures() {
    // Another X client (this process's own connection, apart from the window's) holds F4.
    auto holder = std::make_unique<X11GlobalHotkey>("F4", [] {});
    QVERIFY(holder->active());

    auto engine = std::make_shared<FakeEngine>();
    MyWin win(platform::choose_platform(), files_in(resources.path()));
    win.engine = engine;
    win.move(300, 200);
    win.show();
    QVERIFY(QTest::qWaitForWindowExposed(&win));
    // The hotkey is asked for once the window is up; the line follows it.
    QTRY_VERIFY(win.hotkey() != nullptr);
    QVERIFY(!win.hotkey()->active());
    QVERIFY(win.hotkey_note != nullptr);
    QTRY_VERIFY(win.hotkey_note->isVisible());
    QVERIFY2(win.hotkey_note->text().contains(QStringLiteral("已被其他程序占用")),
             qPrintable(win.hotkey_note->text()));
    QVERIFY(win.hotkey_note->text().startsWith(QStringLiteral("F4")));
    // The line stands in the window, clear of the text box and of the buttons.
    QVERIFY(!win.hotkey_note->geometry().intersects(win.textEdit->geometry()));
    QVERIFY(!win.hotkey_note->geometry().intersects(win.btn->geometry()));

    // F4 goes to the other client: nothing opens.
    QVERIFY(xdotool({"key", "F4"}));
    QTest::qWait(300);
    QVERIFY(win.screenshot == nullptr);

    const QPoint button = win.btn->mapToGlobal(win.btn->rect().center());
    QVERIFY(xdotool(("mousemove " + point(button) + " click 1").split(' ')));
    QTRY_VERIFY_WITH_TIMEOUT(overlay_ready(win), 10000);
    QVERIFY(!win.screenshot->is_precision);
    const QPoint from(100, 100), to(220, 180);
    QVERIFY(xdotool(QString("mousemove %1 mousedown 1 sleep 0.05 mousemove %2 sleep 0.05 "
                            "mousemove %3 sleep 0.05 mouseup 1")
                        .arg(point(from), point((from + to) / 2), point(to))
                        .split(' ')));
    QTRY_COMPARE_WITH_TIMEOUT(win.textEdit->toPlainText(), QString("recognised"), 10000);
    QCOMPARE(engine->jobs().size(), size_t(1));
    QCOMPARE(decode_png(engine->jobs().front().png).size(), QSize(120, 80));
    QTRY_COMPARE_WITH_TIMEOUT(win.textEdit->toPlainText(), QString("recognised"), 10000);
  }

  void working_f4_adds_nothing() {
    MyWin win(platform::choose_platform(), files_in(resources.path()));
    win.show();
    QTRY_VERIFY(win.hotkey() != nullptr);
    QVERIFY(win.hotkey()->active());
    QVERIFY(win.hotkey_note == nullptr);
    QVERIFY(win.findChild<QLabel*>(QStringLiteral("hotkeyNote")) == nullptr);
  }

  void other_desktops_are_named() {
    const QString native = hotkey_notice("wayland", nullptr, true);
    QVERIFY2(native.startsWith(QStringLiteral("F4")) && native.contains("wayland"),
             qPrintable(native));
    // Through XWayland the grab succeeds, yet F4 reaches it only from X11 windows.
    X11GlobalHotkey hotkey("F9", [] {});
    QVERIFY(hotkey.active());
    QVERIFY(hotkey_notice("xcb", &hotkey, false).isEmpty());
    const QString xwayland = hotkey_notice("xcb", &hotkey, true);
    QVERIFY2(xwayland.startsWith(QStringLiteral("F4")) && xwayland.contains("Wayland"),
             qPrintable(xwayland));
  }
};

int main(int argc, char** argv) {
  if (const auto skip = skip_without_x11()) return *skip;
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  QApplication::setStyle("Fusion");
  HotkeyNoticeX11Test test;
  return QTest::qExec(&test, argc, argv);
}

#include "hotkey_notice_x11_test.moc"
