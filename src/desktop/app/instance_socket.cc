/*
 * Builds Unix socket addresses from paths and asks the kernel whose process is at a connection's
 * other end.
 */
#include "instance_socket.h"

#include <sys/socket.h>

#include <cstring>

#include <QFile>

namespace instance_socket {

bool socket_address(const QString& path, sockaddr_un* address) {
  const QByteArray native = QFile::encodeName(path);
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  // Linux's sun_path holds 108 bytes, so a 107-byte path still keeps a closing zero from the
  // memset.
  if (native.isEmpty() || native.size() >= int(sizeof(address->sun_path))) return false;
  std::memcpy(address->sun_path, native.constData(), size_t(native.size()));
  return true;
}

uid_t peer_uid(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof(peer)) {
    // Matches no real user, so callers comparing it with getuid() refuse the peer.
    return uid_t(-1);
  }
  return peer.uid;
}

}  // namespace instance_socket
