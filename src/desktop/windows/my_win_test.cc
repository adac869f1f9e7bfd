#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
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
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "orc/recognition.h"
#include "settings/credentials.h"
#include "settings/resource_path.h"
#include "testing/fake_platform.h"
#include "testing/overlay_test_support.h"
#include "windows/my_win.h"
#include "windows/recognition_task.h"

namespace {

// Variables set for one case and put back as they were when it ends, however it ends.
class EnvironmentFor {
 public:
  explicit EnvironmentFor(std::vector<std::pair<const char*, QByteArray>> values) {
    for (const auto& [name, value] : values) {
      before_.emplace_back(name, qEnvironmentVariableIsSet(name)
                                     ? std::optional<QByteArray>(qgetenv(name))
                                     : std::nullopt);
      qputenv(name, value);
    }
  }
  ~EnvironmentFor() {
    for (const auto& [name, value] : before_) {
      if (value) {
        qputenv(name, *value);
      } else {
        qunsetenv(name);
      }
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<QByteArray>>> before_;
};

// A hotkey whose state the test settles, as a desktop service answering later would.
class LateHotkey : public GlobalHotkey {
 public:
  explicit LateHotkey(std::function<void()> pressed_) : pressed(std::move(pressed_)) {}
  State state() const override { return state_; }
  std::string taken_by() const override { return "kwin: Show Desktop"; }
  void settle(State state) {
    state_ = state;
    state_changed();
  }
  std::function<void()> pressed;

 private:
  State state_ = State::kPending;
};

// The Wayland platform as far as the window sees it on KDE: a hotkey that answers later.
class LateHotkeyPlatform : public FakePlatform {
 public:
  QString name() const override { return QStringLiteral("wayland"); }
  std::unique_ptr<GlobalHotkey> grab_hotkey(const std::string&,
                                            std::function<void()> pressed) override {
    auto made = std::make_unique<LateHotkey>(std::move(pressed));
    hotkey = made.get();
    return made;
  }
  LateHotkey* hotkey = nullptr;
};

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

  void make_window(std::shared_ptr<platform::Platform> desktop = platform::choose_platform()) {
    win = std::make_unique<MyWin>(
        std::move(desktop), settings::locate(resources->path().toStdString(), nullptr, nullptr));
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
    // Each result starts a line of its own: two captures no longer run together.
    QTest::newRow("appends on a new line") << true << "abc"
                                           << "def"
                                           << "abc\ndef";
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
                                               << "<i>a</i>\n<div>b</div>\n<br>";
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

  // A capture starts the engine's load (the engines' module the first time) off the GUI thread.
  void capture_warms_the_engine_off_the_gui_thread() {
    make_window();
    capture(win->btn);
    QTRY_VERIFY(engine->warmed_on().has_value());
    QVERIFY(*engine->warmed_on() != std::this_thread::get_id());
  }

  // From the release until the text arrives the window is back, says so where the text will
  // go, shows a busy cursor, and keeps the earlier text.
  void busy_while_recognising_data() {
    QTest::addColumn<bool>("append");
    QTest::addColumn<QString>("busy");
    QTest::addColumn<QString>("after");
    QTest::newRow("replacing") << false << "识别中…"
                               << "recognised";
    QTest::newRow("appending") << true << "earlier\n识别中…"
                               << "earlier\nrecognised";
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
    QCOMPARE(win->textEdit->toPlainText(), QString("abc\nsecond"));
    engine->release();
    QVERIFY(RecognitionTask::wait_for_all(5000));
    QTest::qWait(50);
    QCoreApplication::processEvents();
    QCOMPARE(win->textEdit->toPlainText(), QString("abc\nsecond"));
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
    win->btn->click();
    QTRY_VERIFY(win->screenshot->isVisible());
    write_settings("[kesto]\napp_id = id-2\napi_key = key-2\nsecret_key = secret-2\n" + service);
    emit win->oksignal_update_config();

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

  // A file that is missing or faulty stops captures as well (the window names the fault); one
  // without a usable triple leaves it to the engine to fail.
  void unusable_settings_give_an_empty_triple_data() {
    QTest::addColumn<QByteArray>("file");  // empty: no file at all
    QTest::addColumn<bool>("fault");
    QTest::newRow("missing file") << QByteArray() << true;
    QTest::newRow("no kesto section") << QByteArray("[default]\napp_id = d\n") << false;
    QTest::newRow("key missing") << QByteArray("[kesto]\napp_id = a\napi_key = b\n") << false;
    QTest::newRow("unparsable") << QByteArray("app_id = before any section\n") << true;
    QTest::newRow("section named Kesto")
        << QByteArray("[Kesto]\napp_id = a\napi_key = b\nsecret_key = c\n") << true;
  }

  void unusable_settings_give_an_empty_triple() {
    QFETCH(QByteArray, file);
    if (file.isEmpty()) {
      QVERIFY(QFile::remove(resources->filePath("config/config.ini")));
    } else {
      write_settings(file);
    }
    QFETCH(bool, fault);
    make_window();
    // The document the engine is made from holds no triple.
    QVERIFY(!settings::read_credentials(*win->config));
    QCOMPARE(win->note_label->isVisible(), fault);
    if (fault) {
      win->btn->click();
      QVERIFY(win->screenshot == nullptr);
      return;
    }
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
    // Values outside the key table stop captures until mended: the line names the first fault
    // and how many more there are.
    QTest::newRow("unknown layout")
        << QByteArray("[display]\nlayout = columns\nauto_copy = true\n") << false << true
        << QStringList{"配置有误", "[display] layout takes only paragraphs or lines"};
    QTest::newRow("both unknown or unreadable")
        << QByteArray("[display]\nlayout = 5%\nauto_copy = yes\n") << false << false
        << QStringList{"[display] layout cannot be read", "另有 1 处"};
  }

  // Read with the triple; a value outside the key table is named on one line.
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
    if (!note.isEmpty()) {
      win->btn->click();
      QVERIFY(win->screenshot == nullptr);
      return;
    }

    capture(win->btn);
    QCOMPARE(engine->jobs().size(), size_t(1));
    QCOMPARE(engine->jobs().front().layout, lines ? orc::Layout::kLines : orc::Layout::kParagraphs);
    QCOMPARE(QApplication::clipboard()->text(),
             auto_copy ? QString("recognised") : QString("stale"));
  }

  // Saved from the dialog, the display settings apply from the next capture, and a settled value
  // takes the note away, and with it the stop on captures.
  void display_settings_follow_the_dialog() {
    write_settings(QByteArray(kSettings) + "\n[display]\nlayout = rows\n");
    make_window();
    QVERIFY(win->note_label->isVisible());
    win->btn->click();
    QVERIFY(win->screenshot == nullptr);

    win->btn4->click();
    UpdateConfig* dialog = win->update_config.get();
    dialog->display_choices->layout_Box->setCurrentIndex(
        dialog->display_choices->layout_Box->findData("lines"));
    dialog->display_choices->auto_copy_Box->setChecked(true);
    dialog->display_choices->codes_Box->setChecked(false);
    dialog->btn->click();
    QVERIFY(!dialog->isVisible());
    QVERIFY(!win->note_label->isVisible());
    QVERIFY(win->display.auto_copy);

    // The save made the window read its engine from the file again: the fake goes back in.
    win->engine = engine;
    engine->set_reply("line one\nline two");
    capture(win->btn);
    QCOMPARE(engine->jobs().back().layout, orc::Layout::kLines);
    QVERIFY(!engine->jobs().back().codes);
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
                                                  << "abc\ndef";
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

  // A file the program cannot take as it is (a stray line, an engine outside the key table, a
  // misspelt section) is named in the window, and no capture starts: nothing recognised, and
  // with the file's own engine nothing reaches the service it points at.
  void settings_fault_stops_every_capture_data() {
    QTest::addColumn<QByteArray>("service");  // the [service] section's lines, the address aside
    QTest::addColumn<QString>("note");
    QTest::newRow("stray line") << QByteArray("engine = kesto\nthe recognised words\n")
                                << "config.ini line ";
    QTest::newRow("engine outside the table")
        << QByteArray("engine = cloud\n")
        << "[service] engine takes only kesto, local or tesseract";
    QTest::newRow("misspelt key") << QByteArray("engin = local\n") << "[service] engin is no key";
  }

  void settings_fault_stops_every_capture() {
    QFETCH(QByteArray, service);
    QFETCH(QString, note);
    DroppingServer server;
    write_settings(QByteArray(kSettings) + "\n[service]\nbase_url = http://127.0.0.1:" +
                   QByteArray::number(server.port()) + "\n" + service);
    engine = nullptr;  // the engine the file would choose
    make_window();
    QVERIFY(win->note_label->isVisible());
    QVERIFY2(win->note_label->text().startsWith(QStringLiteral("配置有误，改正前不会识别：")),
             qPrintable(win->note_label->text()));
    QVERIFY2(win->note_label->text().contains(note), qPrintable(win->note_label->text()));
    QVERIFY(!win->note_label->text().contains("cloud"));
    QVERIFY(win->engine == nullptr);
    win->textEdit->setPlainText("kept");
    win->btn->click();
    // Were an overlay made after all, the capture is carried through to show what it reaches.
    if (win->screenshot != nullptr) {
      QTRY_VERIFY(win->screenshot->isVisible());
      win->screenshot->set_snapshot(position_pattern(QGuiApplication::primaryScreen()->size()));
      drag(win->screenshot.get(), {10, 10}, {30, 30});
      QTRY_VERIFY_WITH_TIMEOUT(!win->recognising(), 10000);
    }
    QVERIFY(win->screenshot == nullptr);
    QCOMPARE(server.connections.load(), 0);
    QCOMPARE(win->textEdit->toPlainText(), QString("kept"));
  }

  // The file changed on disk while the program runs, renamed over the old one as every writer
  // here saves it: the next capture goes by the new file. A fault mended lets captures run; one
  // made stops them.
  void settings_file_watched() {
    write_settings(QByteArray(kSettings) + "\n[service]\nengine = cloud\n");
    make_window();
    QVERIFY(!win->settings_problems().empty());
    const QString path = resources->filePath("config/config.ini");
    const auto replace = [&](const QByteArray& text) {
      QFile next(path + ".new");
      QVERIFY(next.open(QIODevice::WriteOnly));
      next.write(text);
      next.close();
      QVERIFY(std::rename(qPrintable(path + ".new"), qPrintable(path)) == 0);
    };
    replace(QByteArray(kSettings) + "\n[service]\nengine = local\n");
    QTRY_VERIFY(win->settings_problems().empty());
    QVERIFY(!win->note_label->isVisible());
    win->engine = engine;
    capture(win->btn);
    QCOMPARE(win->textEdit->toPlainText(), QString("recognised"));
    // Twice: the watch survives the rename.
    replace(QByteArray(kSettings) + "\n[display]\nlayout = rows\n");
    QTRY_VERIFY(!win->settings_problems().empty());
    QVERIFY(win->note_label->text().contains("[display] layout takes only paragraphs or lines"));
  }

  // kesto-ocr config set while the window is open: the next capture uses the engine it chose.
  void config_set_changes_the_next_engine() {
    DroppingServer server;
    write_settings(QByteArray(kSettings) +
                   "\n[service]\nengine = kesto\nbase_url = http://127.0.0.1:" +
                   QByteArray::number(server.port()) + "\n");
    engine = nullptr;
    make_window();
    capture(win->btn);
    QCOMPARE(server.connections.load(), 1);
    QProcess set;
    set.start(KESTO_OCR, {"--config", resources->filePath("config/config.ini"), "config", "set",
                          "service", "engine", "local"});
    QVERIFY(set.waitForFinished(30000));
    QCOMPARE(set.exitCode(), 0);
    // The local engine's answer: no further connection, and not the service's failure.
    QTRY_VERIFY(win->engine != nullptr && win->settings_problems().empty() &&
                win->config->get("service", "engine") == std::string("local"));
    capture(win->btn, {10, 10}, {30, 30}, false);
    QTRY_VERIFY_WITH_TIMEOUT(!win->recognising(), 60000);
    QCOMPARE(server.connections.load(), 1);
    QVERIFY(win->textEdit->toPlainText() != QString::fromUtf8(orc::kErrorMessage));
  }

  // Whatever the program put in the box, Ctrl+Z brings back what was there before it.
  void undo_brings_the_earlier_text_back_data() {
    QTest::addColumn<bool>("append");
    QTest::addColumn<bool>("failed");
    QTest::newRow("failure replacing") << false << true;
    QTest::newRow("failure appended") << true << true;
    QTest::newRow("result replacing") << false << false;
  }

  void undo_brings_the_earlier_text_back() {
    QFETCH(bool, append);
    QFETCH(bool, failed);
    make_window();
    if (append) QTest::mouseClick(win->btn3, Qt::LeftButton);
    win->textEdit->setPlainText("earlier words");
    win->textEdit->moveCursor(QTextCursor::End);
    QTest::keyClicks(win->textEdit, " typed");
    if (failed) engine->set_outcome(orc::Recognition::Outcome::kNoText);
    engine->set_reply("本地识别：所选区域中未找到文字");
    capture(win->btn);
    QCOMPARE(win->textEdit->toPlainText(),
             append ? QString("earlier words typed\n本地识别：所选区域中未找到文字")
                    : QString("本地识别：所选区域中未找到文字"));
    QTest::keySequence(win->textEdit, QKeySequence::Undo);
    QCOMPARE(win->textEdit->toPlainText(), QString("earlier words typed"));
    // The user's own typing is one step further back, as it was.
    QTest::keySequence(win->textEdit, QKeySequence::Undo);
    QCOMPARE(win->textEdit->toPlainText(), QString("earlier words"));
  }

  // A stalled recognition is stopped from the main window, by Esc or by its cancel button: the
  // text as it was, the window ready, the engine told to give up.
  void cancel_from_the_main_window_data() {
    QTest::addColumn<bool>("escape");
    QTest::addColumn<bool>("append");
    QTest::newRow("Esc") << true << false;
    QTest::newRow("取消, appending") << false << true;
  }

  void cancel_from_the_main_window() {
    QFETCH(bool, escape);
    QFETCH(bool, append);
    make_window();
    if (append) QTest::mouseClick(win->btn3, Qt::LeftButton);
    win->textEdit->setPlainText("earlier");
    QVERIFY(!win->btn_cancel->isVisible());
    engine->hang(true);
    capture(win->btn, {10, 10}, {30, 30}, false);
    QVERIFY(win->recognising());
    QVERIFY(win->btn_cancel->isVisible());
    // 复制文本 meanwhile copies the text, not "识别中…".
    QTest::mouseClick(win->btn_copy, Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), QString("earlier"));
    if (escape) {
      QTest::keyClick(win->textEdit, Qt::Key_Escape);  // where the focus is
    } else {
      QTest::mouseClick(win->btn_cancel, Qt::LeftButton);
    }
    QVERIFY(!win->recognising());
    QCOMPARE(win->textEdit->toPlainText(), QString("earlier"));
    QVERIFY(!win->textEdit->isReadOnly());
    QVERIFY(!win->btn_cancel->isVisible());
    QCOMPARE(win->cursor().shape(), Qt::ArrowCursor);
    // The engine's thread ends: it was told to stop.
    QVERIFY(RecognitionTask::wait_for_all(5000));
    engine->hang(false);
    // Ready for the next capture.
    capture(win->btn);
    QCOMPARE(win->textEdit->toPlainText(),
             append ? QString("earlier\nrecognised") : QString("recognised"));
  }

  // A new user is told how to begin, and what each button does.
  void guidance() {
    make_window();
    QVERIFY(win->textEdit->placeholderText().contains("F4"));
    QVERIFY(win->textEdit->placeholderText().contains(QStringLiteral("普通识别")));
    QVERIFY(win->textEdit->placeholderText().contains("Esc"));
    for (QPushButton* button : {win->btn, win->btn2, win->btn3, win->btn_copy, win->btn4}) {
      QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->text()));
    }
  }

