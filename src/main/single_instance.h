#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;
class QWidget;

// One kesto-grab per user and desktop: a later start asks the running one to come forward and
// ends. The running one listens on a local socket in the user's own runtime folder, named after
// the user and the display, so other users and other desktops each keep their own. A plain
// AF_UNIX socket: QtNetwork's local sockets would bring 1.3 MB of libraries (Kerberos among
// them) into every start.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(QString socket_path = default_socket_path());
  ~SingleInstance() override;

  // True when a running instance took the request: this process should end. Otherwise this one
  // listens from now on (or runs alone when it cannot) and emits come_forward for later starts.
  bool hand_over_or_listen();

  // $XDG_RUNTIME_DIR (else the temporary folder)/kesto-grab-<uid>-<display>.
  static QString default_socket_path();

 signals:
  void come_forward();

 private:
  bool ask_running_instance() const;
  // 0 when listening, else the errno of the failed step.
  int listen();
  void accept_callers();
  void read_caller(int fd);
  void hang_up(int fd);

  QString socket_path_;
  int listen_fd_ = -1;
  QSocketNotifier* listening_ = nullptr;
};

// Restored if minimised, raised above the other windows and given the focus.
void bring_forward(QWidget* window);
