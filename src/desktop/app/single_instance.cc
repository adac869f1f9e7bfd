#include "app/single_instance.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QWidget>

#include "instance_call.h"
#include "instance_folder.h"
#include "instance_socket.h"
#include "start_lock.h"

namespace {

// The whole look for a running instance, lock and all: a start never waits longer than this.
constexpr int kHandOverMs = 2000;
// How long a socket that refuses, made this very moment, is given before it counts as left
// behind: a start at this same moment has bound it and listens within microseconds.
constexpr useconds_t kBindingStartUs = 30000;
// A later start sends its request as soon as it connects; one that says nothing for this long
// is hung up on.
constexpr int kCallerMs = 1000;
// Callers open at once; a further one hangs up on the oldest, so a flood of silent connections
// costs a few descriptors and never keeps a real start out.
constexpr size_t kMaxCallers = 16;
// Connections taken per turn of the event loop, so that a flood never holds the GUI thread.
constexpr int kAcceptsPerTurn = 32;
// Out of descriptors or memory, the pending connections wait this long instead of waking the
// event loop again at once.
constexpr int kBackOffMs = 200;
constexpr int kBacklog = 16;
constexpr int kMaxRequest = 16;

QString display_id(QString display) {
  display.remove(QRegularExpression(QStringLiteral("\\.\\d+$")));
  display.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
  return display;
}

bool made_just_now(const QString& path) {
  struct stat made;
  timespec now;
  if (::lstat(QFile::encodeName(path).constData(), &made) != 0 ||
      ::clock_gettime(CLOCK_REALTIME, &now) != 0) {
    return false;
  }
  // The other start bound it between this one's first look and its own bind: milliseconds.
  const double age =
      double(now.tv_sec - made.st_mtim.tv_sec) + double(now.tv_nsec - made.st_mtim.tv_nsec) / 1e9;
  return age > -0.2 && age < 0.2;
}

QString system_error(const QString& path, int error) {
  return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

}  // namespace

SingleInstance::SingleInstance(QString socket_path) : socket_path_(std::move(socket_path)) {
  oldest_caller_timer_.setSingleShot(true);
  connect(&oldest_caller_timer_, &QTimer::timeout, this, &SingleInstance::hang_up_late_callers);
  back_off_timer_.setSingleShot(true);
  connect(&back_off_timer_, &QTimer::timeout, this, [this] { listening_->setEnabled(true); });
}

SingleInstance::~SingleInstance() {
  while (!callers_.empty()) hang_up(callers_.front().fd);
  if (listen_fd_ < 0) return;
  delete listening_;
  ::close(listen_fd_);
  // A later start that found this one gone may have put its own socket there already.
  const QByteArray native = QFile::encodeName(socket_path_);
  struct stat found;
  if (::lstat(native.constData(), &found) == 0 && found.st_dev == socket_device_ &&
      found.st_ino == socket_inode_) {
    ::unlink(native.constData());
  }
}

QString SingleInstance::default_socket_path(const QString& display_name) {
  return instance_folder() +
         QStringLiteral("/kesto-grab-%1-%2").arg(getuid()).arg(display_id(display_name));
}

static QByteArray request_line(StartRequest request) {
  switch (request) {
    case StartRequest::capture:
      return instance_socket::kCaptureRequest;
    case StartRequest::accurate_capture:
      return instance_socket::kAccurateCaptureRequest;
    case StartRequest::raise:
      break;
  }
  return instance_socket::kRequest;
}

StartOutcome SingleInstance::hand_over_or_listen(StartRequest request) {
  const QDeadlineTimer deadline(kHandOverMs);
  const QString unsafe = folder_problem(QFileInfo(socket_path_).path());
  if (!unsafe.isEmpty()) return StartOutcome::alone(unsafe);
  const StartLock lock = StartLock::take(socket_path_ + QStringLiteral(".lock"), deadline);
  if (!lock.held()) return StartOutcome::alone(lock.problem());

  const QByteArray line = request_line(request);
  InstanceAnswer answer = ask_running_instance(socket_path_, deadline, line);
  // A start at this same instant that does not take the lock (an older kesto-grab) may have
  // bound the socket and not listen yet: a socket made this very moment gets that moment.
  if (answer == InstanceAnswer::left_behind && made_just_now(socket_path_)) {
    ::usleep(kBindingStartUs);
    answer = ask_running_instance(socket_path_, deadline, line);
  }
  switch (answer) {
    case InstanceAnswer::handed_over:
      return StartOutcome::handed_over();
    case InstanceAnswer::another_users:
      return StartOutcome::alone(QStringLiteral("%1 belongs to another user").arg(socket_path_));
    case InstanceAnswer::another_users_program:
      return StartOutcome::alone(
          QStringLiteral("another user's program listens on %1").arg(socket_path_));
    case InstanceAnswer::no_answer:
      // Never removed: the program holding it is alive, only slow or flooded.
      return StartOutcome::alone(
          QStringLiteral("the kesto-grab listening on %1 did not answer in time")
              .arg(socket_path_));
    case InstanceAnswer::left_behind:
    case InstanceAnswer::not_a_socket:
      // Nobody listens there, and the folder is this user's alone: it was left by this user.
      ::unlink(QFile::encodeName(socket_path_).constData());
      break;
    case InstanceAnswer::nothing:
      break;
  }
  const int error = listen();
  if (error != 0) return StartOutcome::alone(system_error(socket_path_, error));
  return StartOutcome::listening();
}

int SingleInstance::listen() {
  sockaddr_un address;
  if (!instance_socket::socket_address(socket_path_, &address)) return ENAMETOOLONG;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return errno;
  // Only the owner may connect: the socket is made owner-only, not narrowed after it exists.
  const mode_t old_mask = ::umask(0077);
  const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  const int bind_error = errno;
  ::umask(old_mask);
  struct stat made;
  if (bound != 0 || ::listen(fd, kBacklog) != 0 || ::lstat(address.sun_path, &made) != 0) {
    const int error = bound != 0 ? bind_error : errno;
    ::close(fd);
    return error;
  }
  listen_fd_ = fd;
  socket_device_ = made.st_dev;
  socket_inode_ = made.st_ino;
  listening_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(listening_, &QSocketNotifier::activated, this, &SingleInstance::accept_callers);
  return 0;
}

void SingleInstance::accept_callers() {
  for (int taken = 0; taken < kAcceptsPerTurn; ++taken) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors or memory the queue stays readable: without a pause the event loop
      // would wake for it again at once, for ever.
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        listening_->setEnabled(false);
        back_off_timer_.start(kBackOffMs);
      }
      return;
    }
    if (instance_socket::peer_uid(fd) != ::getuid()) {
      ::close(fd);
      continue;
    }
    take_caller(fd);
  }
}

