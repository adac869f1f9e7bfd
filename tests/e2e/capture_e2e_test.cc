// The real program, as a user drives it: another application shows a known picture, F4 or a
// button opens the overlay, a drag selects part of the picture, the local stand-in of the
// service gets the PNG and answers lines, and "复制文本" puts the joined text on the clipboard.
// Needs $DISPLAY with a window manager (./test runs it under Xvfb and openbox) and xdotool.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "desktop.h"
#include "known_pattern.h"
#include "known_text.h"
#include "main_window_layout.h"
#include "portable_copy.h"
#include "ports.h"
#include "standin_suite.h"
#include "text_crops.h"

namespace e2e {
namespace {

using standin::Json;

constexpr char kGeneralBasic[] = "/rest/2.0/ocr/v1/general_basic";
constexpr char kAccurateBasic[] = "/rest/2.0/ocr/v1/accurate_basic";
const QString kFailure = QStringLiteral("Kesto配置出错 或者 未扫描到内容");

constexpr int kRecognitionTimeoutMs = 20000;

// The part of the pattern that every drag selects, in pattern coordinates.
const QRect kSelection(12, 10, 128, 90);

enum class Account { kToken, kSigned };
enum class Start { kF4, kAccurateButton };

Json lines_reply(const std::vector<std::string>& lines) {
  Json words = Json::array();
  for (const auto& line : lines) words.push_back({{"words", line}});
  return {{"json", {{"log_id", 42}, {"words_result_num", lines.size()}, {"words_result", words}}}};
}

Json error_reply(int code) {
  return {{"json", {{"error_code", code}, {"error_msg", "Open api daily request limit reached"}}}};
}

struct Case {
  const char* name;
  Account account;
  bool reachable;  // false: the settings point at a port where nothing listens
  Start start;
  bool append;                     // "追加文本" clicked before the captures
  std::vector<Json> replies;       // one capture per reply, in order; null where nothing answers
  QString expected;                // the clipboard after "复制文本"
  const char* display = "";        // the settings file's [display] lines, if any
  bool copies_on_arrival = false;  // the clipboard holds `expected` before "复制文本"
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

const std::string kMarkup = "<div class=\"note\">Hello <b>world</b></div>";
const std::string kCode = "if (a < b && c > d) { x = 1; }";

// Lines chosen for the joining rule: a short line run on after a longer one, a closing mark
// forcing a break, a line more than three longer forcing one.
// clang-format off
const std::vector<Case> kCases = {
    {"token_account_f4", Account::kToken, true, Start::kF4, false,
     {lines_reply({"第一行文字", "接着写。", "ab", "cd", "a much longer line"})},
     QStringLiteral("第一行文字接着写。\nab cd\na much longer line")},
    {"signed_account_f4", Account::kSigned, true, Start::kF4, false,
     {lines_reply({"Signed request", "text:", "next"})},
     QStringLiteral("Signed request text:\nnext")},
    {"accurate_button", Account::kToken, true, Start::kAccurateButton, false,
     {lines_reply({"精度", "识别", "完成."})},
     QStringLiteral("精度识别完成.")},
    // Each capture appended starts a line of its own; Latin words a join parted get a blank.
    {"append_two_captures", Account::kToken, true, Start::kF4, true,
     {lines_reply({"one", "two."}), lines_reply({"three", "four"})},
     QStringLiteral("one two.\nthree four")},
    {"service_error", Account::kToken, true, Start::kF4, false, {error_reply(17)}, kFailure},
    {"unreachable_service", Account::kToken, false, Start::kF4, false, {Json()}, kFailure},
    // Markup and code are text: every character reaches the box and the clipboard.
    {"markup_and_code_as_paragraphs", Account::kToken, true, Start::kF4, false,
     {lines_reply({kMarkup, kCode})}, QString::fromStdString(kMarkup + kCode)},
    {"markup_and_code_as_lines", Account::kToken, true, Start::kF4, false,
     {lines_reply({kMarkup, kCode})}, QString::fromStdString(kMarkup + "\n" + kCode),
     "layout = lines\n"},
    {"auto_copy_without_the_button", Account::kToken, true, Start::kF4, false,
     {lines_reply({kMarkup, kCode})}, QString::fromStdString(kMarkup + "\n" + kCode),
     "layout = lines\nauto_copy = true\n", true},
};
// clang-format on

class CaptureE2E : public PortableProgramSuite, public ::testing::WithParamInterface<Case> {
 protected:
  // The [kesto] triple and [service] pointing at the stand-in, the CA named relative to the file;
  // then [display] when `display` has lines for it.
  void write_settings(const QString& base_url, const QString& display = QString()) {
    ASSERT_TRUE(write_standin_settings(folder_->path(), base_url, display));
  }

