/*
 * Chooses the texts that tell the user whether F4 works and, if not, how to get it. An empty
 * notice means there is nothing to report. The hotkey's state, the Qt platform name and the
 * session type select the message, and the desktop list selects the advice inside it. The
 * functions only build text or answer a question; nothing is registered here.
 */
#include "hotkey_notice.h"

#include <QStringList>

namespace {

// A colon-separated list, the most specific first: "ubuntu:GNOME", "KDE", "sway".
QStringList desktop_names(const QString& current_desktop) {
  // Lower case and whole entries: "ubuntu:GNOME" gives "ubuntu" and "gnome", so callers compare
  // with lower-case names.
  return current_desktop.toLower().split(QLatin1Char(':'));
}

}  // namespace

// The order of the checks decides when several names match, not the order of the list. The texts
// end without a full stop because hotkey_notice continues the sentence after them.
QString capture_shortcut_advice(const QString& current_desktop) {
  const QStringList names = desktop_names(current_desktop);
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

// The order of the branches matters: a hotkey on the wayland platform first, then no hotkey on a
// Wayland desktop, and last the X11 cases, which share one sentence and differ only in the reason.
QString hotkey_notice(const QString& platform_name, const GlobalHotkey* hotkey,
                      bool wayland_session, const QString& current_desktop) {
  // A key the desktop registered for the program (KDE's kglobalaccel).
  if (hotkey != nullptr && platform_name == QLatin1String("wayland")) {
    switch (hotkey->state()) {
      case GlobalHotkey::State::kActive:
      case GlobalHotkey::State::kPending:
        return QString();
      case GlobalHotkey::State::kTaken: {
        const QString holder = QString::fromStdString(hotkey->taken_by());
        // An empty holder drops the brackets too, so the sentence reads well without a name.
        return QStringLiteral(
                   "F4 快捷键不可用：已被桌面的其他快捷键%1占用。请在 系统设置 → 快捷键 中为"
                   "“Kesto Grab”换一个键，或点“普通识别”截图。")
            .arg(holder.isEmpty() ? QString() : QStringLiteral("（%1）").arg(holder));
      }
      default:
        // No service to register with: the desktop binds the key to the command instead.
        hotkey = nullptr;
        // Only the local pointer was cleared; leaving the switch now leads into the branch below
        // that advises binding the command.
        break;
    }
  }
  if (hotkey == nullptr && (wayland_session || platform_name == QLatin1String("wayland"))) {
    return QStringLiteral(
               "F4 快捷键不可用：当前桌面不是 X11（wayland），程序不能自行注册快捷键。%1，"
               "或点“普通识别”截图。")
        .arg(capture_shortcut_advice(current_desktop));
  }
  QString why;
  // Tested before the switch, which would report an active key as fine: in a Wayland session the
  // grab succeeds yet reaches only X11 windows.
  if (hotkey != nullptr && hotkey->active() && wayland_session) {
    why = QStringLiteral("当前桌面是 Wayland，只在 X11 程序的窗口中有效");
  } else if (hotkey == nullptr) {
    // Wayland was handled above, so this is another platform without a hotkey, named in the text.
    why = QStringLiteral("当前桌面不是 X11（%1）").arg(platform_name);
  } else {
    switch (hotkey->state()) {
      case GlobalHotkey::State::kActive:
      case GlobalHotkey::State::kPending:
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

// Uses the same test as the notice's advice for a null hotkey, narrowed to desktops that list
// GNOME.
bool offers_gnome_shortcut(const QString& platform_name, const GlobalHotkey* hotkey,
                           bool wayland_session, const QString& current_desktop) {
  return hotkey == nullptr && (wayland_session || platform_name == QLatin1String("wayland")) &&
         desktop_names(current_desktop).contains(QLatin1String("gnome"));
}

QString gnome_shortcut_message(const platform::GnomeShortcutOutcome& outcome) {
  using Kind = platform::GnomeShortcutOutcome::Kind;
  switch (outcome.kind) {
    case Kind::kAdded:
      return QStringLiteral(
          "已添加 F4 快捷键：按 F4 即可截图识别（可在 设置 → 键盘 → 自定义快捷键 中修改）。");
    case Kind::kAlreadyThere:
      return QStringLiteral(
          "F4 快捷键已添加过了：见 设置 → 键盘 → 自定义快捷键 中的“Kesto Grab”。");
    case Kind::kTaken:
      // Here the detail is the name of the shortcut that holds F4; in the failure text below it is
      // the reason.
      return QStringLiteral(
                 "F4 已被自定义快捷键“%1”占用，未做改动。请在 设置 → 键盘 → 自定义快捷键 中"
                 "为命令 kesto-grab --capture 另设一个键，或点“普通识别”截图。")
          .arg(outcome.detail);
    case Kind::kFailed:
      break;
  }
  return QStringLiteral(
             "无法添加 F4 快捷键（%1）。请在 设置 → 键盘 → 自定义快捷键 中添加命令 "
             "kesto-grab --capture 并设为 F4，或点“普通识别”截图。")
      .arg(outcome.detail);
}
