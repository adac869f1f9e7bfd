// The hand-over between two starts, over a socket of the test's own; no display needed.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "app/command_line.h"
#include "app/single_instance.h"
#include "instance_socket.h"
#include "platform/platform.h"

namespace {

// The path the program derives from the display of the platform it runs on.
QString socket_path_here() {
  return SingleInstance::default_socket_path(platform::choose_platform()->display_name());
}

sockaddr_un address_of(const QString& path) {
  sockaddr_un address;
  instance_socket::socket_address(path, &address);
  return address;
}

// A socket of the test's own connected to `address`, or -1. Nothing but system calls, so that a
// forked child may call it.
int connect_to(const sockaddr_un& address, bool nonblocking = false) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | (nonblocking ? SOCK_NONBLOCK : 0), 0);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int listen_at(const sockaddr_un& address, int backlog) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(fd, backlog) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True once the other end has hung up on `fd` (nothing more to read, ever).
bool hung_up(int fd) {
  pollfd readable{fd, POLLIN, 0};
  char byte;
  return ::poll(&readable, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

int open_descriptors() {
  return int(QDir("/proc/self/fd")
                 .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                 .size());
}

struct stat look_at(const QString& path) {
  struct stat found {};
  ::lstat(QFile::encodeName(path).constData(), &found);
  return found;
}

// A socket whose program died a minute ago: nobody listens on it, and it was not bound by a
// start at this very moment.
bool leave_dead_socket(const QString& path) {
  const int dead = listen_at(address_of(path), 1);
  if (dead < 0) return false;
  ::close(dead);
  const timespec minute_ago[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
  return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), minute_ago,
                     AT_SYMLINK_NOFOLLOW) == 0;
}

// A process of its own that runs `body` and exits with what it returns; `uid` other than the
// test's makes it that user first.
pid_t run_in_child(const std::function<int()>& body, uid_t uid = ::getuid(),
                   gid_t gid = ::getgid()) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (uid != ::getuid() &&
      (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) {
    ::_exit(100);
  }
  ::_exit(body());
}

// The child's exit code once it has ended, the event loop running meanwhile; -1 when it did
// not end within 20 s (it is killed) or did not exit.
int child_result(pid_t pid) {
  int status = 0;
  for (int waited = 0; ::waitpid(pid, &status, WNOHANG) != pid; waited += 10) {
    if (waited >= 20000) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    QTest::qWait(10);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A throw-away second user for as long as the test needs one; only root can make it.
class OtherUser {
 public:
  OtherUser() : name_(QStringLiteral("kesto-si-%1").arg(::getpid())) {
    if (::getuid() != 0) return;
    if (QProcess::execute("useradd", {"--no-create-home", "--shell", "/usr/sbin/nologin", name_}) !=
        0) {
      return;
    }
    made_ = true;
    if (const passwd* entry = ::getpwnam(name_.toUtf8().constData())) {
      uid_ = entry->pw_uid;
      gid_ = entry->pw_gid;
    }
  }
  ~OtherUser() {
    if (made_) QProcess::execute("userdel", {name_});
  }
  bool usable() const { return made_ && uid_ != 0; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }

 private:
  QString name_;
  bool made_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// A socket elsewhere that, once connected to, sends a byte every 20 ms and never hangs up: a
// start that followed a link to it would wait for ever. It gives up by itself after 5 s so that
// a start that does follow the link ends, and the test fails instead of hanging.
class Trickler {
 public:
  explicit Trickler(const QString& path) : fd_(listen_at(address_of(path), 8)) {
    thread_ = std::thread([this] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      std::vector<int> callers;
      while (!stop_ && std::chrono::steady_clock::now() < end) {
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, 20) == 1) {
          callers.push_back(::accept(fd_, nullptr, nullptr));
          contacted_ = true;
        }
        for (int caller : callers) ::send(caller, "x", 1, MSG_NOSIGNAL);
      }
      for (int caller : callers) ::close(caller);
    });
  }
  ~Trickler() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  bool contacted() const { return contacted_; }

 private:
  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> contacted_{false};
  std::thread thread_;
};

// Counts socket activations anywhere in the program: an event loop that spins on a socket it
// cannot serve shows as thousands of them.
class SocketWakeUps : public QObject {
 public:
  SocketWakeUps() { qApp->installEventFilter(this); }
  ~SocketWakeUps() override { qApp->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::SockAct) ++count;
    return false;
  }
};