  void start_program() {
    const auto window =
        start_with_one_window(program_, folder_->path() + "/kesto-grab", kWindowTimeoutMs);
    ASSERT_TRUE(window) << "the main window did not appear";
    main_ = *window;
    const auto settled = settled_geometry(main_, kWindowTimeoutMs);
    ASSERT_TRUE(settled) << "the main window did not settle";
    home_ = *settled;
  }

  // Restored in its normal state at the place it had before the capture.
  bool main_window_home() {
    if (!normal(main_)) return false;
    const auto now = view(main_);
    return now && now->geometry == home_;
  }

  // The other application: placed clear of the main window, and given the focus. It shows
  // known_text() when `text`, a QR code of `qr` when that is given, else known_pattern().
  void show_pattern(bool text = false, const QString& qr = QString()) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint at = home_.left() > 260 ? QPoint(40, 60) : QPoint(screen.width() - 220, 60);
    QStringList arguments = {QString::number(at.x()), QString::number(at.y())};
    if (text) arguments.prepend("--text");
    if (!qr.isEmpty()) arguments = QStringList{"--qr", qr} + arguments;
    const auto started = start_pattern(arguments);
    ASSERT_TRUE(started) << "the pattern window did not show";
    const WindowId window = *started;
    const auto seen = view(window);
    ASSERT_TRUE(seen && seen->viewable);
    pattern_at_ = seen->geometry.topLeft();
    pattern_size_ = seen->geometry.size();
    ASSERT_FALSE(seen->geometry.adjusted(-30, -30, 30, 30).intersects(home_))
        << "the pattern would lie beneath the main window";
    if (!wait_until([&] { return active_window() == window; }, 2000)) {
      xdotool({"windowactivate", QString::number(window)});
    }
    ASSERT_TRUE(wait_until([&] { return active_window() == window; }, kWindowTimeoutMs))
        << "the pattern window did not get the focus";
  }

  void click(Button button) {
    ASSERT_TRUE(main_window_home());
    const QPoint at = home_.topLeft() + button_centre(home_.size(), button);
    ASSERT_TRUE(
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
  }

  // Full screen, over the pattern, with the main window minimised (not hidden).
  void wait_for_overlay() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const auto ready = [&] {
      if (!minimised(main_)) return false;
      for (WindowId w : visible_windows(program_.processId())) {
        const auto seen = view(w);
        if (w != main_ && seen && seen->viewable && seen->geometry == screen) return true;
      }
      return false;
    };
    ASSERT_TRUE(wait_until(ready, kWindowTimeoutMs)) << "no full-screen overlay appeared";
  }

  // Backwards drags must select the same region as forward ones.
  void drag(bool backwards, const QRect& selection = kSelection) {
    QPoint from = pattern_at_ + selection.topLeft();
    QPoint to = pattern_at_ + selection.topLeft() + QPoint(selection.width(), selection.height());
    if (backwards) std::swap(from, to);
    const QPoint middle = (from + to) / 2;
    const auto xy = [](QPoint p) {
      return QStringList{QString::number(p.x()), QString::number(p.y())};
    };
    // Qt merges moves that arrive back to back; the pauses keep each one an event of its own.
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + xy(from) +
                        QStringList{"mousedown", "1", "sleep", "0.05", "mousemove"} + xy(middle) +
                        QStringList{"sleep", "0.05", "mousemove"} + xy(to) +
                        QStringList{"sleep", "0.05", "mouseup", "1"}));
  }