  // Without an engine of the tests' own, captures go to the service at the configured address.
  void service_settings_reach_the_client() {
    DroppingServer server;
    write_settings(QByteArray(kSettings) + "\n[service]\nbase_url = https://127.0.0.1:" +
                   QByteArray::number(server.port()) + "\n");
    make_window();
    win->read_config();  // the engine the file asks for, in place of the tests' fake
    capture(win->btn);
    QVERIFY(server.connections > 0);
    QCOMPARE(win->textEdit->toPlainText(), QString::fromUtf8(orc::kErrorMessage));
  }

  // The platform's snapshot may come long after the window left the screen (a portal asking
  // the user): the overlay shows with those pictures only then; one for an overlay a newer
  // capture replaced meanwhile is dropped.
  void snapshot_that_comes_later_opens_the_newest_overlay() {
    auto desktop = std::make_shared<FakePlatform>();
    make_window(desktop);
    win->btn->click();
    QPointer<ScreenShotsWin> first = win->screenshot.get();
    win->btn->click();  // a newer capture before the first snapshot came
    QCOMPARE(desktop->asked.size(), size_t(2));
    QVERIFY(first.isNull());
    QVERIFY(!win->screenshot->isVisible());

    const QPixmap picture = position_pattern(QGuiApplication::primaryScreen()->size());
    desktop->answer(platform::Snapshot::of_screens({QPixmap(picture.size())}));
    QVERIFY(!win->screenshot->isVisible());
    desktop->answer(platform::Snapshot::of_screens({picture}));
    QTRY_VERIFY(win->screenshot->isVisible());
    QCOMPARE(win->screenshot->snapshot().toImage(), picture.toImage());
    drag(win->screenshot.get(), QPoint(10, 10), QPoint(30, 30));
    QTRY_VERIFY_WITH_TIMEOUT(!win->recognising(), 10000);
    QCOMPARE(engine->jobs().size(), size_t(1));
  }

