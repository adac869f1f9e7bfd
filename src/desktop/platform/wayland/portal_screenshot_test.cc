// The Wayland platform: its snapshot through a fake screenshot portal on a private session bus
// (ctest runs this inside dbus-run-session), and how a window leaves the screen. Qt's offscreen
// platform has one 800x600 screen.

#include <memory>
#include <optional>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QtTest>

#include "platform/platform.h"
#include "platform/wayland/wayland_platform.h"

namespace {

// What the fake portal answers.
enum class Answer { picture, refused, cancelled, missing_file };

// Serves org.freedesktop.portal.Screenshot on a connection of its own, as the real portal does:
// the request's path made from the caller's unique name and its token, the reply first, then
// Response on that path.
class FakePortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")

 public:
  FakePortal(Answer answer, QString file) : answer_(answer), file_(std::move(file)) {
    bus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal")));
  }
  ~FakePortal() override {
    bus_->unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    bus_->unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    bus_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
  }

  bool serve() {
    return bus_->registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                QDBusConnection::ExportAllSlots) &&
           bus_->registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
  }

  int calls = 0;
  QVariantMap options;

 public slots:
  QDBusObjectPath Screenshot(const QString&, const QVariantMap& given,
                             const QDBusMessage& message) {
    ++calls;
    options = given;
    QString sender = message.service();
    sender.remove(':');
    sender.replace('.', '_');
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                             .arg(sender, given.value("handle_token").toString());
    QTimer::singleShot(0, this, [this, path] { respond(path); });
    return QDBusObjectPath(path);
  }

 private:
  void respond(const QString& path) {
    uint code = 0;
    QVariantMap results;
    switch (answer_) {
      case Answer::refused:
        code = 1;
        break;
      case Answer::cancelled:
        code = 2;
        break;
      case Answer::picture:
      case Answer::missing_file:
        results.insert("uri", QUrl::fromLocalFile(file_).toString());
        break;
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
    signal << code << results;
    bus_->send(signal);
  }

  Answer answer_;
  QString file_;
  std::unique_ptr<QDBusConnection> bus_;
};

}  // namespace

Q_DECLARE_METATYPE(Answer)

class PortalScreenshotTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run inside dbus-run-session");
    QVERIFY2(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
                 "org.freedesktop.portal.Desktop"),
             "a portal runs on this bus already");
    const QList<QScreen*> screens = QGuiApplication::screens();
    QCOMPARE(screens.size(), 1);
    QCOMPARE(screens.front()->geometry(), QRect(0, 0, 800, 600));
  }

  void snapshot_data() {
    QTest::addColumn<bool>("portal");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("message");  // empty: the picture comes
    QTest::newRow("success") << true << Answer::picture << "";
    QTest::newRow("refused") << true << Answer::refused << "允许本程序截屏";
    QTest::newRow("cancelled") << true << Answer::cancelled << "截屏已取消";
    QTest::newRow("file gone") << true << Answer::missing_file << "读不出";
    QTest::newRow("no portal") << false << Answer::picture << "xdg-desktop-portal-wlr";
  }
  void snapshot() {
    QFETCH(bool, portal);
    QFETCH(Answer, answer);
    QFETCH(QString, message);
    QTemporaryDir folder;
    const QString file = folder.path() + "/out.png";
    QImage desktop(800, 600, QImage::Format_RGB32);
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) desktop.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    }
    if (answer == Answer::picture) QVERIFY(desktop.save(file, "PNG"));

    std::optional<FakePortal> fake;
    if (portal) {
      fake.emplace(answer, file);
      QVERIFY(fake->serve());
    }
    const std::unique_ptr<platform::Platform> wayland = platform::make_wayland_platform();
    std::optional<platform::Snapshot> taken;
    wayland->take_snapshot([&](platform::Snapshot snapshot) { taken = std::move(snapshot); });
    // Never before the portal has answered, from the event loop.
    QVERIFY(!taken);
    QTRY_VERIFY(taken.has_value());

    if (portal) {
      QCOMPARE(fake->calls, 1);
      QCOMPARE(fake->options.value("interactive"), QVariant(false));
      QVERIFY(fake->options.value("handle_token").toString().size() > 0);
    }
    if (message.isEmpty()) {
      QVERIFY2(taken->ok(), qPrintable(taken->message()));
      QCOMPARE(taken->screens().size(), size_t(1));
      const QPixmap& screen = taken->screens().front();
      QCOMPARE(screen.devicePixelRatio(), 1.0);
      QCOMPARE(screen.toImage().convertToFormat(QImage::Format_RGB32), desktop);
      QVERIFY2(!QFile::exists(file), "the portal's file is left behind");
    } else {
      QVERIFY(!taken->ok());
      QVERIFY2(taken->message().contains(message), qPrintable(taken->message()));
      QVERIFY(!taken->message().contains('\n'));
    }
  }

  // A window on the screen is hidden at once (a minimised Wayland window cannot be brought
  // back by the program), and the compositor is given time to drop it before `then`; one that
  // is not on the screen goes and `then` runs at once.
  void leave_screen_data() {
    QTest::addColumn<bool>("shown");
    QTest::newRow("on the screen") << true;
    QTest::newRow("never shown") << false;
  }
  void leave_screen() {
    QFETCH(bool, shown);
    QWindow window;
    window.resize(200, 100);
    if (shown) {
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    int withdrawn = 0;
    int minimised = 0;
    bool then = false;
    const std::unique_ptr<platform::Platform> wayland = platform::make_wayland_platform();
    wayland->leave_screen(platform::LeavingWindow{&window,
                                                  [&] {
                                                    window.hide();
                                                    ++withdrawn;
                                                  },
                                                  [&] { ++minimised; }},
                          [&] { then = true; });
    QCOMPARE(withdrawn, 1);
    QCOMPARE(minimised, 0);
    QCOMPARE(then, !shown);
    QTRY_VERIFY(then);
  }

  // A second request gets a token of its own, so an answer to the first is never taken for it.
  void every_request_has_its_own_token() {
    QTemporaryDir folder;
    FakePortal fake(Answer::cancelled, folder.path() + "/out.png");
    QVERIFY(fake.serve());
    const std::unique_ptr<platform::Platform> wayland = platform::make_wayland_platform();
    int answered = 0;
    wayland->take_snapshot([&](platform::Snapshot) { ++answered; });
    QTRY_COMPARE(fake.calls, 1);
    const QString first = fake.options.value("handle_token").toString();
    wayland->take_snapshot([&](platform::Snapshot) { ++answered; });
    QTRY_COMPARE(answered, 2);
    QCOMPARE(fake.calls, 2);
    QVERIFY(fake.options.value("handle_token").toString() != first);
  }
};

QTEST_MAIN(PortalScreenshotTest)
#include "portal_screenshot_test.moc"