  void expect_request(const Json& record, Account account) {
    const Json& form = record["form"];
    ASSERT_EQ(form.size(), 1u) << form.dump();
    ASSERT_EQ(form[0][0], "image");
    const QByteArray png =
        QByteArray::fromBase64(QByteArray::fromStdString(form[0][1].get<std::string>()),
                               QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_FALSE(png.isEmpty()) << "the image field is not Base64";
    ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n")) << "the image is not a PNG";
    QImage image;
    ASSERT_TRUE(image.loadFromData(png, "PNG"));
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), known_pattern().copy(kSelection))
        << "the image is not the selected part of the pattern: " << image.width() << "x"
        << image.height();
    EXPECT_EQ(record["account"], account == Account::kToken ? "token" : "signed");
    EXPECT_FALSE(record.contains("signature_error")) << record["signature_error"].dump();
  }

  WindowId main_ = 0;
  QRect home_;  // the main window's client area at rest
  QPoint pattern_at_;
  QSize pattern_size_;
};

TEST_P(CaptureE2E, CaptureReachesServiceAndTextReachesClipboard) {
  const Case& c = GetParam();
  const std::string path = c.start == Start::kAccurateButton ? kAccurateBasic : kGeneralBasic;

  Json script = {{"api_key", "e2e-api-key"}, {"secret_key", "e2e-secret-key"}};
  // A token reply without the service scope makes the client sign its requests instead.
  script["token"] = {
      {"expires_in", 2592000},
      {"scope", c.account == Account::kToken ? "public lumo_all_scope other" : "public other"}};
  if (c.reachable) script["queue"] = {{path, c.replies}};
  server_->configure(script);
  write_settings(c.reachable ? QString::fromStdString(server_->base_url())
                             : QString("https://127.0.0.1:%1").arg(standin::closedPort()),
                 QString::fromUtf8(c.display));

  ASSERT_NO_FATAL_FAILURE(start_program());
  if (c.append) {
    ASSERT_NO_FATAL_FAILURE(click(Button::kAppend));
  }
  ASSERT_NO_FATAL_FAILURE(show_pattern());

  for (size_t i = 0; i < c.replies.size(); ++i) {
    SCOPED_TRACE("capture " + std::to_string(i + 1));
    if (c.start == Start::kF4) {
      ASSERT_TRUE(xdotool({"key", "F4"}));
    } else {
      ASSERT_NO_FATAL_FAILURE(click(Button::kAccurate));
    }
    ASSERT_NO_FATAL_FAILURE(wait_for_overlay());
    ASSERT_NO_FATAL_FAILURE(drag(i % 2 == 1));
    if (c.reachable) {
      ASSERT_TRUE(
          wait_until([&] { return server_->records(path).size() == i + 1; }, kRecognitionTimeoutMs))
          << "no request reached " << path;
      ASSERT_NO_FATAL_FAILURE(expect_request(server_->records(path)[i], c.account));
    }
    ASSERT_TRUE(wait_until([&] { return main_window_home(); }, kRecognitionTimeoutMs))
        << "the main window did not come back";
  }

  std::optional<QString> copied;
  if (c.copies_on_arrival) {
    wait_until([&] { return (copied = clipboard_text()) == c.expected; }, 5000);
    EXPECT_EQ(copied.value_or("<no text on the clipboard>").toStdString(), c.expected.toStdString())
        << "before 复制文本";
  }
  ASSERT_NO_FATAL_FAILURE(click(Button::kCopy));
  wait_until([&] { return (copied = clipboard_text()) == c.expected; }, 5000);
  EXPECT_EQ(copied.value_or("<no text on the clipboard>").toStdString(), c.expected.toStdString());
  if (!c.reachable) {
    EXPECT_TRUE(server_->records().empty());
  }
}

// A service that accepts and never answers must not hang the desktop: the overlay leaves at the
// release, the window is back at once saying so, a newer capture gets its own text, Esc cancels,
// and closing the window ends the program at once.
class HangingServiceE2E : public CaptureE2E {
 protected:
  bool overlay_shown() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (WindowId w : visible_windows(program_.processId())) {
      const auto seen = view(w);
      if (w != main_ && seen && seen->viewable && seen->geometry == screen) return true;
    }
    return false;
  }

  std::optional<QString> copied_text() {
    click(Button::kCopy);
    std::optional<QString> copied;
    wait_until([&] { return (copied = clipboard_text()).has_value(); }, 5000);
    return copied;
  }

  // As a task bar would. The window manager may place the window anew: that place is home now.
  void restore_main_window() {
    xdotool({"windowactivate", QString::number(main_)});
    const auto settled = settled_geometry(main_, kWindowTimeoutMs);
    ASSERT_TRUE(settled) << "the main window did not come back";
    home_ = *settled;
  }
};