  // A platform that cannot take the screen says why in the main window; no overlay shows.
  void failed_snapshot_is_told_in_the_main_window() {
    auto desktop = std::make_shared<FakePlatform>();
    make_window(desktop);
    win->textEdit->setPlainText("kept");
    win->btn->click();
    desktop->answer(platform::Snapshot::failed(QStringLiteral("no screen for you")));
    QVERIFY(!win->screenshot->isVisible());
    QTRY_VERIFY(win->isVisible() && !win->isMinimized());
    QCOMPARE(win->textEdit->toPlainText(), QStringLiteral("no screen for you"));
    QVERIFY(engine->jobs().empty());
  }

  // Where the window was hidden for the capture (Wayland), nothing is left to bring it back
  // from: Esc and a click without a drag bring it back themselves, the text as it was.
  void cancel_brings_back_a_hidden_window() {
    const QPixmap picture = position_pattern(QGuiApplication::primaryScreen()->size());
    const struct {
      const char* name;
      std::function<void(ScreenShotsWin*)> cancel;
    } cases[] = {
        {"Esc",
         [](ScreenShotsWin* overlay) { QTest::keyClick(overlay->windowHandle(), Qt::Key_Escape); }},
        {"click", [](ScreenShotsWin* overlay) { drag(overlay, QPoint(40, 40), QPoint(40, 40)); }},
    };
    for (const auto& c : cases) {
      auto desktop = std::make_shared<FakePlatform>();
      desktop->hides = true;
      make_window(desktop);
      win->textEdit->setPlainText("kept");
      win->btn->click();
      QVERIFY2(!win->isVisible(), c.name);
      desktop->answer(platform::Snapshot::of_screens({picture}));
      QTRY_VERIFY(win->screenshot->isVisible());
      c.cancel(win->screenshot.get());
      QVERIFY2(!win->screenshot->isVisible(), c.name);
      QVERIFY2(win->isVisible() && !win->isMinimized(), c.name);
      QCOMPARE(win->textEdit->toPlainText(), QString("kept"));
      QVERIFY(engine->jobs().empty());
    }
  }

