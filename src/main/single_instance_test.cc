// The hand-over between two starts, over a socket of the test's own; no display needed.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <atomic>
#include <thread>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "single_instance.h"

class SingleInstanceTest : public QObject {
  Q_OBJECT

 private:
  // A later start runs in a process of its own; here a thread of its own stands in for it, so
  // that the running instance's event loop can answer meanwhile.
  static bool second_start(const QString& path) {
    std::atomic<int> result{-1};
    std::thread later([&] { result = SingleInstance(path).hand_over_or_listen() ? 1 : 0; });
    // The hand-over gives up after its own time-outs, so the thread always ends.
    while (result.load() == -1) QTest::qWait(10);
    later.join();
    return result == 1;
  }

  // A running instance that counts how often a later start asked it to come forward.
  struct Running {
    explicit Running(const QString& path) : instance(path) {
      QObject::connect(&instance, &SingleInstance::come_forward, [this] { ++forward; });
    }
    SingleInstance instance;
    int forward = 0;
  };

 private slots:
  void later_start_hands_over_and_the_first_comes_forward() {
    QTemporaryDir folder;
    const QString path = folder.path() + "/instance";
    Running first(path);
    QVERIFY(!first.instance.hand_over_or_listen());

    QVERIFY(second_start(path));
    QTRY_COMPARE(first.forward, 1);
    QVERIFY(second_start(path));
    QTRY_COMPARE(first.forward, 2);
    // Only the owner may connect: another user's start cannot reach this one.
    QCOMPARE(QFile::permissions(path) &
                 (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
             QFileDevice::Permissions());
  }

  void socket_left_by_a_dead_program_is_taken_over() {
    QTemporaryDir folder;
    const QString path = folder.path() + "/instance";
    QFile stale(path);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();

    Running first(path);
    QVERIFY(!first.instance.hand_over_or_listen());
    QVERIFY(second_start(path));
    QTRY_COMPARE(first.forward, 1);
  }

  // A caller that hangs up without a whole request, or writes junk, is not a second start; the
  // running one stays and still answers the next real one.
  void caller_without_a_request_changes_nothing() {
    QTemporaryDir folder;
    const QString path = folder.path() + "/instance";
    Running first(path);
    QVERIFY(!first.instance.hand_over_or_listen());

    for (const QByteArray& said : {QByteArray(), QByteArray("rai"), QByteArray(200, 'x')}) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strcpy(address.sun_path, QFile::encodeName(path).constData());
      QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
      if (!said.isEmpty())
        QCOMPARE(::write(fd, said.constData(), size_t(said.size())), ssize_t(said.size()));
      ::close(fd);
    }
    QTest::qWait(100);
    QCOMPARE(first.forward, 0);
    QVERIFY(second_start(path));
    QTRY_COMPARE(first.forward, 1);
  }

  // Two starts at the same instant: the other has bound the socket and not listened yet when
  // this one looks. This one must hand over, not take the address from under it.
  void start_at_the_same_instant_hands_over() {
    QTemporaryDir folder;
    const QString path = folder.path() + "/instance";
    const int other = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, QFile::encodeName(path).constData());
    QCOMPARE(::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    std::atomic<bool> asked{false};
    std::thread listening([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ::listen(other, 1);
      const int caller = ::accept(other, nullptr, nullptr);
      char request[16];
      asked = caller >= 0 && ::read(caller, request, sizeof(request)) > 0;
      if (caller >= 0) ::close(caller);
    });
    const bool handed_over = second_start(path);
    if (!asked) ::shutdown(other, SHUT_RDWR);  // ends the accept that nobody answers
    listening.join();
    ::close(other);
    QVERIFY(handed_over);
    QVERIFY(asked);
  }

  // The socket goes with the program that made it.
  void socket_removed_at_exit() {
    QTemporaryDir folder;
    const QString path = folder.path() + "/instance";
    {
      SingleInstance first(path);
      QVERIFY(!first.hand_over_or_listen());
      QVERIFY(QFileInfo::exists(path));
    }
    QVERIFY(!QFileInfo::exists(path));
  }

  void one_socket_per_user_and_display() {
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    qputenv("DISPLAY", ":7.0");
    const QString screen_zero = SingleInstance::default_socket_path();
    qputenv("DISPLAY", ":7");
    QCOMPARE(SingleInstance::default_socket_path(), screen_zero);
    QCOMPARE(screen_zero, runtime.path() + QString("/kesto-grab-%1-_7").arg(getuid()));
    qputenv("DISPLAY", ":8");
    QVERIFY(SingleInstance::default_socket_path() != screen_zero);

    // Without a runtime folder the shared temporary one is used, still apart for each user.
    qunsetenv("XDG_RUNTIME_DIR");
    QCOMPARE(SingleInstance::default_socket_path(),
             QDir::tempPath() + QString("/kesto-grab-%1-_8").arg(getuid()));
  }
};

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