TEST_F(HangingServiceE2E, DesktopStaysUsableAndTheNewestCaptureWins) {
  server_->configure({{"api_key", "e2e-api-key"},
                      {"secret_key", "e2e-secret-key"},
                      {"queue", {{kGeneralBasic, {{{"fault", "hang"}}, lines_reply({"second"})}}}},
                      {"default", {{kGeneralBasic, {{"fault", "hang"}}}}}});
  write_settings(QString::fromStdString(server_->base_url()));
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_NO_FATAL_FAILURE(show_pattern());

  // Esc cancels like a click: nothing sent, the window stays minimised.
  ASSERT_TRUE(xdotool({"key", "F4"}));
  ASSERT_NO_FATAL_FAILURE(wait_for_overlay());
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  ASSERT_TRUE(wait_until([&] { return !overlay_shown(); }, 5000)) << "Esc left the overlay";
  EXPECT_TRUE(minimised(main_));
  EXPECT_TRUE(server_->records(kGeneralBasic).empty());
  ASSERT_NO_FATAL_FAILURE(restore_main_window());

  // The first capture hangs: the overlay is gone and the window back, saying so.
  ASSERT_TRUE(xdotool({"key", "F4"}));
  ASSERT_NO_FATAL_FAILURE(wait_for_overlay());
  ASSERT_NO_FATAL_FAILURE(drag(false));
  ASSERT_TRUE(wait_until([&] { return !overlay_shown(); }, 2000))
      << "the overlay still covers the screen";
  ASSERT_TRUE(wait_until([&] { return main_window_home(); }, 5000))
      << "the main window did not come back";
  ASSERT_TRUE(wait_until([&] { return server_->records(kGeneralBasic).size() == 1; },
                         kRecognitionTimeoutMs));
  // 复制文本 meanwhile copies the text behind "识别中…" (here none), never the placeholder.
  EXPECT_FALSE(copied_text().value_or(QString()).contains(QStringLiteral("识别中")));

  // A second capture while the first hangs gets its own text; the first never shows.
  ASSERT_TRUE(xdotool({"key", "F4"}));
  ASSERT_NO_FATAL_FAILURE(wait_for_overlay());
  ASSERT_NO_FATAL_FAILURE(drag(true));
  ASSERT_TRUE(wait_until([&] { return server_->records(kGeneralBasic).size() == 2; },
                         kRecognitionTimeoutMs));
  ASSERT_TRUE(wait_until([&] { return main_window_home(); }, kRecognitionTimeoutMs));
  std::optional<QString> text;
  wait_until([&] { return (text = copied_text()) == QString("second"); }, kRecognitionTimeoutMs);
  EXPECT_EQ(text.value_or("<nothing>").toStdString(), "second");
  server_->reset();  // lets go of the first exchange, if it is still held
  QThread::msleep(500);
  EXPECT_EQ(copied_text().value_or("<nothing>").toStdString(), "second");

  // Closing the window while a recognition hangs ends the program at once, and cleanly.
  server_->configure({{"api_key", "e2e-api-key"},
                      {"secret_key", "e2e-secret-key"},
                      {"default", {{kGeneralBasic, {{"fault", "hang"}}}}}});
  ASSERT_TRUE(xdotool({"key", "F4"}));
  ASSERT_NO_FATAL_FAILURE(wait_for_overlay());
  ASSERT_NO_FATAL_FAILURE(drag(false));
  ASSERT_TRUE(wait_until([&] { return server_->records(kGeneralBasic).size() == 1; },
                         kRecognitionTimeoutMs));
  ASSERT_TRUE(wait_until([&] { return main_window_home(); }, 5000));
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(main_), "key", "alt+F4"}));
  // Generous for a loaded machine; a program that waits for the service would take minutes.
  ASSERT_TRUE(program_.waitForFinished(10000)) << "the program did not end";
  EXPECT_EQ(program_.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program_.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CaptureE2E, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// F4 over a QR code of a link: exactly the link comes back, in the text box and, with auto-copy,
// on the clipboard; the service gets the capture alone, and its empty answer adds nothing.
TEST_F(CaptureE2E, QrCodeGivesExactlyItsLink) {
  const QString url = QStringLiteral("https://example.com/invite?code=Zx9&from=qr");
  server_->configure({{"api_key", "e2e-api-key"},
                      {"secret_key", "e2e-secret-key"},
                      {"queue", {{kGeneralBasic, {lines_reply({})}}}}});
  write_settings(QString::fromStdString(server_->base_url()), "auto_copy = true\n");
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_NO_FATAL_FAILURE(show_pattern(false, url));
  ASSERT_TRUE(xdotool({"key", "F4"}));
  ASSERT_NO_FATAL_FAILURE(wait_for_overlay());
  ASSERT_NO_FATAL_FAILURE(drag(false, QRect(QPoint(1, 1), pattern_size_ - QSize(2, 2))));
  ASSERT_TRUE(wait_until([&] { return server_->records(kGeneralBasic).size() == 1; },
                         kRecognitionTimeoutMs))
      << "no request reached the service";
  ASSERT_EQ(server_->records(kGeneralBasic)[0]["form"].size(), 1u);
  std::optional<QString> copied;
  wait_until([&] { return (copied = clipboard_text()) == url; }, kRecognitionTimeoutMs);
  EXPECT_EQ(copied.value_or("<no text on the clipboard>").toStdString(), url.toStdString())
      << "before 复制文本";
  ASSERT_TRUE(wait_until([&] { return main_window_home(); }, kRecognitionTimeoutMs));
  ASSERT_NO_FATAL_FAILURE(click(Button::kCopy));
  wait_until([&] { return (copied = clipboard_text()) == url; }, 5000);
  EXPECT_EQ(copied.value_or("<no text on the clipboard>").toStdString(), url.toStdString())
      << "the text box";
}

// `kesto-grab --capture`, as a desktop's own shortcut or a script runs it: the running instance
// starts the capture F4 would (精度识别 with --accurate), or a fresh start begins with one once
// its window is up. Either way the overlay shows the screen beneath and the drag is recognised.
class CaptureCommandE2E : public CaptureE2E {
 protected:
  // Some window of the program's other than the main one covers the screen.
  bool overlay_shown() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (WindowId w : visible_windows(program_.processId())) {
      const auto seen = view(w);
      if (seen && seen->viewable && seen->geometry == screen && w != main_) return true;
    }
    return false;
  }

  // `running`: an instance runs already when the command comes.
  void capture_by_command(bool running, bool accurate) {
    const std::string path = accurate ? kAccurateBasic : kGeneralBasic;
    server_->configure({{"api_key", "e2e-api-key"},
                        {"secret_key", "e2e-secret-key"},
                        {"queue", {{path, {lines_reply({"by", "command"})}}}}});
    write_settings(QString::fromStdString(server_->base_url()));
    const QString program = folder_->path() + "/kesto-grab";
    QStringList arguments = {"--capture"};
    if (accurate) arguments << "--accurate";

    if (running) {
      ASSERT_NO_FATAL_FAILURE(start_program());
      ASSERT_NO_FATAL_FAILURE(show_pattern());
      // The later start hands the request over and ends at once.
      ASSERT_TRUE(run(program, arguments)) << "kesto-grab --capture failed";
      ASSERT_NO_FATAL_FAILURE(wait_for_overlay());
    } else {
      ASSERT_NO_FATAL_FAILURE(show_pattern());
      program_.setProcessChannelMode(QProcess::MergedChannels);
      program_.start(program, arguments);
      ASSERT_TRUE(program_.waitForStarted());
      ASSERT_TRUE(wait_until([&] { return overlay_shown(); }, kWindowTimeoutMs))
          << "no full-screen overlay appeared";
    }
    ASSERT_NO_FATAL_FAILURE(drag(false));
    ASSERT_TRUE(
        wait_until([&] { return server_->records(path).size() == 1; }, kRecognitionTimeoutMs))
        << "no request reached " << path;
    ASSERT_NO_FATAL_FAILURE(expect_request(server_->records(path)[0], Account::kToken));
  }
};