enum class Planted { regular_file, stale_socket, symlink_to_a_socket, others_regular_file };

}  // namespace

Q_DECLARE_METATYPE(Planted)
Q_DECLARE_METATYPE(StartRequest)

class SingleInstanceTest : public QObject {
  Q_OBJECT

 private:
  // A later start runs in a process of its own; here a thread of its own stands in for it, so
  // that the running instance's event loop can answer meanwhile.
  static StartOutcome second_start(const QString& path,
                                   StartRequest request = StartRequest::raise) {
    std::optional<StartOutcome> result;
    std::atomic<bool> done{false};
    std::thread later([&] {
      result = SingleInstance(path).hand_over_or_listen(request);
      done = true;
    });
    // The hand-over gives up at its own deadline, so the thread always ends.
    while (!done) QTest::qWait(10);
    later.join();
    return *result;
  }

  // A running instance that counts how often a later start asked it to come forward, and
  // keeps the captures asked for (true for 精度识别).
  struct Running {
    explicit Running(const QString& path) : instance(path) {
      QObject::connect(&instance, &SingleInstance::come_forward, [this] { ++forward; });
      QObject::connect(&instance, &SingleInstance::capture_asked,
                       [this](bool accurate) { captures.push_back(accurate); });
    }
    SingleInstance instance;
    int forward = 0;
    std::vector<bool> captures;
  };

