#include "single_instance.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QWidget>

namespace {

constexpr int kWaitMs = 2000;
// How long a socket that refuses, made this very moment, is given before it counts as left
// behind: a start at this same moment has bound it and listens within microseconds.
constexpr useconds_t kBindingStartUs = 30000;
constexpr char kRequest[] = "raise\n";
constexpr int kMaxRequest = 64;

// ":0" and ":0.0" name one display; anything unusual in the name becomes "_".
QString display_id() {
  QString display = QGuiApplication::platformName() == QLatin1String("wayland")
                        ? qEnvironmentVariable("WAYLAND_DISPLAY")
                        : qEnvironmentVariable("DISPLAY");
  display.remove(QRegularExpression(QStringLiteral("\\.\\d+$")));
  display.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
  return display.isEmpty() ? QGuiApplication::platformName() : display;
}

// False when the path does not fit in a socket address.
bool socket_address(const QString& path, sockaddr_un* address) {
  const QByteArray native = QFile::encodeName(path);
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  if (native.isEmpty() || native.size() >= int(sizeof(address->sun_path))) return false;
  std::memcpy(address->sun_path, native.constData(), size_t(native.size()));
  return true;
}

bool made_just_now(const QString& path) {
  struct stat made;
  timespec now;
  if (::stat(QFile::encodeName(path).constData(), &made) != 0 ||
      ::clock_gettime(CLOCK_REALTIME, &now) != 0) {
    return false;
  }
  // The other start bound it between this one's first look and its own bind: milliseconds.
  const double age =
      double(now.tv_sec - made.st_mtim.tv_sec) + double(now.tv_nsec - made.st_mtim.tv_nsec) / 1e9;
  return age > -0.2 && age < 0.2;
}

}  // namespace

SingleInstance::SingleInstance(QString socket_path) : socket_path_(std::move(socket_path)) {}

SingleInstance::~SingleInstance() {
  for (QSocketNotifier* caller : findChildren<QSocketNotifier*>()) {
    if (caller != listening_) hang_up(int(caller->socket()));
  }
  if (listen_fd_ >= 0) {
    delete listening_;
    ::close(listen_fd_);
    ::unlink(QFile::encodeName(socket_path_).constData());
  }
}

QString SingleInstance::default_socket_path() {
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty() || !QFileInfo(folder).isAbsolute() || !QFileInfo(folder).isDir()) {
    folder = QDir::tempPath();
  }
  return folder + QStringLiteral("/kesto-grab-%1-%2").arg(getuid()).arg(display_id());
}

bool SingleInstance::ask_running_instance() const {
  sockaddr_un address;
  if (!socket_address(socket_path_, &address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A running instance that does not answer in time is given up on, never waited for forever.
  timeval wait{kWaitMs / 1000, (kWaitMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
  bool taken = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::send(fd, kRequest, sizeof(kRequest) - 1, MSG_NOSIGNAL) == ssize_t(sizeof(kRequest) - 1)) {
    taken = true;
    // The running one hangs up once it has come forward.
    char rest[16];
    while (::recv(fd, rest, sizeof(rest), 0) > 0) {
    }
  }
  ::close(fd);
  return taken;
}

int SingleInstance::listen() {
  sockaddr_un address;
  if (!socket_address(socket_path_, &address)) return ENAMETOOLONG;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return errno;
  // Only the owner may connect: the socket is made owner-only, not narrowed after it exists.
  const mode_t old_mask = ::umask(0077);
  const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  const int bind_error = errno;
  ::umask(old_mask);
  if (bound != 0 || ::listen(fd, 8) != 0) {
    const int error = bound != 0 ? bind_error : errno;
    ::close(fd);
    return error;
  }
  listen_fd_ = fd;
  listening_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(listening_, &QSocketNotifier::activated, this, &SingleInstance::accept_callers);
  return 0;
}

void SingleInstance::accept_callers() {
  int fd;
  while ((fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
    auto* caller = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(caller, &QSocketNotifier::activated, this, [this, fd] { read_caller(fd); });
  }
}

void SingleInstance::read_caller(int fd) {
  char request[kMaxRequest];
  const ssize_t got = ::recv(fd, request, sizeof(request), 0);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // A line ends the request; until one comes the caller is listened to further.
  const bool asked = got > 0 && std::memchr(request, '\n', size_t(got)) != nullptr;
  if (got > 0 && !asked) return;
  if (asked) emit come_forward();
  hang_up(fd);
}

void SingleInstance::hang_up(int fd) {
  for (QSocketNotifier* caller : findChildren<QSocketNotifier*>()) {
    if (caller != listening_ && caller->socket() == fd) delete caller;
  }
  ::close(fd);
}

bool SingleInstance::hand_over_or_listen() {
  // Two tries: a socket left by a program that died is removed and bound again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (ask_running_instance()) return true;
    const int error = listen();
    if (error == 0) return false;
    if (error != EADDRINUSE) break;
    // Removing the socket of a start made at the same instant would leave two programs running:
    // a socket made this very moment gets that start's moment to listen. One left by a program
    // that died is older, and taken at once.
    if (made_just_now(socket_path_)) {
      ::usleep(kBindingStartUs);
      if (ask_running_instance()) return true;
    }
    ::unlink(QFile::encodeName(socket_path_).constData());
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