TEST_F(CaptureCommandE2E, RunningInstanceCapturesOnTheCommand) { capture_by_command(true, false); }

TEST_F(CaptureCommandE2E, FreshStartBeginsWithTheAccurateCapture) {
  capture_by_command(false, true);
}

// An argument the program does not know: one line on stderr, status 2, no window.
TEST_F(CaptureCommandE2E, UnknownArgumentIsRefused) {
  program_.start(folder_->path() + "/kesto-grab", {"--capture", "--now"});
  ASSERT_TRUE(program_.waitForFinished(kWindowTimeoutMs));
  EXPECT_EQ(program_.exitCode(), 2);
  const QString said = QString::fromUtf8(program_.readAllStandardError());
  // Qt may warn about the environment on its own lines.
  const QStringList ours = said.split('\n').filter(QRegularExpression("^kesto-grab:"));
  ASSERT_EQ(ours.size(), 1) << said.toStdString();
  EXPECT_TRUE(ours.front().contains("--now")) << said.toStdString();
}

// The settings file as shipped: the local engine, placeholder credentials. Text shown by another
// window is recognised on this machine; nothing reaches the (running) stand-in of the service.
// The same region of the screen, saved to a file, reads the same through kesto-ocr.
class LocalCaptureE2E : public CaptureE2E {};