 private slots:
  void later_start_hands_over_and_the_first_comes_forward() {
    QTemporaryDir folder;
    const QString path = folder.path() + "/instance";
    Running first(path);
    QVERIFY(first.instance.hand_over_or_listen().is_listening());

    QVERIFY(second_start(path).was_handed_over());
    QTRY_COMPARE(first.forward, 1);
    QVERIFY(second_start(path).was_handed_over());
    QTRY_COMPARE(first.forward, 2);
    // Only the owner may connect: another user's start cannot reach this one.
    QCOMPARE(QFile::permissions(path) &
                 (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
             QFileDevice::Permissions());
  }

  // Each request of a later start reaches the running one as itself, and only as itself.
  void later_start_asks_for_what_its_command_line_says_data() {
    QTest::addColumn<StartRequest>("request");
    QTest::addColumn<int>("forward");
    QTest::addColumn<std::vector<bool>>("captures");
    QTest::newRow("raise") << StartRequest::raise << 1 << std::vector<bool>{};
    QTest::newRow("capture") << StartRequest::capture << 0 << std::vector<bool>{false};
    QTest::newRow("accurate capture")
        << StartRequest::accurate_capture << 0 << std::vector<bool>{true};
  }
  void later_start_asks_for_what_its_command_line_says() {
    QFETCH(StartRequest, request);
    QFETCH(int, forward);
    QFETCH(std::vector<bool>, captures);
    QTemporaryDir folder;
    const QString path = folder.path() + "/instance";
    Running first(path);
    QVERIFY(first.instance.hand_over_or_listen(request).is_listening());

    QVERIFY(second_start(path, request).was_handed_over());
    QTRY_COMPARE(first.forward + int(first.captures.size()), 1);
    QCOMPARE(first.forward, forward);
    QCOMPARE(first.captures, captures);
  }

  // The program's own arguments; Qt's are gone before these are read.
  void command_line_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<StartRequest>("request");
    QTest::addColumn<QString>("problem");
    QTest::newRow("none") << QStringList{} << true << StartRequest::raise << "";
    QTest::newRow("capture") << QStringList{"--capture"} << true << StartRequest::capture << "";
    QTest::newRow("accurate capture")
        << QStringList{"--capture", "--accurate"} << true << StartRequest::accurate_capture << "";
    QTest::newRow("either order") << QStringList{"--accurate", "--capture"} << true
                                  << StartRequest::accurate_capture << "";
    QTest::newRow("accurate alone")
        << QStringList{"--accurate"} << false << StartRequest::raise << "只能与 --capture";
    QTest::newRow("unknown") << QStringList{"--capture", "--fast"} << false << StartRequest::raise
                             << "未知参数 --fast";
    QTest::newRow("a word") << QStringList{"capture"} << false << StartRequest::raise
                            << "未知参数 capture";
  }
  void command_line() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, ok);
    QFETCH(StartRequest, request);
    QFETCH(QString, problem);
    const CommandLine read = read_command_line(arguments);
    QCOMPARE(read.ok(), ok);
    QCOMPARE(read.request(), request);
    QVERIFY2(read.problem().contains(problem), qPrintable(read.problem()));
    if (!ok) QVERIFY(read.problem().contains("用法：kesto-grab [--capture [--accurate]]"));
  }

  // What is at the socket's place and is not a listening socket of this user's: one of the
  // user's own (a file, a socket whose program died, a link) is replaced at once, never
  // followed; another user's is left alone, and so is this start.
  void what_is_left_at_the_socket_place_data() {
    QTest::addColumn<Planted>("planted");
    QTest::newRow("regular file") << Planted::regular_file;
    QTest::newRow("socket of a dead program") << Planted::stale_socket;
    QTest::newRow("link to a socket elsewhere") << Planted::symlink_to_a_socket;
    QTest::newRow("another user's file") << Planted::others_regular_file;
  }
  void what_is_left_at_the_socket_place() {
    QFETCH(Planted, planted);
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString path = folder.path() + "/instance";
    const QByteArray native = QFile::encodeName(path);
    std::optional<Trickler> trickler;
    switch (planted) {
      case Planted::regular_file:
      case Planted::others_regular_file: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (planted == Planted::regular_file) break;
        if (::getuid() != 0) QSKIP("only root can give a file to another user");
        QCOMPARE(::chown(native.constData(), 4242, 4242), 0);
        break;
      }
      case Planted::stale_socket:
        QVERIFY(leave_dead_socket(path));
        break;
      case Planted::symlink_to_a_socket:
        trickler.emplace(elsewhere.path() + "/trickle");
        QCOMPARE(::symlink(QFile::encodeName(elsewhere.path() + "/trickle").constData(),
                           native.constData()),
                 0);
        break;
    }

    Running first(path);
    const StartOutcome outcome = first.instance.hand_over_or_listen();
    if (trickler) QVERIFY(!trickler->contacted());
    if (planted == Planted::others_regular_file) {
      QVERIFY(!outcome.was_handed_over());
      QVERIFY(!outcome.is_listening());
      QVERIFY2(outcome.problem().contains("another user"), qPrintable(outcome.problem()));
      QVERIFY(S_ISREG(look_at(path).st_mode));
      return;
    }
    QVERIFY2(outcome.is_listening(), qPrintable(outcome.problem()));
    QVERIFY(S_ISSOCK(look_at(path).st_mode));
    QVERIFY(second_start(path).was_handed_over());
    QTRY_COMPARE(first.forward, 1);
  }

  // A caller that hangs up without a whole request, writes junk, or says nothing, is not a
  // second start; the running one stays and still answers the next real one.
  void caller_without_a_request_changes_nothing() {
    QTemporaryDir folder;
    const QString path = folder.path() + "/instance";
    Running first(path);
    QVERIFY(first.instance.hand_over_or_listen().is_listening());

    const sockaddr_un address = address_of(path);
    for (const QByteArray& said :
         {QByteArray(), QByteArray("rai"), QByteArray(200, 'x'), QByteArray("lower\n"),
          QByteArray("raise \n"), QByteArray("\n"), QByteArray("raise\nraise\n"),
          QByteArray("capture"), QByteArray("Capture\n"), QByteArray("capture accurate\n"),
          QByteArray("capture\nraise\n")}) {
      const int fd = connect_to(address);
      QVERIFY(fd >= 0);
      if (!said.isEmpty())
        QCOMPARE(::write(fd, said.constData(), size_t(said.size())), ssize_t(said.size()));
      ::close(fd);
    }
    // One that stays connected with half a request is hung up on in the end.
    const int half = connect_to(address);
    QCOMPARE(::write(half, "rai", 3), ssize_t(3));
    QTRY_VERIFY(hung_up(half));
    ::close(half);
    QCOMPARE(first.forward, 0);
    QVERIFY(first.captures.empty());
    QVERIFY(second_start(path).was_handed_over());
    QTRY_COMPARE(first.forward, 1);
  }

  // Many more silent or half connections than the running one keeps open: it holds a few
  // descriptors, never comes forward for them, and a real start made meanwhile still gets
  // through.
  void flood_of_connections_costs_a_few_descriptors() {
    QTemporaryDir folder;
    const QString path = folder.path() + "/instance";
    Running first(path);
    QVERIFY(first.instance.hand_over_or_listen().is_listening());
    int flooded[2];
    int hold[2];
    QCOMPARE(::pipe(flooded), 0);
    QCOMPARE(::pipe(hold), 0);
    const sockaddr_un address = address_of(path);
    // Every other connection says half a request, the rest nothing.
    const pid_t flooder = run_in_child([&] {
      ::close(hold[1]);
      for (int i = 0; i < 300; ++i) {
        int fd = -1;
        for (int tries = 0; tries < 2000 && fd < 0; ++tries) {
          fd = connect_to(address, true);
          if (fd < 0) ::usleep(1000);
        }
        if (fd >= 0 && i % 2 == 1) ::send(fd, "rai", 3, MSG_NOSIGNAL);
      }
      ::write(flooded[1], "x", 1);
      char byte;
      ::read(hold[0], &byte, 1);  // holds every connection until the test lets go
      return 0;
    });
    ::close(flooded[1]);
    ::close(hold[0]);
    const int before = open_descriptors();

    pollfd done{flooded[0], POLLIN, 0};
    QTRY_VERIFY_WITH_TIMEOUT(::poll(&done, 1, 0) == 1, 30000);
    QTest::qWait(50);
    // 16 callers at most, and a little room for what Qt opens meanwhile.
    QVERIFY2(open_descriptors() <= before + 20, qPrintable(QString::number(open_descriptors())));
    QCOMPARE(first.forward, 0);
    QVERIFY(second_start(path).was_handed_over());
    QTRY_COMPARE(first.forward, 1);

    ::close(hold[1]);
    ::close(flooded[0]);
    QCOMPARE(child_result(flooder), 0);
  }

  // Out of descriptors the connections waiting to be taken stay readable; the event loop takes
  // a pause instead of waking for them again and again, and serves them once it can.
  void out_of_descriptors_the_event_loop_does_not_spin() {
    QTemporaryDir folder;
    const QString path = folder.path() + "/instance";
    Running first(path);
    QVERIFY(first.instance.hand_over_or_listen().is_listening());

    std::vector<int> waiting;
    for (int i = 0; i < 3; ++i) waiting.push_back(::socket(AF_UNIX, SOCK_STREAM, 0));
    rlimit limit;
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit low = limit;
    low.rlim_cur = 256;
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filler;
    for (int fd; (fd = ::dup(waiting.front())) >= 0;) filler.push_back(fd);
    const sockaddr_un address = address_of(path);
    for (int fd : waiting) {
      QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    }
    int wake_ups;
    {
      SocketWakeUps counted;
      QTest::qWait(300);
      wake_ups = counted.count;
    }
    for (int fd : filler) ::close(fd);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    QVERIFY2(wake_ups < 30, qPrintable(QString::number(wake_ups)));

    for (int fd : waiting) QTRY_VERIFY(hung_up(fd));
    for (int fd : waiting) ::close(fd);
    QVERIFY(second_start(path).was_handed_over());
    QTRY_COMPARE(first.forward, 1);
  }

  // A running program of this user's that does not answer: this start gives up at its deadline
  // and runs on its own, and the socket stays where it is.
  void live_socket_whose_owner_is_slow_is_never_removed_data() {
    QTest::addColumn<bool>("queue_full");
    QTest::newRow("never answers") << false;
    QTest::newRow("its queue is full") << true;
  }
  void live_socket_whose_owner_is_slow_is_never_removed() {
    QFETCH(bool, queue_full);
    QTemporaryDir folder;
    const QString path = folder.path() + "/instance";
    const sockaddr_un address = address_of(path);
    const int slow = listen_at(address, queue_full ? 0 : 8);
    QVERIFY(slow >= 0);
    const int queued = queue_full ? connect_to(address) : -1;
    const ino_t inode = look_at(path).st_ino;

    const StartOutcome outcome = SingleInstance(path).hand_over_or_listen();
    QVERIFY(!outcome.was_handed_over());
    QVERIFY(!outcome.is_listening());
    QVERIFY2(outcome.problem().contains("did not answer in time"), qPrintable(outcome.problem()));
    QCOMPARE(look_at(path).st_ino, inode);
    if (queued >= 0) ::close(queued);
    ::close(slow);
  }

  // The socket's folder must be one only this user can write: another's, one others may write
  // in, or a link, is not used, and the program runs on its own.
  void unsafe_folder_is_refused_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("others may write") << "0777"
                                      << "other users may write in";
    QTest::newRow("the group may write") << "0770"
                                         << "other users may write in";
    QTest::newRow("a link to a folder") << "link"
                                        << "is a symbolic link";
    QTest::newRow("another user's") << "other"
                                    << "belongs to another user";
  }
  void unsafe_folder_is_refused() {
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QTemporaryDir parent;
    QTemporaryDir real;
    const QString folder = parent.path() + "/folder";
    const QByteArray native = QFile::encodeName(folder);
    if (kind == "link") {
      QCOMPARE(::symlink(QFile::encodeName(real.path()).constData(), native.constData()), 0);
    } else {
      QCOMPARE(::mkdir(native.constData(), 0700), 0);
      if (kind == "other") {
        if (::getuid() != 0) QSKIP("only root can give a folder to another user");
        QCOMPARE(::chown(native.constData(), 4242, 4242), 0);
      } else {
        QCOMPARE(::chmod(native.constData(), kind.toUInt(nullptr, 8)), 0);
      }
    }

    const StartOutcome outcome = SingleInstance(folder + "/instance").hand_over_or_listen();
    QVERIFY(!outcome.was_handed_over());
    QVERIFY(!outcome.is_listening());
    QVERIFY2(outcome.problem().contains(problem), qPrintable(outcome.problem()));
    QVERIFY(
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());
  }

  // Another user's program at the socket's place is never sent the request, whether the
  // socket is its own or has been given to this user; it is not removed either, and this start
  // runs on its own.
  void another_users_listener_is_not_asked_data() {
    QTest::addColumn<bool>("given_to_this_user");
    QTest::addColumn<QString>("problem");
    QTest::newRow("its own socket") << false << "belongs to another user";
    QTest::newRow("a socket given to this user") << true << "another user's program listens on";
  }
  void another_users_listener_is_not_asked() {
    QFETCH(bool, given_to_this_user);
    QFETCH(QString, problem);
    OtherUser other;
    if (!other.usable()) QSKIP("needs root to make a second user with useradd");
    QTemporaryDir folder;
    const QString path = folder.path() + "/instance";
    // The other user's own folder, where its program can make the socket.
    QTemporaryDir its_folder;
    QCOMPARE(::chown(QFile::encodeName(its_folder.path()).constData(), other.uid(), other.gid()),
             0);
    const QString its_path = its_folder.path() + "/socket";
    const sockaddr_un its_address = address_of(its_path);
    int ready[2];
    int hold[2];
    QCOMPARE(::pipe(ready), 0);
    QCOMPARE(::pipe(hold), 0);
    // Exits 1 when anyone sent it a byte.
    const pid_t listener = run_in_child(
        [&] {
          ::close(hold[1]);
          const int fd = listen_at(its_address, 8);
          ::write(ready[1], fd >= 0 ? "y" : "n", 1);
          bool told = false;
          for (;;) {
            pollfd events[2] = {{fd, POLLIN, 0}, {hold[0], POLLIN, 0}};
            if (::poll(events, 2, -1) < 0 || events[1].revents != 0) break;
            const int caller = ::accept(fd, nullptr, nullptr);
            char byte;
            pollfd said{caller, POLLIN, 0};
            told = told || (::poll(&said, 1, 100) == 1 && ::recv(caller, &byte, 1, 0) == 1);
            ::close(caller);
          }
          return told ? 1 : 0;
        },
        other.uid(), other.gid());
    ::close(ready[1]);
    ::close(hold[0]);
    char listening = 0;
    QCOMPARE(::read(ready[0], &listening, 1), ssize_t(1));
    QCOMPARE(listening, 'y');
    QCOMPARE(::rename(QFile::encodeName(its_path).constData(), QFile::encodeName(path).constData()),
             0);
    if (given_to_this_user) {
      QCOMPARE(::lchown(QFile::encodeName(path).constData(), ::getuid(), ::getgid()), 0);
    }

    const StartOutcome outcome = SingleInstance(path).hand_over_or_listen();
    ::close(hold[1]);
    ::close(ready[0]);
    QCOMPARE(child_result(listener), 0);
    QVERIFY(!outcome.was_handed_over());
    QVERIFY(!outcome.is_listening());
    QVERIFY2(outcome.problem().contains(problem), qPrintable(outcome.problem()));
    QVERIFY(S_ISSOCK(look_at(path).st_mode));
  }

  // The running one serves only its own user: another user's start that reaches its socket
  // gets neither a window brought forward nor a reply.
  void another_users_request_is_refused() {
    OtherUser other;
    if (!other.usable()) QSKIP("needs root to make a second user with useradd");
    QTemporaryDir folder;
    const QString path = folder.path() + "/instance";
    Running first(path);
    QVERIFY(first.instance.hand_over_or_listen().is_listening());
    // Opened up after the fact, as if the permissions had failed to keep the other user out.
    QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0777), 0);

    // Exits 1 when the running one replied, 2 when it could not connect at all.
    const sockaddr_un address = address_of(path);
    const pid_t caller = run_in_child(
        [&] {
          const int fd = connect_to(address);
          if (::send(fd, instance_socket::kRequest, sizeof(instance_socket::kRequest) - 1,
                     MSG_NOSIGNAL) < 0) {
            return 2;
          }
          char reply[8];
          return ::recv(fd, reply, sizeof(reply), 0) > 0 ? 1 : 0;
        },
        other.uid(), other.gid());
    QCOMPARE(child_result(caller), 0);
    QCOMPARE(first.forward, 0);
  }

  // Two starts at once after a crash: while one takes the place of the socket left behind, the
  // other waits for it and hands over, instead of also finding the dead socket and removing the
  // one just made in its place.
  void start_waits_while_another_takes_a_dead_socket_place() {
    QTemporaryDir folder;
    const QString path = folder.path() + "/instance";
    QVERIFY(leave_dead_socket(path));
    // The other start holds the lock as a start does while it looks and takes the place.
    const int lock = ::open(QFile::encodeName(path + ".lock").constData(), O_RDWR | O_CREAT, 0600);
    QCOMPARE(::flock(lock, LOCK_EX), 0);

    std::optional<StartOutcome> result;
    std::atomic<bool> done{false};
    std::thread later([&] {
      result = SingleInstance(path).hand_over_or_listen();
      done = true;
    });
    // Time enough for a start that did not wait to find the dead socket and take its place.
    QTest::qWait(100);
    const bool dead_one_still_there = ::unlink(QFile::encodeName(path).constData()) == 0;
    const int other = listen_at(address_of(path), 8);
    ::close(lock);
    std::atomic<bool> asked{false};
    std::thread answering;
    if (other >= 0) {
      answering = std::thread([&] {
        const int caller = ::accept(other, nullptr, nullptr);
        char request[16];
        asked = caller >= 0 && ::read(caller, request, sizeof(request)) > 0;
        if (caller >= 0) {
          ::send(caller, instance_socket::kReply, sizeof(instance_socket::kReply) - 1,
                 MSG_NOSIGNAL);
          ::close(caller);
        }
      });
    }
    while (!done) QTest::qWait(10);
    later.join();
    if (other >= 0) {
      if (!asked) ::shutdown(other, SHUT_RDWR);  // ends the accept that nobody answers
      answering.join();
      ::close(other);
    }
    QVERIFY(dead_one_still_there);
    QVERIFY(result->was_handed_over());
    QVERIFY(asked);
  }

  // Two starts at the same instant: the other has bound the socket and not listened yet when
  // this one looks. This one must hand over, not take the address from under it.
  void start_at_the_same_instant_hands_over() {
    QTemporaryDir folder;
    const QString path = folder.path() + "/instance";
    const int other = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = address_of(path);
    QCOMPARE(::bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    std::atomic<bool> asked{false};
    std::thread listening([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ::listen(other, 1);
      const int caller = ::accept(other, nullptr, nullptr);
      char request[16];
      asked = caller >= 0 && ::read(caller, request, sizeof(request)) > 0;
      if (caller >= 0) {
        ::send(caller, instance_socket::kReply, sizeof(instance_socket::kReply) - 1, MSG_NOSIGNAL);
        ::close(caller);
      }
    });
    const bool handed_over = second_start(path).was_handed_over();
    if (!asked) ::shutdown(other, SHUT_RDWR);  // ends the accept that nobody answers
    listening.join();
    ::close(other);
    QVERIFY(handed_over);
    QVERIFY(asked);
  }

  // The socket goes with the program that made it, unless another has taken its place.
  void socket_removed_at_exit() {
    QTemporaryDir folder;
    const QString path = folder.path() + "/instance";
    {
      SingleInstance first(path);
      QVERIFY(first.hand_over_or_listen().is_listening());
      QVERIFY(QFileInfo::exists(path));
    }
    QVERIFY(!QFileInfo::exists(path));

    {
      SingleInstance first(path);
      QVERIFY(first.hand_over_or_listen().is_listening());
      QCOMPARE(::unlink(QFile::encodeName(path).constData()), 0);
      QVERIFY(listen_at(address_of(path), 1) >= 0);
    }
    QVERIFY(S_ISSOCK(look_at(path).st_mode));
  }

  void one_socket_per_user_and_display() {
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    qputenv("DISPLAY", ":7.0");
    const QString screen_zero = socket_path_here();
    qputenv("DISPLAY", ":7");
    QCOMPARE(socket_path_here(), screen_zero);
    QCOMPARE(screen_zero, runtime.path() + QString("/kesto-grab-%1-_7").arg(getuid()));
    qputenv("DISPLAY", ":8");
    QVERIFY(socket_path_here() != screen_zero);

    // Without a runtime folder, or with one others may write in, the socket goes in a folder
    // of the user's own inside the temporary one, made owner-only.
    QTemporaryDir temporary;
    qputenv("TMPDIR", temporary.path().toUtf8());
    const QString own = temporary.path() + QString("/kesto-grab-%1").arg(getuid());
    const QString expected = own + QString("/kesto-grab-%1-_8").arg(getuid());
    QCOMPARE(::chmod(QFile::encodeName(runtime.path()).constData(), 0777), 0);
    QCOMPARE(socket_path_here(), expected);
    qunsetenv("XDG_RUNTIME_DIR");
    QCOMPARE(socket_path_here(), expected);
    QCOMPARE(look_at(own).st_mode & 07777, mode_t(0700));
    qunsetenv("TMPDIR");
  }
};

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