void SingleInstance::take_caller(int fd) {
  if (callers_.size() >= kMaxCallers) hang_up(callers_.front().fd);
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this, fd] { read_caller(fd); });
  callers_.push_back(Caller{fd, notifier, QDeadlineTimer(kCallerMs), QByteArray()});
  if (callers_.size() == 1) time_the_oldest_caller();
  // A later start has usually sent its request before it is accepted.
  read_caller(fd);
}

void SingleInstance::read_caller(int fd) {
  const auto caller =
      std::find_if(callers_.begin(), callers_.end(), [fd](const Caller& c) { return c.fd == fd; });
  if (caller == callers_.end()) return;
  char request[kMaxRequest];
  const ssize_t got = ::recv(fd, request, size_t(kMaxRequest - caller->said.size()), 0);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (got <= 0) {
    hang_up(fd);
    return;
  }
  caller->said.append(request, int(got));
  // A line ends the request; until one comes, and while it fits, the caller is listened to.
  if (!caller->said.contains('\n') && caller->said.size() < kMaxRequest) return;
  const QByteArray said = caller->said;
  const bool raise = said == instance_socket::kRequest;
  const bool capture = said == instance_socket::kCaptureRequest;
  const bool accurate = said == instance_socket::kAccurateCaptureRequest;
  if (raise || capture || accurate) {
    ::send(fd, instance_socket::kReply, sizeof(instance_socket::kReply) - 1,
           MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  hang_up(fd);
  if (raise) emit come_forward();
  if (capture || accurate) emit capture_asked(accurate);
}

void SingleInstance::hang_up(int fd) {
  const auto caller =
      std::find_if(callers_.begin(), callers_.end(), [fd](const Caller& c) { return c.fd == fd; });
  if (caller == callers_.end()) return;
  const bool oldest = caller == callers_.begin();
  // Often called from the notifier's own signal: it goes once that has returned.
  caller->notifier->setEnabled(false);
  caller->notifier->deleteLater();
  ::close(fd);
  callers_.erase(caller);
  if (oldest) time_the_oldest_caller();
}

void SingleInstance::hang_up_late_callers() {
  while (!callers_.empty() && callers_.front().deadline.hasExpired()) {
    hang_up(callers_.front().fd);
  }
  time_the_oldest_caller();
}

// Callers all get the same time, so the oldest is always the first to run out of it.
void SingleInstance::time_the_oldest_caller() {
  if (callers_.empty()) {
    oldest_caller_timer_.stop();
  } else {
    oldest_caller_timer_.start(int(std::max<qint64>(0, callers_.front().deadline.remainingTime())));
  }
}

void bring_forward(QWidget* window) {
  window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->show();
  window->raise();
  window->activateWindow();
}
