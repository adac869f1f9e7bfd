#include "single_instance.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QWidget>

namespace {

constexpr int kWaitMs = 2000;
constexpr char kRequest[] = "raise\n";

// ":0" and ":0.0" name one display; anything unusual in the name becomes "_".
QString display_id() {
  QString display = QGuiApplication::platformName() == QLatin1String("wayland")
                        ? qEnvironmentVariable("WAYLAND_DISPLAY")
                        : qEnvironmentVariable("DISPLAY");
  display.remove(QRegularExpression(QStringLiteral("\\.\\d+$")));
  display.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
  return display.isEmpty() ? QGuiApplication::platformName() : display;
}

}  // namespace

SingleInstance::SingleInstance(QString socket_path) : socket_path_(std::move(socket_path)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* caller = server_.nextPendingConnection()) {
      connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
      connect(caller, &QLocalSocket::readyRead, this, [this, caller] {
        if (caller->readAll().contains('\n')) {
          emit come_forward();
          caller->disconnectFromServer();
        }
      });
    }
  });
}

QString SingleInstance::default_socket_path() {
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty() || !QFileInfo(folder).isAbsolute() || !QFileInfo(folder).isDir()) {
    folder = QDir::tempPath();
  }
  return folder + QStringLiteral("/kesto-grab-%1-%2").arg(getuid()).arg(display_id());
}

bool SingleInstance::ask_running_instance() {
  QLocalSocket socket;
  socket.connectToServer(socket_path_);
  if (!socket.waitForConnected(kWaitMs)) return false;
  socket.write(kRequest);
  if (!socket.waitForBytesWritten(kWaitMs)) return false;
  // The running one hangs up once it has come forward.
  socket.waitForDisconnected(kWaitMs);
  return true;
}

bool SingleInstance::hand_over_or_listen() {
  // Two tries: a socket left by a program that died is removed and bound again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (ask_running_instance()) return true;
    if (server_.listen(socket_path_)) return false;
    if (server_.serverError() != QAbstractSocket::AddressInUseError) break;
    QLocalServer::removeServer(socket_path_);
  }
  // Without a socket the program still works; only a second start would not find it.
  return false;
}

void bring_forward(QWidget* window) {
  window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->show();
  window->raise();
  window->activateWindow();
}
