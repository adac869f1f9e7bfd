#include "hotkey_notice.h"

#include <QStringList>

QString capture_shortcut_advice(const QString& current_desktop) {
  // A colon-separated list, the most specific first: "ubuntu:GNOME", "KDE", "sway".
  const QStringList names = current_desktop.toLower().split(QLatin1Char(':'));
  if (names.contains(QLatin1String("gnome"))) {
    return QStringLiteral(
        "请在 设置 → 键盘 → 自定义快捷键 中添加命令 kesto-grab --capture 并设为 F4");
  }
  if (names.contains(QLatin1String("kde"))) {
    return QStringLiteral("请在 系统设置 → 快捷键 中添加命令 kesto-grab --capture 并设为 F4");
  }
  if (names.contains(QLatin1String("sway"))) {
    return QStringLiteral("请在 sway 配置中加入 bindsym F4 exec kesto-grab --capture");
  }
  return QStringLiteral("请在桌面的快捷键设置中把 F4 绑定到命令 kesto-grab --capture");
}

QString hotkey_notice(const QString& platform_name, const GlobalHotkey* hotkey,
                      bool wayland_session, const QString& current_desktop) {
  if (hotkey == nullptr && (wayland_session || platform_name == QLatin1String("wayland"))) {
    return QStringLiteral(
               "F4 快捷键不可用：当前桌面不是 X11（wayland），程序不能自行注册快捷键。%1，"
               "或点“普通识别”截图。")
        .arg(capture_shortcut_advice(current_desktop));
  }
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
