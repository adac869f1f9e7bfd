#pragma once

#include <functional>
#include <string>

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/global_hotkey.h"

class QDBusPendingCall;
class QDBusPendingCallWatcher;

namespace platform {

// F4 registered with KDE's shortcut service (kglobalaccel) on `bus`, which then tells the
// program of every press on the D-Bus object of its component. Every call is asynchronous:
// state() is kPending until the service has answered, then kActive, kTaken (another shortcut
// holds the key) or kFailed (no service). The key shows in System Settings → Shortcuts under
// the program's name, where the user may change it.
class KGlobalAccelHotkey final : public QObject, public GlobalHotkey {
  Q_OBJECT

 public:
  // `qt_key`: Qt's code of the key (Qt::Key_F4). `pressed` runs on the GUI thread.
  KGlobalAccelHotkey(const QDBusConnection& bus, int qt_key, std::function<void()> pressed);
  // Tells the service the program no longer takes the key, so it is not kept from others.
  ~KGlobalAccelHotkey() override;

  State state() const override { return state_; }
  std::string taken_by() const override { return taken_by_; }

  // The action as the service knows it: component and action, unique and friendly names.
  static QStringList action_id();

 private slots:
  void on_pressed(const QString& component, const QString& action, qlonglong timestamp);

 private:
  void call(const QString& method, const QVariantList& arguments,
            void (KGlobalAccelHotkey::*then)(QDBusPendingCallWatcher*));
  void registered(QDBusPendingCallWatcher* call);
  void default_set(QDBusPendingCallWatcher* call);
  void shortcut_set(QDBusPendingCallWatcher* call);
  void component_found(QDBusPendingCallWatcher* call);
  void holder_found(QDBusPendingCallWatcher* call);
  void settle(State state);

  QDBusConnection bus_;
  const int key_;
  std::function<void()> pressed_;
  State state_ = State::kPending;
  bool key_taken_ = false;
  std::string taken_by_;
  QString component_path_;
};

}  // namespace platform
