#pragma once

#include <QString>

// The lines the main window shows when the desktop portal gives no screenshot: each says what
// to install or allow.
namespace platform {

QString portal_missing_message();
QString portal_refused_message();
QString portal_cancelled_message();
QString portal_unreadable_message(const QString& uri);
QString portal_error_message(const QString& error_name);

}  // namespace platform
