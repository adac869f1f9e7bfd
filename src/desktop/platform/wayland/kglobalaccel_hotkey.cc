#include "kglobalaccel_hotkey.h"

#include <utility>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace platform {
namespace {

const QString kService = QStringLiteral("org.kde.kglobalaccel");
const QString kPath = QStringLiteral("/kglobalaccel");
const QString kInterface = QStringLiteral("org.kde.KGlobalAccel");
const QString kComponentInterface = QStringLiteral("org.kde.kglobalaccel.Component");
const QString kComponent = QStringLiteral("kesto-grab");
const QString kAction = QStringLiteral("capture");

// setShortcut's flags, as kglobalaccel defines them. Without NoAutoloading (4) a key the user
// chose in System Settings wins over ours.
constexpr uint kSetPresent = 2;  // the program is running and takes the presses
constexpr uint kIsDefault = 8;   // the key is the action's default, not its current one

// As for the portal: naming the service here would make Qt ask the bus who owns it, a call that
// blocks the GUI thread. The component and action in the signal say whose press it is.
const QString kAnySender;

}  // namespace

QStringList KGlobalAccelHotkey::action_id() {
  return {kComponent, kAction, QStringLiteral("Kesto Grab"), QStringLiteral("截图识别")};
}

KGlobalAccelHotkey::KGlobalAccelHotkey(const QDBusConnection& bus, int qt_key,
                                       std::function<void()> pressed)
    : bus_(bus), key_(qt_key), pressed_(std::move(pressed)) {
  if (!bus_.isConnected()) {
    state_ = State::kFailed;
    return;
  }
  call(QStringLiteral("doRegister"), {action_id()}, &KGlobalAccelHotkey::registered);
}

KGlobalAccelHotkey::~KGlobalAccelHotkey() {
  if (!component_path_.isEmpty()) {
    bus_.disconnect(kAnySender, component_path_, kComponentInterface,
                    QStringLiteral("globalShortcutPressed"), this,
                    SLOT(on_pressed(QString, QString, qlonglong)));
  }
  if (state_ == State::kFailed || !bus_.isConnected()) return;
  // No reply is awaited: the program may be on its way out.
  QDBusMessage inactive =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("setInactive"));
  inactive << action_id();
  inactive.setAutoStartService(false);
  bus_.send(inactive);
}

void KGlobalAccelHotkey::call(const QString& method, const QVariantList& arguments,
                              void (KGlobalAccelHotkey::*then)(QDBusPendingCallWatcher*)) {
  QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
  message.setArguments(arguments);
  // A child of this object: gone with it, so no answer reaches a hotkey that was let go.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, then](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            (this->*then)(finished);
          });
}

void KGlobalAccelHotkey::registered(QDBusPendingCallWatcher* answer) {
  if (answer->isError()) {
    settle(State::kFailed);
    return;
  }
  call(QStringLiteral("setShortcut"),
       {action_id(), QVariant::fromValue(QList<int>{key_}), QVariant::fromValue(kIsDefault)},
       &KGlobalAccelHotkey::default_set);
}

void KGlobalAccelHotkey::default_set(QDBusPendingCallWatcher* answer) {
  if (answer->isError()) {
    settle(State::kFailed);
    return;
  }
  call(QStringLiteral("setShortcut"),
       {action_id(), QVariant::fromValue(QList<int>{key_}), QVariant::fromValue(kSetPresent)},
       &KGlobalAccelHotkey::shortcut_set);
}

void KGlobalAccelHotkey::shortcut_set(QDBusPendingCallWatcher* answer) {
  const QDBusPendingReply<QList<int>> keys = *answer;
  if (keys.isError()) {
    settle(State::kFailed);
    return;
  }
  // The keys the action now has: none when another shortcut holds ours. A key the user chose
  // instead of ours is the action's key all the same.
  key_taken_ = true;
  for (const int key : keys.value()) {
    if (key != 0) key_taken_ = false;
  }
  // Even without a key, so that a key the user gives it later in System Settings works.
  call(QStringLiteral("getComponent"), {kComponent}, &KGlobalAccelHotkey::component_found);
}

void KGlobalAccelHotkey::component_found(QDBusPendingCallWatcher* answer) {
  const QDBusPendingReply<QDBusObjectPath> path = *answer;
  if (path.isError()) {
    settle(State::kFailed);
    return;
  }
  component_path_ = path.value().path();
  if (!bus_.connect(kAnySender, component_path_, kComponentInterface,
                    QStringLiteral("globalShortcutPressed"), this,
                    SLOT(on_pressed(QString, QString, qlonglong)))) {
    component_path_.clear();
    settle(State::kFailed);
    return;
  }
  if (!key_taken_) {
    settle(State::kActive);
    return;
  }
  call(QStringLiteral("action"), {key_}, &KGlobalAccelHotkey::holder_found);
}

void KGlobalAccelHotkey::holder_found(QDBusPendingCallWatcher* answer) {
  // [component, action] of the shortcut that holds the key; a service without this call still
  // says the key is taken.
  const QDBusPendingReply<QStringList> holder = *answer;
  if (!holder.isError()) taken_by_ = holder.value().join(QStringLiteral(": ")).toStdString();
  settle(State::kTaken);
}

void KGlobalAccelHotkey::on_pressed(const QString& component, const QString& action, qlonglong) {
  if (component == kComponent && action == kAction && pressed_) pressed_();
}

void KGlobalAccelHotkey::settle(State state) {
  state_ = state;
  state_changed();
}

}  // namespace platform
