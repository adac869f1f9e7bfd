/*
 * Hands tests loopback ports that give no service: one that refuses connections and one that
 * leaves them hanging. Both bind to port 0, so the kernel picks a free number, which getsockname
 * then reads back. The silent kind holds its listener and its clients open for as long as the
 * object lives.
 */
#include "ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace standin {
namespace {

sockaddr_in loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  return addr;
}

int boundPort(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

}  // namespace

int closedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr = loopback(0);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // Read before the close: the kernel's choice of number can only be asked of the open socket.
  int port = boundPort(fd);
  ::close(fd);
  return port;
}

SilentPort::SilentPort() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr = loopback(0);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 0) != 0) {
    return;
  }
  port_ = boundPort(listener_);
  addr = loopback(port_);
  // Connect until one attempt hangs: that one holds its SYN in retry, the queue is full.
  for (int i = 0; i < 16 && !ready_; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    clients_.push_back(fd);
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    pollfd p{fd, POLLOUT, 0};
    // A connected socket is writable at once and poll returns 1, so the loop goes on; 0 means
    // nothing happened for 300 ms.
    ready_ = ::poll(&p, 1, 300) == 0;
  }
}

SilentPort::~SilentPort() {
  for (int fd : clients_) ::close(fd);
  if (listener_ >= 0) ::close(listener_);
}

}  // namespace standin
