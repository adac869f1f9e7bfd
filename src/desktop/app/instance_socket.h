#pragma once

#include <sys/types.h>
#include <sys/un.h>

#include <QString>

// What a later start and the running instance say to each other over the instance's socket,
// and the two socket facts both sides need.
namespace instance_socket {

// A later start asks the running instance to come forward, or to start a capture (普通识别 or
// 精度识别) as F4 and the buttons do; the running one says it did.
inline constexpr char kRequest[] = "raise\n";
inline constexpr char kCaptureRequest[] = "capture\n";
inline constexpr char kAccurateCaptureRequest[] = "accurate\n";
inline constexpr char kReply[] = "ok\n";

// False when the path does not fit in a socket address.
bool socket_address(const QString& path, sockaddr_un* address);

// The user the process at the other end of a connected socket ran as when it connected or
// listened; uid_t(-1) when the system does not say.
uid_t peer_uid(int fd);

}  // namespace instance_socket
