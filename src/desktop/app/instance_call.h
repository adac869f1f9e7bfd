#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

// A later start's question to the running instance at `path`, answered by `deadline` at the
// latest whatever the other end does.
enum class InstanceAnswer {
  handed_over,            // a program of this user's took the request and came forward
  nothing,                // nothing is at the path
  left_behind,            // a socket of this user's that nobody listens on
  not_a_socket,           // something of this user's that is no socket: a file, a symbolic link
  another_users,          // what is at the path belongs to another user
  another_users_program,  // a program of another user's listens on the socket
  no_answer,              // a program of this user's holds the socket but did not answer in time
};

// `request` is one of instance_socket's requests, its line end included.
InstanceAnswer ask_running_instance(const QString& path, const QDeadlineTimer& deadline,
                                    const QByteArray& request);