  // A capture asked for from outside the windows starts as the button does.
  void capture_asked_for_by_the_platform() {
    auto desktop = std::make_shared<FakePlatform>();
    make_window(desktop);
    QTRY_VERIFY(desktop->asked.empty() && win->screenshot == nullptr);
    desktop->capture_from_outside();
    QVERIFY(win->screenshot != nullptr);
    QCOMPARE(desktop->asked.size(), size_t(1));
    // The platform outlives the window (main keeps it): a later request finds no window to call.
    win.reset();
    desktop->capture_from_outside();
    QCOMPARE(desktop->asked.size(), size_t(1));
  }

  // A hotkey the desktop registers later (KDE's shortcut service): no line while it is asked,
  // the holder named once it says another shortcut has F4, and a press starts a capture.
  void hotkey_line_follows_a_late_answer() {
    auto desktop = std::make_shared<LateHotkeyPlatform>();
    make_window(desktop);
    QTRY_VERIFY(desktop->hotkey != nullptr);
    QVERIFY(win->hotkey_note == nullptr || !win->hotkey_note->isVisible());
    desktop->hotkey->settle(GlobalHotkey::State::kTaken);
    QVERIFY(win->hotkey_note != nullptr);
    QTRY_VERIFY(win->hotkey_note->isVisible());
    QVERIFY2(win->hotkey_note->text().contains("kwin: Show Desktop"),
             qPrintable(win->hotkey_note->text()));
    QVERIFY(win->add_shortcut_btn == nullptr);
    desktop->hotkey->settle(GlobalHotkey::State::kActive);
    QVERIFY(!win->hotkey_note->isVisible());
    desktop->hotkey->pressed();
    QTRY_VERIFY(win->screenshot != nullptr);
    QCOMPARE(desktop->asked.size(), size_t(1));
  }

