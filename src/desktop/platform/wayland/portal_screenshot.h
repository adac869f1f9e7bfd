#pragma once

#include <functional>
#include <utility>

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QDBusPendingCallWatcher;

namespace platform {

// What one screenshot request to the desktop portal gave: the picture of the whole layout, or
// one line saying what to install or allow.
class PortalPicture {
 public:
  static PortalPicture of(QImage image) { return PortalPicture(std::move(image), QString()); }
  static PortalPicture failed(QString message) {
    return PortalPicture(QImage(), std::move(message));
  }

  bool ok() const { return message_.isEmpty(); }
  const QImage& image() const { return image_; }
  const QString& message() const { return message_; }

 private:
  PortalPicture(QImage image, QString message)
      : image_(std::move(image)), message_(std::move(message)) {}

  QImage image_;
  QString message_;
};

// One org.freedesktop.portal.Screenshot request on `bus`, without asking the user to pick
// anything. Never blocks: `done` runs once, from the event loop, when the portal answers,
// which may be long after (GNOME asks the user first), and the request then deletes itself.
// The file the portal wrote is read and removed.
class PortalScreenshot : public QObject {
  Q_OBJECT

 public:
  static void take(const QDBusConnection& bus, std::function<void(PortalPicture)> done);

 private slots:
  void on_response(uint response, const QVariantMap& results);

 private:
  PortalScreenshot(const QDBusConnection& bus, std::function<void(PortalPicture)> done);
  void start();
  void on_reply(QDBusPendingCallWatcher* call);
  bool listen_on(const QString& request_path);
  void finish(PortalPicture picture);

  QDBusConnection bus_;
  std::function<void(PortalPicture)> done_;
  QString request_path_;
};

}  // namespace platform
