#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "orc/get_content.h"
#include "settings/resource_path.h"
#include "testing/overlay_test_support.h"
#include "windows/my_win.h"
#include "windows/recognition_task.h"

namespace {

const char kSettings[] =
    "[kesto]\napp_id = id-1\napi_key = key-1\nsecret_key = secret-1\n\n"
    "[default]\napp_id = d\napi_key = d\nsecret_key = d\n";

// Accepts TCP connections, keeps the first line of each request and drops the connection: the
// client fails fast, and we see what it asked for.
class DroppingServer {
 public:
  DroppingServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, 8);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int client = accept(fd_, nullptr, nullptr);
        if (client < 0 || stopping_) break;
        char buffer[1024];
        const ssize_t got = recv(client, buffer, sizeof buffer, 0);
        if (got > 0) {
          const std::string head(buffer, static_cast<size_t>(got));
          std::lock_guard<std::mutex> lock(mutex_);
          first_lines_.push_back(head.substr(0, head.find("\r\n")));
        }
        ++connections;
        close(client);
      }
    });
  }
  ~DroppingServer() {
    stopping_ = true;
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  std::vector<std::string> first_lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return first_lines_;
  }
  std::atomic<int> connections{0};

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> first_lines_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace

class MyWinTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> resources;
  std::shared_ptr<FakeEngine> engine;
  std::unique_ptr<MyWin> win;

  void write_settings(const QByteArray& text) {
    QDir(resources->path()).mkpath("config");
    QFile file(resources->filePath("config/config.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }

  void make_window() {
    win = std::make_unique<MyWin>();
    if (engine) win->engine = engine;  // else the engine the settings file asks for
    win->show();
    QVERIFY(QTest::qWaitForWindowExposed(win.get()));
  }

  // One capture through the main window, up to its delivery unless `wait` is false; the
  // offscreen platform grabs nothing, so the overlay gets a picture of the screen by hand.
  void capture(QPushButton* button, QPoint from = {10, 10}, QPoint to = {30, 30},
               bool wait = true) {
    button->click();
    QVERIFY(win->screenshot != nullptr);
    QTRY_VERIFY(win->screenshot->isVisible());
    win->screenshot->set_snapshot(position_pattern(QGuiApplication::primaryScreen()->size()));
    drag(win->screenshot.get(), from, to);
    if (wait) QTRY_VERIFY_WITH_TIMEOUT(!win->recognising(), 10000);
  }

 private slots:
  void init() {
    resources = std::make_unique<QTemporaryDir>();
    QVERIFY(resources->isValid());
    settings::set_resource_directory(resources->path().toStdString());
    write_settings(kSettings);
    engine = std::make_shared<FakeEngine>();
    QApplication::clipboard()->setText("stale");
  }

  void cleanup() {
    win.reset();
    QVERIFY(RecognitionTask::wait_for_all(5000));
  }

  void delivery_data() {
    QTest::addColumn<bool>("append");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("shown");

    QTest::newRow("replaces user text") << false << "typed by hand"
                                        << "def"
                                        << "def";
    QTest::newRow("appends") << true << "abc"
                             << "def"
                             << "abcdef";
    QTest::newRow("appends to an empty box") << true << ""
                                             << "def"
                                             << "def";
    QTest::newRow("appends across lines") << true << "one\n"
                                          << "two\nthree"
                                          << "one\ntwo\nthree";
    QTest::newRow("empty text clears") << false << "abc"
                                       << ""
                                       << "";
    QTest::newRow("empty text appended") << true << "abc"
                                         << ""
                                         << "abc";
    QTest::newRow("failure message") << false << "abc" << QString::fromUtf8(orc::kErrorMessage)
                                     << QString::fromUtf8(orc::kErrorMessage);
    // Plain text always: nothing that looks like markup is rendered away.
    QTest::newRow("markup stays text") << false << ""
                                       << "<b>bold</b> text"
                                       << "<b>bold</b> text";
    QTest::newRow("code with < and >") << false << ""
                                       << "if (a < b && c > d) { x = 1; }"
                                       << "if (a < b && c > d) { x = 1; }";
    QTest::newRow("entities stay text") << false << ""
                                        << "&lt;p&gt; &amp;"
                                        << "&lt;p&gt; &amp;";
    QTest::newRow("markup appended to markup") << true << "<i>a</i>"
                                               << "<div>b</div>\n<br>"
                                               << "<i>a</i><div>b</div>\n<br>";
  }

  void delivery() {
    QFETCH(bool, append);
    QFETCH(QString, before);
    QFETCH(QString, display);
    QFETCH(QString, shown);
    make_window();
    if (append) QTest::mouseClick(win->btn3, Qt::LeftButton);
    win->textEdit->setPlainText(before);
    engine->set_reply(display.toStdString());

    capture(win->btn);

    QCOMPARE(win->textEdit->toPlainText(), shown);
    QVERIFY(!win->screenshot->isVisible());
    QVERIFY(!win->isMinimized());
  }

  void append_button_follows_append_mode() {
    make_window();
    for (bool expected : {true, false, true}) {
      QTest::mouseClick(win->btn3, Qt::LeftButton);
      QCOMPARE(win->is_add, expected);
      QCOMPARE(win->btn3->isChecked(), expected);
    }
  }

  void copy_data() {
    QTest::addColumn<QString>("box");
    QTest::newRow("empty box") << "";
    QTest::newRow("user edits") << "edited\nsecond line";
  }

  void copy() {
    QFETCH(QString, box);
    make_window();
    win->textEdit->setPlainText(box);
    QTest::mouseClick(win->btn_copy, Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), box);
  }

  void copy_gives_exactly_what_was_recognised() {
    make_window();
    const QString text = "<div class=\"note\">Hello <b>world</b></div>\nif (a < b && c > d) {}";
    engine->set_reply(text.toStdString());
    capture(win->btn);
    QTest::mouseClick(win->btn_copy, Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), text);
  }

  void precision_follows_button_data() {
    QTest::addColumn<bool>("precise");
    QTest::newRow("普通识别") << false;
    QTest::newRow("精度识别") << true;
  }

  void precision_follows_button() {
    QFETCH(bool, precise);
    make_window();
    capture(precise ? win->btn2 : win->btn);
    QCOMPARE(engine->jobs().size(), size_t(1));
    QCOMPARE(engine->jobs().front().quality,
             precise ? orc::Quality::kAccurate : orc::Quality::kStandard);
  }

  void capture_minimises_and_delivery_restores() {
    make_window();
    win->showMaximized();
    win->btn->click();
    QVERIFY(win->isMinimized());
    QTRY_VERIFY(win->screenshot->isFullScreen() && win->screenshot->isVisible());
    win->screenshot->set_snapshot(position_pattern(QGuiApplication::primaryScreen()->size()));
    drag(win->screenshot.get(), QPoint(10, 10), QPoint(30, 30));
    QTRY_VERIFY(!win->recognising());
    QVERIFY(!win->isMinimized());
    QVERIFY(!win->isMaximized());
  }

  void click_cancels_and_window_stays_minimised() {
    make_window();
    win->textEdit->setPlainText("kept");
    capture(win->btn, QPoint(50, 50), QPoint(50, 50));
    QVERIFY(engine->jobs().empty());
    QVERIFY(!win->screenshot->isVisible());
    QVERIFY(!win->screenshot->content);
    QVERIFY(win->isMinimized());
    QCOMPARE(win->textEdit->toPlainText(), QString("kept"));
  }

  // The overlay hands its text over once, on the GUI thread, with `content` already set.
  void text_arrives_once_on_the_gui_thread() {
    make_window();
    QStringList seen;
    bool off_thread = false;
    connect(win.get(), &MyWin::oksignal_content, win.get(), [&] {
      off_thread = off_thread || QThread::currentThread() != win->thread();
      seen << (win->screenshot->content ? *win->screenshot->content : QString("<none>"));
    });
    capture(win->btn);
    QTest::qWait(20);
    QCOMPARE(seen, QStringList{"recognised"});
    QVERIFY(!off_thread);
    QCOMPARE(win->textEdit->toPlainText(), QString("recognised"));
  }

  // From the release until the text arrives the window is back, says so where the text will
  // go, shows a busy cursor, and keeps the earlier text.
  void busy_while_recognising_data() {
    QTest::addColumn<bool>("append");
    QTest::addColumn<QString>("busy");
    QTest::addColumn<QString>("after");
    QTest::newRow("replacing") << false << "识别中…"
                               << "recognised";
    QTest::newRow("appending") << true << "earlier识别中…"
                               << "earlierrecognised";
  }

  void busy_while_recognising() {
    QFETCH(bool, append);
    QFETCH(QString, busy);
    QFETCH(QString, after);
    make_window();
    if (append) QTest::mouseClick(win->btn3, Qt::LeftButton);
    win->textEdit->setPlainText("earlier");
    engine->hang(true);
    capture(win->btn, {10, 10}, {30, 30}, false);

    QVERIFY(win->recognising());
    QVERIFY(!win->isMinimized() && win->isVisible());
    QVERIFY(!win->screenshot->isVisible());
    QCOMPARE(win->textEdit->toPlainText(), busy);
    QVERIFY(win->textEdit->isReadOnly());
    QCOMPARE(win->cursor().shape(), Qt::BusyCursor);
    QCOMPARE(win->textEdit->viewport()->cursor().shape(), Qt::BusyCursor);

    engine->hang(false);
    QTRY_VERIFY(!win->recognising());
    QCOMPARE(win->textEdit->toPlainText(), after);
    QVERIFY(!win->textEdit->isReadOnly());
    QCOMPARE(win->cursor().shape(), Qt::ArrowCursor);
  }

  // A capture started while the first is still recognised wins; the first one's late reply
  // changes nothing, in append mode neither.
  void newest_capture_wins() {
    make_window();
    QTest::mouseClick(win->btn3, Qt::LeftButton);
    win->textEdit->setPlainText("abc");
    engine->set_replies({"first", "second"});
    engine->hold(0);
    capture(win->btn, {10, 10}, {30, 30}, false);
    QVERIFY(win->recognising());
    QTRY_COMPARE(engine->jobs().size(), size_t(1));

    capture(win->btn);
    QCOMPARE(win->textEdit->toPlainText(), QString("abcsecond"));
    engine->release();
    QVERIFY(RecognitionTask::wait_for_all(5000));
    QTest::qWait(50);
    QCoreApplication::processEvents();
    QCOMPARE(win->textEdit->toPlainText(), QString("abcsecond"));
    QCOMPARE(*win->screenshot->content, QString("second"));
  }

  // A newer capture that is then cancelled leaves the window as before the first: minimised,
  // with its earlier text, and nothing busy.
  void cancelled_newer_capture_restores_the_text() {
    make_window();
    win->textEdit->setPlainText("earlier");
    engine->hang(true);
    capture(win->btn, {10, 10}, {30, 30}, false);
    QVERIFY(win->recognising());
    win->btn->click();
    QTRY_VERIFY(win->screenshot->isVisible());
    QTest::keyClick(win->screenshot->windowHandle(), Qt::Key_Escape);
    QVERIFY(!win->recognising());
    QVERIFY(win->isMinimized());
    QCOMPARE(win->textEdit->toPlainText(), QString("earlier"));
    QVERIFY(!win->textEdit->isReadOnly());
  }

  // The window goes during a recognition: the engine is cancelled, nothing is delivered later.
  void window_destroyed_while_recognising() {
    make_window();
    engine->hang(true);
    capture(win->btn, {10, 10}, {30, 30}, false);
    QTRY_COMPARE(engine->jobs().size(), size_t(1));
    win.reset();
    QVERIFY(RecognitionTask::wait_for_all(0));  // the destructor waited for the cancelled job
    QTest::qWait(20);
  }

  void new_capture_replaces_the_open_overlay() {
    make_window();
    win->btn->click();
    QTRY_VERIFY(win->screenshot->isVisible());
    const QPixmap screen = position_pattern(QGuiApplication::primaryScreen()->size());
    win->screenshot->set_snapshot(screen);
    QPointer<ScreenShotsWin> first = win->screenshot.get();

    win->btn->click();  // F4 does the same through btn
    QVERIFY(first.isNull());
    QTRY_VERIFY(win->screenshot->isVisible() && win->screenshot->isFullScreen());
    // The screen beneath is still what the first overlay saw; only the overlay now covers it.
    QCOMPARE(win->screenshot->snapshot().cacheKey(), screen.cacheKey());
  }

  void new_dialog_replaces_the_open_one() {
    make_window();
    win->btn4->click();
    QPointer<UpdateConfig> first = win->update_config.get();
    QVERIFY(first->isVisible());
    win->btn4->click();
    QVERIFY(first.isNull());
    QVERIFY(win->update_config->isVisible());
  }

  // Saved credentials apply from the next capture; an open overlay keeps its own.
  void credentials_reread_after_a_save() {
    auto server = std::make_unique<DroppingServer>();
    const QByteArray service =
        "\n[service]\nbase_url = http://127.0.0.1:" + QByteArray::number(server->port()) + "\n";
    write_settings(QByteArray(kSettings) + service);
    engine = nullptr;
    make_window();
    QCOMPARE(win->APP_ID, QString("id-1"));
    win->btn->click();
    QTRY_VERIFY(win->screenshot->isVisible());
    write_settings("[kesto]\napp_id = id-2\napi_key = key-2\nsecret_key = secret-2\n" + service);
    emit win->oksignal_update_config();
    QCOMPARE(win->APP_ID, QString("id-2"));
    QCOMPARE(win->API_KEY, QString("key-2"));
    QCOMPARE(win->SECRET_KEY, QString("secret-2"));

    win->screenshot->set_snapshot(position_pattern(QGuiApplication::primaryScreen()->size()));
    drag(win->screenshot.get(), QPoint(10, 10), QPoint(30, 30));
    QTRY_VERIFY_WITH_TIMEOUT(!win->recognising(), 10000);
    capture(win->btn);
    // The token request names the key pair the overlay was made with.
    const std::vector<std::string> lines = server->first_lines();
    QCOMPARE(lines.size(), size_t(2));
    QVERIFY2(lines[0].find("client_id=key-1&client_secret=secret-1") != std::string::npos,
             lines[0].c_str());
    QVERIFY2(lines[1].find("client_id=key-2&client_secret=secret-2") != std::string::npos,
             lines[1].c_str());
  }

  void unusable_settings_give_an_empty_triple_data() {
    QTest::addColumn<QByteArray>("file");  // empty: no file at all
    QTest::newRow("missing file") << QByteArray();
    QTest::newRow("no kesto section") << QByteArray("[default]\napp_id = d\n");
    QTest::newRow("key missing") << QByteArray("[kesto]\napp_id = a\napi_key = b\n");
    QTest::newRow("unparsable") << QByteArray("app_id = before any section\n");
    QTest::newRow("section named Kesto")
        << QByteArray("[Kesto]\napp_id = a\napi_key = b\nsecret_key = c\n");
  }

  void unusable_settings_give_an_empty_triple() {
    QFETCH(QByteArray, file);
    if (file.isEmpty()) {
      QVERIFY(QFile::remove(resources->filePath("config/config.ini")));
    } else {
      write_settings(file);
    }
    make_window();
    QVERIFY(win->APP_ID.isEmpty() && win->API_KEY.isEmpty() && win->SECRET_KEY.isEmpty());
    capture(win->btn);
    QCOMPARE(engine->jobs().size(), size_t(1));
  }

  void display_settings_data() {
    QTest::addColumn<QByteArray>("display");  // appended to the settings file
    QTest::addColumn<bool>("lines");
    QTest::addColumn<bool>("auto_copy");
    QTest::addColumn<QStringList>("note");  // parts of the note; empty: no note shown
    QTest::newRow("no section") << QByteArray() << false << false << QStringList();
    QTest::newRow("lines") << QByteArray("[display]\nlayout = lines\n") << true << false
                           << QStringList();
    QTest::newRow("both set") << QByteArray("[display]\nLayout = Lines\nauto_copy = true\n") << true
                              << true << QStringList();
    QTest::newRow("unknown layout") << QByteArray("[display]\nlayout = columns\nauto_copy = true\n")
                                    << false << true << QStringList{"layout", "paragraphs"};
    QTest::newRow("both unknown or unreadable")
        << QByteArray("[display]\nlayout = 5%\nauto_copy = yes\n") << false << false
        << QStringList{"layout", "无法读取", "auto_copy", "无法识别", "false"};
  }

  // Read with the triple; a value the program does not know is the default and one line says so.
  void display_settings() {
    QFETCH(QByteArray, display);
    QFETCH(bool, lines);
    QFETCH(bool, auto_copy);
    QFETCH(QStringList, note);
    write_settings(QByteArray(kSettings) + "\n" + display);
    make_window();
    QCOMPARE(win->display.auto_copy, auto_copy);
    QCOMPARE(win->note_label->isVisible(), !note.isEmpty());
    QVERIFY(!win->note_label->text().contains('\n'));
    for (const QString& part : note)
      QVERIFY2(win->note_label->text().contains(part), qPrintable(part));

    capture(win->btn);
    QCOMPARE(engine->jobs().size(), size_t(1));
    QCOMPARE(engine->jobs().front().layout, lines ? orc::Layout::kLines : orc::Layout::kParagraphs);
    QCOMPARE(QApplication::clipboard()->text(),
             auto_copy ? QString("recognised") : QString("stale"));
  }

  // Saved from the dialog, the display settings apply from the next capture, and a settled value
  // takes the note away.
  void display_settings_follow_the_dialog() {
    write_settings(QByteArray(kSettings) + "\n[display]\nlayout = rows\n");
    make_window();
    QVERIFY(win->note_label->isVisible());
    capture(win->btn);
    QCOMPARE(engine->jobs().back().layout, orc::Layout::kParagraphs);

    win->btn4->click();
    UpdateConfig* dialog = win->update_config.get();
    dialog->display_choices->layout_Box->setCurrentIndex(
        dialog->display_choices->layout_Box->findData("lines"));
    dialog->display_choices->auto_copy_Box->setChecked(true);
    dialog->btn->click();
    QVERIFY(!dialog->isVisible());
    QVERIFY(!win->note_label->isVisible());
    QVERIFY(win->display.auto_copy);

    // The save made the window read its engine from the file again: the fake goes back in.
    win->engine = engine;
    engine->set_reply("line one\nline two");
    capture(win->btn);
    QCOMPARE(engine->jobs().back().layout, orc::Layout::kLines);
    QCOMPARE(QApplication::clipboard()->text(), QString("line one\nline two"));
  }

  void auto_copy_data() {
    QTest::addColumn<bool>("append");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("clipboard");
    const QString error = QString::fromUtf8(orc::kErrorMessage);
    QTest::newRow("the text") << false << false << "<b>a</b> < b"
                              << "<b>a</b> < b";
    QTest::newRow("the whole box in append mode") << true << false << "def"
                                                  << "abcdef";
    QTest::newRow("an empty text") << false << false << ""
                                   << "";
    QTest::newRow("not a failure") << false << true << error << "stale";
    QTest::newRow("not a failure appended") << true << true << error << "stale";
    // As the engines' module missing or an unreadable service address say it.
    QTest::newRow("not a failure with its own message")
        << false << true << QString("识别失败：找不到识别模块") << "stale";
  }

  // What a delivery leaves on the clipboard with auto_copy on, without "复制文本".
  void auto_copy() {
    QFETCH(bool, append);
    QFETCH(bool, failed);
    QFETCH(QString, display);
    QFETCH(QString, clipboard);
    write_settings(QByteArray(kSettings) + "\n[display]\nauto_copy = true\n");
    make_window();
    if (append) QTest::mouseClick(win->btn3, Qt::LeftButton);
    win->textEdit->setPlainText("abc");
    engine->set_reply(display.toStdString());
    if (failed) engine->set_outcome(orc::Recognition::Outcome::kUnusable);
    capture(win->btn);
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
  }

  // Without an engine of the tests' own, captures go to the service at the configured address.
  void service_settings_reach_the_client() {
    DroppingServer server;
    write_settings(QByteArray(kSettings) + "\n[service]\nbase_url = https://127.0.0.1:" +
                   QByteArray::number(server.port()) + "\n");
    make_window();
    QCOMPARE(win->service.base_url, "https://127.0.0.1:" + std::to_string(server.port()));
    win->read_config();  // the engine the file asks for, in place of the tests' fake
    capture(win->btn);
    QVERIFY(server.connections > 0);
    QCOMPARE(win->textEdit->toPlainText(), QString::fromUtf8(orc::kErrorMessage));
  }
};

QTEST_MAIN(MyWinTest)
#include "my_win_test.moc"