  // On a GNOME Wayland session the line offers to add F4; GNOME's settings are written only on
  // the click, with this program's own path.
  void gnome_shortcut_added_on_click() {
    QTemporaryDir config;
    const QString media_keys = "org.gnome.settings-daemon.plugins.media-keys";
    const auto gsettings_get = [](const QStringList& arguments) {
      QProcess process;
      process.start("gsettings", QStringList{"get"} + arguments);
      process.waitForFinished(10000);
      return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    const EnvironmentFor gnome({{"XDG_SESSION_TYPE", "wayland"},
                                {"XDG_CURRENT_DESKTOP", "GNOME"},
                                {"GSETTINGS_BACKEND", "keyfile"},
                                {"XDG_CONFIG_HOME", config.path().toUtf8()}});
    make_window(std::make_shared<FakePlatform>());
    QTRY_VERIFY(win->add_shortcut_btn != nullptr && win->add_shortcut_btn->isVisible());
    QVERIFY(win->hotkey_note->text().contains("kesto-grab --capture"));
    QCOMPARE(gsettings_get({media_keys, "custom-keybindings"}), QString("@as []"));

    win->add_shortcut_btn->click();
    QTRY_VERIFY_WITH_TIMEOUT(win->hotkey_note->text().contains("已添加 F4 快捷键"), 20000);
    QVERIFY(!win->add_shortcut_btn->isVisible());
    const QString ours =
        "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/kesto-grab/";
    QCOMPARE(gsettings_get({media_keys, "custom-keybindings"}), "['" + ours + "']");
    QCOMPARE(gsettings_get({media_keys + ".custom-keybinding:" + ours, "command"}),
             "'" + QCoreApplication::applicationFilePath() + " --capture'");
  }
};

QTEST_MAIN(MyWinTest)
#include "my_win_test.moc"