TEST_P(LocalCaptureE2E, ShippedSettingsRecogniseOnThisMachine) {
  const Case& c = GetParam();
  const QString settings = folder_->path() + "/config/config.ini";
  QFile::remove(settings);
  ASSERT_TRUE(QFile::copy(QStringLiteral(KESTO_SHIPPED_CONFIG), settings));
  ASSERT_NO_FATAL_FAILURE(start_program());
  ASSERT_NO_FATAL_FAILURE(show_pattern(true));
  const QRect selection(QPoint(1, 1), pattern_size_ - QSize(2, 2));
  // What the drag below selects, as the screen shows it before the capture.
  const QRect on_screen = selection.translated(pattern_at_);
  const QImage shown =
      QGuiApplication::primaryScreen()
          ->grabWindow(0, on_screen.x(), on_screen.y(), on_screen.width(), on_screen.height())
          .toImage()
          .convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown, known_text().copy(selection)) << "the screen does not show the known text";
  const QString picture = folder_->path() + "/" + QString::fromUtf8(c.name) + ".png";
  ASSERT_TRUE(shown.save(picture, "PNG"));
  if (c.start == Start::kF4) {
    ASSERT_TRUE(xdotool({"key", "F4"}));
  } else {
    ASSERT_NO_FATAL_FAILURE(click(Button::kAccurate));
  }
  ASSERT_NO_FATAL_FAILURE(wait_for_overlay());
  ASSERT_NO_FATAL_FAILURE(drag(false, selection));
  // The window is back at once, saying "识别中…" until the text arrives; the first capture may
  // also wait for the language data to load.
  QString text;
  ASSERT_TRUE(wait_until(
      [&] {
        if (!main_window_home()) return false;
        click(Button::kCopy);
        const std::optional<QString> copied = clipboard_text();
        text = copied.value_or(QString());
        // While "识别中…" shows, the copy is the empty box behind it.
        return copied && !text.isEmpty();
      },
      3 * kRecognitionTimeoutMs))
      << "no text came back: " << text.toStdString();
  EXPECT_LE(text_crops::cer(known_text_lines().join("\n"), text), 0.05) << text.toStdString();
  EXPECT_TRUE(server_->records().empty());

  QStringList arguments = {"--config", settings, "--engine", "local", picture};
  if (c.start == Start::kAccurateButton) arguments.prepend("--accurate");
  // Generous: the command loads the language data first, on a loaded machine.
  const std::optional<QString> read = run(QStringLiteral(KESTO_OCR_PATH), arguments, 120000);
  ASSERT_TRUE(read) << "kesto-ocr failed on the saved capture";
  EXPECT_LE(text_crops::cer(known_text_lines().join("\n"), *read), 0.05) << read->toStdString();
  EXPECT_TRUE(server_->records().empty());

  // Closed after a local recognition, the program ends without the recogniser's complaints.
  ASSERT_TRUE(xdotool({"windowactivate", "--sync", QString::number(main_), "key", "alt+F4"}));
  ASSERT_TRUE(program_.waitForFinished(10000)) << "the program did not end";
  EXPECT_EQ(program_.exitCode(), 0);
  const QString output = QString::fromUtf8(program_.readAll());
  EXPECT_FALSE(output.contains("LEAK")) << output.toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Local, LocalCaptureE2E,
    ::testing::Values(
        Case{"standard_f4", Account::kToken, false, Start::kF4, false, {}, QString()},
        Case{"accurate_button", Account::kToken, false, Start::kAccurateButton, false, {}, QString()}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
  return e2e::run_desktop_suite(argc, argv, "scripts/x11-session.sh");
}
