/*
 * Builds the one-line texts that PortalScreenshot puts into a failed PortalPicture, whose ok() is
 * false only because its text is not empty.
 */
#include "portal_messages.h"

namespace platform {

// Also shown when the session bus itself is not connected.
QString portal_missing_message() {
  return QStringLiteral(
      "无法截屏：没有找到桌面的截图服务。请安装 xdg-desktop-portal 和与桌面相配的后端"
      "（sway 等：xdg-desktop-portal-wlr；GNOME：xdg-desktop-portal-gnome；KDE："
      "xdg-desktop-portal-kde）。");
}

QString portal_refused_message() {
  return QStringLiteral("无法截屏：桌面拒绝了截图请求。请在桌面的隐私或权限设置中允许本程序截屏。");
}

QString portal_cancelled_message() {
  return QStringLiteral("截屏已取消：桌面的截图请求被取消了，请再试一次。");
}

QString portal_unreadable_message(const QString& uri) {
  return QStringLiteral("无法截屏：读不出桌面截图服务给出的图片（%1）。").arg(uri);
}

QString portal_error_message(const QString& error_name) {
  return QStringLiteral("无法截屏：桌面的截图服务出错（%1）。").arg(error_name);
}

}  // namespace platform
