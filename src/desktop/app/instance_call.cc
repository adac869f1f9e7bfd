#include "instance_call.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <QFile>

#include "common/unique_fd.h"
#include "instance_socket.h"

namespace {

// A listener whose queue is full refuses a non-blocking connect at once; it is tried again.
constexpr useconds_t kConnectRetryUs = 10000;

// Waits for the reply until the deadline; a hang-up without it, or a trickle of other bytes,
// is no answer.
InstanceAnswer read_reply(int fd, const QDeadlineTimer& deadline) {
  constexpr size_t kLength = sizeof(instance_socket::kReply) - 1;
  char reply[kLength];
  size_t got = 0;
  while (got < kLength) {
    pollfd readable{fd, POLLIN, 0};
    const qint64 left = deadline.remainingTime();
    if (left <= 0) return InstanceAnswer::no_answer;
    const int ready = ::poll(&readable, 1, int(left));
    if (ready < 0 && errno != EINTR) return InstanceAnswer::no_answer;
    if (ready <= 0) continue;
    const ssize_t n = ::recv(fd, reply + got, kLength - got, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return InstanceAnswer::no_answer;
    got += size_t(n);
  }
  return std::memcmp(reply, instance_socket::kReply, kLength) == 0 ? InstanceAnswer::handed_over
                                                                   : InstanceAnswer::no_answer;
}

}  // namespace

InstanceAnswer ask_running_instance(const QString& path, const QDeadlineTimer& deadline,
                                    const QByteArray& request) {
  // What is at the path is looked at, not followed: only a socket of this user's is asked.
  struct stat found;
  if (::lstat(QFile::encodeName(path).constData(), &found) != 0) return InstanceAnswer::nothing;
  if (found.st_uid != ::getuid()) return InstanceAnswer::another_users;
  if (!S_ISSOCK(found.st_mode)) return InstanceAnswer::not_a_socket;

  sockaddr_un address;
  if (!instance_socket::socket_address(path, &address)) return InstanceAnswer::nothing;
  const common::UniqueFd owned(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const int fd = owned.get();
  if (fd < 0) return InstanceAnswer::no_answer;
  while (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    if (errno == ECONNREFUSED) return InstanceAnswer::left_behind;
    if (errno == ENOENT) return InstanceAnswer::nothing;
    if ((errno != EAGAIN && errno != EINTR) || deadline.hasExpired()) {
      return InstanceAnswer::no_answer;
    }
    ::usleep(kConnectRetryUs);
  }
  // The file's owner says who made it, not who listens on it: the listener's own user is
  // checked too, and another user's program is never sent the request.
  if (instance_socket::peer_uid(fd) != ::getuid()) {
    return InstanceAnswer::another_users_program;
  }
  const ssize_t length = request.size();
  if (::send(fd, request.constData(), size_t(length), MSG_NOSIGNAL) != length) {
    return InstanceAnswer::no_answer;
  }
  return read_reply(fd, deadline);
}
