#pragma once

#include <sys/types.h>

#include <deque>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;
class QWidget;

// What a start asks of the instance already running: to come forward, or to start a capture
// (普通识别, or 精度识别 for `accurate_capture`) as F4 and the buttons do.
enum class StartRequest { raise, capture, accurate_capture };

// What a start's look for a running instance came to.
class StartOutcome {
 public:
  // A running instance came forward: this start ends.
  static StartOutcome handed_over() { return StartOutcome(true, false, QString()); }
  // This start is the running instance from now on.
  static StartOutcome listening() { return StartOutcome(false, true, QString()); }
  // This start runs without taking requests, for the reason given.
  static StartOutcome alone(QString problem) {
    return StartOutcome(false, false, std::move(problem));
  }

  bool was_handed_over() const { return handed_over_; }
  bool is_listening() const { return listening_; }
  // Why this start runs on its own; empty otherwise.
  const QString& problem() const { return problem_; }

 private:
  StartOutcome(bool handed_over, bool listening, QString problem)
      : handed_over_(handed_over), listening_(listening), problem_(std::move(problem)) {}

  bool handed_over_;
  bool listening_;
  QString problem_;
};

// One kesto-grab per user and desktop: a later start asks the running one to come forward and
// ends. The running one listens on a local socket in a folder only its user can write, named
// after the user and the display, so other users and other desktops each keep their own; each
// side checks that the other runs as the same user. A plain AF_UNIX socket: QtNetwork's local
// sockets would bring 1.3 MB of libraries (Kerberos among them) into every start.
class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(QString socket_path);
  ~SingleInstance() override;

  // Asks a running instance for `request`, else listens from now on and emits come_forward or
  // capture_asked for later starts. Within a bounded time whatever is found at the socket's place;
  // when the single instance cannot be had safely this start runs alone and the outcome says why.
  StartOutcome hand_over_or_listen(StartRequest request = StartRequest::raise);

  // instance_folder()/kesto-grab-<uid>-<display>, for the platform's display_name(): ":0" and
  // ":0.0" name one display, and anything unusual in the name becomes "_".
  static QString default_socket_path(const QString& display_name);

 signals:
  void come_forward();
  // A later start asked for a capture: 精度识别 when `accurate`.
  void capture_asked(bool accurate);

 private:
  // A caller connected and not yet answered.
  struct Caller {
    int fd;
    QSocketNotifier* notifier;
    QDeadlineTimer deadline;
    QByteArray said;
  };

  // 0 when listening, else the errno of the failed step.
  int listen();
  void accept_callers();
  void take_caller(int fd);
  void read_caller(int fd);
  void hang_up(int fd);
  void hang_up_late_callers();
  void time_the_oldest_caller();

  QString socket_path_;
  int listen_fd_ = -1;
  // The socket file this one made, removed at exit only if it is still the one at the path.
  dev_t socket_device_ = 0;
  ino_t socket_inode_ = 0;
  QSocketNotifier* listening_ = nullptr;
  std::deque<Caller> callers_;  // oldest first
  QTimer oldest_caller_timer_;
  QTimer back_off_timer_;
};

// Restored if minimised, raised above the other windows and given the focus.
void bring_forward(QWidget* window);
