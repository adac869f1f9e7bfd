#include "portal_screenshot.h"

#include <climits>

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QUrl>
#include <QUuid>

#include "capture/png_file.h"
#include "portal_messages.h"

namespace platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
// The answer is taken from any sender: naming the portal's well-known name here makes Qt ask
// the bus who owns it, a call that blocks the GUI thread. Only this user's programs reach the
// session bus, and the path holds a token made afresh for every request.
const QString kAnySender;

// The path the portal gives the request: the caller's unique name without ':' and with '_' for
// '.', then the caller's token.
QString request_path(const QString& unique_name, const QString& token) {
  QString sender = unique_name;
  sender.remove(QLatin1Char(':'));
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

bool no_portal(const QDBusError& error) {
  switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
    case QDBusError::Disconnected:
      return true;
    default:
      return false;
  }
}

}  // namespace

void PortalScreenshot::take(const QDBusConnection& bus, std::function<void(PortalPicture)> done) {
  (new PortalScreenshot(bus, std::move(done)))->start();
}

PortalScreenshot::PortalScreenshot(const QDBusConnection& bus,
                                   std::function<void(PortalPicture)> done)
    : bus_(bus), done_(std::move(done)) {}

void PortalScreenshot::start() {
  if (!bus_.isConnected()) {
    // Still from the event loop, as the caller is promised.
    QMetaObject::invokeMethod(
        this, [this] { finish(PortalPicture::failed(portal_missing_message())); },
        Qt::QueuedConnection);
    return;
  }
  // A token of this request's own: the portal's answer comes on a path made from it.
  const QString token = QStringLiteral("kesto_") + QUuid::createUuid().toString(QUuid::Id128);
  request_path_ = request_path(bus_.baseService(), token);
  // Before the call: a fast portal may answer before the call's own reply arrives.
  listen_on(request_path_);

  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kScreenshot, QStringLiteral("Screenshot"));
  QVariantMap options;
  options.insert(QStringLiteral("handle_token"), token);
  options.insert(QStringLiteral("interactive"), false);
  call << QString() << options;
  // No time-out of ours: GNOME may keep the call while it asks the user, who may take long.
  // INT_MAX is libdbus's "never".
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, INT_MAX), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, &PortalScreenshot::on_reply);
}

bool PortalScreenshot::listen_on(const QString& path) {
  return bus_.connect(kAnySender, path, kRequest, QStringLiteral("Response"), this,
                      SLOT(on_response(uint, QVariantMap)));
}

void PortalScreenshot::on_reply(QDBusPendingCallWatcher* call) {
  call->deleteLater();
  const QDBusPendingReply<QDBusObjectPath> reply = *call;
  if (reply.isError()) {
    const QDBusError error = reply.error();
    finish(PortalPicture::failed(no_portal(error) ? portal_missing_message()
                                                  : portal_error_message(error.name())));
    return;
  }
  // Older portals name the request their own way: its answer comes there.
  const QString handle = reply.value().path();
  if (!done_ || handle == request_path_) return;
  bus_.disconnect(kAnySender, request_path_, kRequest, QStringLiteral("Response"), this,
                  SLOT(on_response(uint, QVariantMap)));
  request_path_ = handle;
  listen_on(request_path_);
}

void PortalScreenshot::on_response(uint response, const QVariantMap& results) {
  if (response == 1) {
    finish(PortalPicture::failed(portal_refused_message()));
    return;
  }
  if (response != 0) {
    finish(PortalPicture::failed(portal_cancelled_message()));
    return;
  }
  const QUrl uri(results.value(QStringLiteral("uri")).toString());
  const QString file = uri.isLocalFile() ? uri.toLocalFile() : QString();
  QImage image;
  if (!file.isEmpty()) image = read_png_file(file);
  // The portal leaves its file behind (GNOME in the home folder): nobody else wants it.
  if (!file.isEmpty()) QFile::remove(file);
  if (image.isNull()) {
    finish(PortalPicture::failed(portal_unreadable_message(uri.toString())));
    return;
  }
  finish(PortalPicture::of(std::move(image)));
}

void PortalScreenshot::finish(PortalPicture picture) {
  if (!done_) return;
  if (!request_path_.isEmpty()) {
    bus_.disconnect(kAnySender, request_path_, kRequest, QStringLiteral("Response"), this,
                    SLOT(on_response(uint, QVariantMap)));
  }
  const auto done = std::move(done_);
  done_ = nullptr;
  deleteLater();
  done(std::move(picture));
}

}  // namespace platform
