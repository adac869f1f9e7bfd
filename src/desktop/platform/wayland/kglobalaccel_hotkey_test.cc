// F4 on KDE's Wayland session: the Wayland platform registers it with a fake kglobalaccel on a
// private session bus (ctest runs this inside dbus-run-session) and starts a capture on the
// service's signal; another shortcut holding F4, and no service at all, are told apart.

#include <memory>
#include <optional>
#include <vector>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QGuiApplication>
#include <QtTest>

#include "kglobalaccel_hotkey.h"
#include "platform/platform.h"
#include "platform/wayland/wayland_platform.h"

namespace {

const QString kComponentPath = QStringLiteral("/component/kesto_grab");

// Serves org.kde.KGlobalAccel on a connection of its own and records what it is asked. A key
// held by another component's shortcut is not given away; the default is recorded all the same.
class FakeKGlobalAccel : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.KGlobalAccel")

 public:
  explicit FakeKGlobalAccel(QStringList f4_holder) : f4_holder_(std::move(f4_holder)) {
    bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
        QDBusConnection::SessionBus, QStringLiteral("fake-kglobalaccel")));
  }
  ~FakeKGlobalAccel() override {
    bus_->unregisterObject(QStringLiteral("/kglobalaccel"));
    bus_->unregisterService(QStringLiteral("org.kde.kglobalaccel"));
    bus_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-kglobalaccel"));
  }

  bool serve() {
    return bus_->registerObject(QStringLiteral("/kglobalaccel"), this,
                                QDBusConnection::ExportAllSlots) &&
           bus_->registerService(QStringLiteral("org.kde.kglobalaccel"));
  }

  void press(const QString& component, const QString& action) {
    QDBusMessage signal = QDBusMessage::createSignal(
        kComponentPath, "org.kde.kglobalaccel.Component", "globalShortcutPressed");
    signal << component << action << qlonglong(1234);
    bus_->send(signal);
  }

  struct SetCall {
    QStringList action;
    QList<int> keys;
    uint flags;
  };
  std::vector<QStringList> registered;
  std::vector<SetCall> set_calls;
  std::vector<QStringList> inactive;

 public slots:
  void doRegister(const QStringList& action) { registered.push_back(action); }

  QList<int> setShortcut(const QStringList& action, const QList<int>& keys, uint flags) {
    set_calls.push_back({action, keys, flags});
    if ((flags & 8) != 0) return keys;
    if (!f4_holder_.isEmpty() && keys.contains(Qt::Key_F4)) return {};
    return keys;
  }

  QDBusObjectPath getComponent(const QString& component) {
    return QDBusObjectPath(component == "kesto-grab" ? kComponentPath : "/component/other");
  }

  QStringList action(int key) { return key == Qt::Key_F4 ? f4_holder_ : QStringList(); }

  void setInactive(const QStringList& action) { inactive.push_back(action); }

 private:
  QStringList f4_holder_;
  std::unique_ptr<QDBusConnection> bus_;
};

enum class Service { none, f4_free, f4_taken };

}  // namespace

Q_DECLARE_METATYPE(Service)
Q_DECLARE_METATYPE(GlobalHotkey::State)

class KGlobalAccelHotkeyTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run inside dbus-run-session");
    QVERIFY2(
        !QDBusConnection::sessionBus().interface()->isServiceRegistered("org.kde.kglobalaccel"),
        "a kglobalaccel runs on this bus already");
  }

  void cleanup() { qunsetenv("XDG_CURRENT_DESKTOP"); }

  void registration_data() {
    QTest::addColumn<Service>("service");
    QTest::addColumn<GlobalHotkey::State>("state");
    QTest::addColumn<QString>("taken_by");
    QTest::newRow("registered") << Service::f4_free << GlobalHotkey::State::kActive << "";
    QTest::newRow("taken") << Service::f4_taken << GlobalHotkey::State::kTaken
                           << "kwin: Show Desktop";
    QTest::newRow("no service") << Service::none << GlobalHotkey::State::kFailed << "";
  }
  void registration() {
    QFETCH(Service, service);
    QFETCH(GlobalHotkey::State, state);
    QFETCH(QString, taken_by);
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    std::optional<FakeKGlobalAccel> fake;
    if (service != Service::none) {
      fake.emplace(service == Service::f4_taken ? QStringList{"kwin", "Show Desktop"}
                                                : QStringList());
      QVERIFY(fake->serve());
    }
    const std::unique_ptr<platform::Platform> wayland = platform::make_wayland_platform();
    int pressed = 0;
    std::unique_ptr<GlobalHotkey> hotkey = wayland->grab_hotkey("F4", [&] { ++pressed; });
    QVERIFY(hotkey != nullptr);
    int changes = 0;
    hotkey->on_state_changed([&] { ++changes; });
    // Nothing is waited for: the answer comes from the event loop.
    QCOMPARE(hotkey->state(), GlobalHotkey::State::kPending);
    QTRY_COMPARE(changes, 1);
    QCOMPARE(hotkey->state(), state);
    QCOMPARE(QString::fromStdString(hotkey->taken_by()), taken_by);
    if (!fake) return;

    const QStringList action{"kesto-grab", "capture", "Kesto Grab", "截图识别"};
    QCOMPARE(fake->registered, std::vector<QStringList>{action});
    // F4 as the default, then as the key of a running program.
    QCOMPARE(fake->set_calls.size(), size_t(2));
    for (const auto& call : fake->set_calls) {
      QCOMPARE(call.action, action);
      QCOMPARE(call.keys, QList<int>{Qt::Key_F4});
    }
    QCOMPARE(fake->set_calls[0].flags, 8u);
    QCOMPARE(fake->set_calls[1].flags, 2u);

    // Presses for another component or action are not ours; a press of ours starts a capture
    // once. The signals arrive in order, so the last one shows the others have been seen.
    fake->press("other", "capture");
    fake->press("kesto-grab", "other");
    fake->press("kesto-grab", "capture");
    QTRY_COMPARE(pressed, 1);
    QTest::qWait(50);
    QCOMPARE(pressed, 1);

    // Let go: the service is told, and a press then reaches nothing.
    hotkey.reset();
    fake->press("kesto-grab", "capture");
    QTRY_COMPARE(fake->inactive.size(), size_t(1));
    QCOMPARE(fake->inactive.front(), action);
    QCOMPARE(pressed, 1);
  }

  // Only KDE has the service: elsewhere nothing is asked of the bus.
  void other_desktops_have_none() {
    FakeKGlobalAccel fake{QStringList()};
    QVERIFY(fake.serve());
    const std::unique_ptr<platform::Platform> wayland = platform::make_wayland_platform();
    for (const char* desktop : {"GNOME", "sway", ""}) {
      qputenv("XDG_CURRENT_DESKTOP", desktop);
      QVERIFY(wayland->grab_hotkey("F4", [] {}) == nullptr);
    }
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:KDE");
    QVERIFY(wayland->grab_hotkey("F4", [] {}) != nullptr);
    QTRY_COMPARE(fake.registered.size(), size_t(1));
  }
};

QTEST_MAIN(KGlobalAccelHotkeyTest)
#include "kglobalaccel_hotkey_test.moc"
