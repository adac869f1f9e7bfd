#include "hotkey_notice.h"

QString hotkey_notice(const QString& platform_name, const GlobalHotkey* hotkey,
                      bool wayland_session) {
  QString why;
  if (hotkey != nullptr && hotkey->active() && wayland_session) {
    why = QStringLiteral("当前桌面是 Wayland，只在 X11 程序的窗口中有效");
  } else if (hotkey == nullptr) {
    why = QStringLiteral("当前桌面不是 X11（%1）").arg(platform_name);
  } else {
    switch (hotkey->state()) {
      case GlobalHotkey::State::kActive:
        return QString();
      case GlobalHotkey::State::kTaken:
        why = QStringLiteral("已被其他程序占用");
        break;
      case GlobalHotkey::State::kNoDisplay:
        why = QStringLiteral("无法连接 X 显示服务器");
        break;
      case GlobalHotkey::State::kUnknownKey:
      case GlobalHotkey::State::kFailed:
        why = QStringLiteral("无法注册");
        break;
    }
  }
  return QStringLiteral("F4 快捷键不可用：%1。请点“普通识别”截图。").arg(why);
}
