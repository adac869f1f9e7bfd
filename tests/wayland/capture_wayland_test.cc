// The real program on a Wayland desktop (sway), as a user drives it there: another application
// shows a known picture, `kesto-grab --capture` (what a desktop key runs) asks the running
// program for a capture, an overlay covers each output, a drag selects part of the picture and
// the local stand-in of the service gets exactly those device pixels; Esc and a click cancel.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QFile>
#include <QImage>

#include "desktop.h"
#include "known_pattern.h"
#include "main_window_layout.h"
#include "portable_copy.h"
#include "standin_suite.h"
#include "sway_desktop.h"

namespace {

using standin::Json;

constexpr char kGeneralBasic[] = "/rest/2.0/ocr/v1/general_basic";
constexpr int kRecognitionTimeoutMs = 20000;

// The part of the pattern that every drag selects, in pattern coordinates.
const QRect kSelection(12, 10, 128, 90);

Json lines_reply(const std::vector<std::string>& lines) {
  Json words = Json::array();
  for (const auto& line : lines) words.push_back({{"words", line}});
  return {{"json", {{"log_id", 42}, {"words_result_num", lines.size()}, {"words_result", words}}}};
}

class CaptureWayland : public e2e::PortableProgramSuite {
 protected:
  void TearDown() override {
    PortableProgramSuite::TearDown();
    wayland::sway("output HEADLESS-2 scale 1");
  }

  // The program with its main window on `output`, against the stand-in answering one line.
  void start_program(const QString& output) {
    server_->configure({{"api_key", "e2e-api-key"},
                        {"secret_key", "e2e-secret-key"},
                        {"queue", {{kGeneralBasic, {lines_reply({"wayland"})}}}}});
    ASSERT_TRUE(
        e2e::write_standin_settings(folder_->path(), QString::fromStdString(server_->base_url())));
    ASSERT_NO_FATAL_FAILURE(start_with_settings(output));
  }

  // The program with its main window on `output`, with the settings file as it is.
  void start_with_settings(const QString& output) {
    ASSERT_TRUE(wayland::sway("focus output " + output));
    program_.setProcessChannelMode(QProcess::MergedChannels);
    program_.start(folder_->path() + "/kesto-grab", QStringList());
    ASSERT_TRUE(program_.waitForStarted());
    ASSERT_TRUE(
        e2e::wait_until([&] { return wayland::windows_of(program_.processId()).size() == 1; },
                        e2e::kWindowTimeoutMs))
        << "the main window did not appear";
  }

  // The other application, on `output`, showing the known pattern or what `arguments` ask for.
  void show_pattern(const QString& output, const QStringList& arguments = {}) {
    ASSERT_TRUE(wayland::sway("focus output " + output));
    const auto window = wayland::start_pattern(pattern_, arguments);
    ASSERT_TRUE(window) << "the pattern window did not show";
    ASSERT_EQ(window->output, output);
    pattern_at_ = window->rect.topLeft();
    pattern_size_ = window->rect.size();
    const auto shown = shown_pattern();
    ASSERT_TRUE(shown) << "the portal gave no picture of the desktop";
    pattern_shown_ = *shown;
  }

  // The pattern's place on the screen, as the portal's picture of the layout shows it.
  std::optional<QImage> shown_pattern() {
    const auto shot = wayland::portal_screenshot();
    const QRect box = wayland::layout();
    if (!shot || box.isEmpty()) return std::nullopt;
    const double ratio = double(shot->width()) / box.width();
    const QPointF at = QPointF(pattern_at_ - box.topLeft()) * ratio;
    return shot->copy(QRectF(at, QSizeF(pattern_size_) * ratio).toRect())
        .convertToFormat(QImage::Format_RGB32);
  }

  // The main window, mapped on an output; nullopt while it is off the screen.
  std::optional<wayland::Window> main_window() {
    for (const auto& window : wayland::windows_of(program_.processId())) {
      if (!window.fullscreen) return window;
    }
    return std::nullopt;
  }

  void expect_main_window_back() {
    EXPECT_TRUE(e2e::wait_until([&] { return main_window().has_value() && overlays().empty(); },
                                e2e::kWindowTimeoutMs))
        << "the main window did not come back; the program's windows: " << described_windows();
  }

  // What a desktop key bound to `kesto-grab --capture` runs.
  void ask_for_capture() {
    ASSERT_TRUE(e2e::run(folder_->path() + "/kesto-grab", {"--capture"}, e2e::kWindowTimeoutMs))
        << "kesto-grab --capture failed";
  }

  std::vector<wayland::Window> overlays() {
    std::vector<wayland::Window> found;
    for (const auto& window : wayland::windows_of(program_.processId())) {
      if (window.fullscreen) found.push_back(window);
    }
    return found;
  }

  std::string described_windows() {
    std::string all;
    for (const auto& window : wayland::windows_of(program_.processId())) {
      all += QString("[%1 %2,%3 %4x%5%6] ")
                 .arg(window.output)
                 .arg(window.rect.x())
                 .arg(window.rect.y())
                 .arg(window.rect.width())
                 .arg(window.rect.height())
                 .arg(window.fullscreen ? " full screen" : "")
                 .toStdString();
    }
    return all;
  }

  // One full-screen overlay on each output, covering it exactly.
  void wait_for_overlays() {
    const auto outputs = wayland::outputs();
    const auto ready = [&] {
      const auto shown = overlays();
      if (shown.size() != outputs.size()) return false;
      for (const auto& output : outputs) {
        bool covered = false;
        for (const auto& overlay : shown) {
          covered |= overlay.output == output.name && overlay.rect == output.rect;
        }
        if (!covered) return false;
      }
      return true;
    };
    ASSERT_TRUE(e2e::wait_until(ready, e2e::kWindowTimeoutMs))
        << "no overlay on each output; the program's windows: " << described_windows();
    // sway lists a window before it takes the pointer: it finds what lies under the pointer only
    // among the windows it has drawn, once their client has painted them at their new size. A
    // press before that goes to the window beneath, and the overlay sees half a drag. The
    // pattern, where every drag and click begins, shows dimmed once its overlay is drawn.
    ASSERT_TRUE(e2e::wait_until(
        [&] {
          const auto shown = shown_pattern();
          return shown && *shown != pattern_shown_;
        },
        e2e::kWindowTimeoutMs))
        << "the overlay was never drawn over the pattern";
  }

  QPoint pattern_at_;
  QSize pattern_size_;
  QImage pattern_shown_;  // before any overlay
};

// A drag over the pattern gives the selected device pixels exactly, on each output and at each
// scale: the portal's picture cut per output by the ratio of picture to layout.
TEST_F(CaptureWayland, DragGivesTheExactDevicePixelsOnEachOutput) {
  const struct {
    const char* pattern_output;
    const char* main_output;
    int scale;
  } cases[] = {{"HEADLESS-1", "HEADLESS-2", 1},
               {"HEADLESS-2", "HEADLESS-1", 1},
               {"HEADLESS-2", "HEADLESS-1", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern_output) + " at scale " + std::to_string(c.scale));
    ASSERT_TRUE(wayland::sway(QString("output HEADLESS-2 scale %1").arg(c.scale)));
    ASSERT_NO_FATAL_FAILURE(start_program(c.main_output));
    ASSERT_NO_FATAL_FAILURE(show_pattern(c.pattern_output));
    ASSERT_NO_FATAL_FAILURE(ask_for_capture());
    ASSERT_NO_FATAL_FAILURE(wait_for_overlays());
    ASSERT_TRUE(wayland::drag(
        pattern_at_ + kSelection.topLeft(),
        pattern_at_ + kSelection.topLeft() + QPoint(kSelection.width(), kSelection.height())));
    ASSERT_TRUE(e2e::wait_until([&] { return server_->records(kGeneralBasic).size() == 1; },
                                kRecognitionTimeoutMs))
        << "no request reached the service";
    const Json record = server_->records(kGeneralBasic)[0];
    const Json& form = record["form"];
    ASSERT_EQ(form.size(), 1u) << record.dump().substr(0, 600);
    QImage image;
    ASSERT_TRUE(image.loadFromData(
        QByteArray::fromBase64(QByteArray::fromStdString(form[0][1].get<std::string>())), "PNG"));
    const QImage expected = e2e::known_pattern().copy(kSelection);
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32),
              expected.scaled(expected.size() * c.scale))
        << "the image is not the selected part of the pattern: " << image.width() << "x"
        << image.height();
    expect_main_window_back();
    program_.stop();
    pattern_.stop();
    server_->reset();
  }
}

// The snapshot is taken with the main window gone: a drag from where it stood into the pattern
// beside it, on the same output, gives the empty desktop (one colour) and then the pattern, not
// the window's pixels.
TEST_F(CaptureWayland, SnapshotLeavesTheMainWindowOut) {
  ASSERT_NO_FATAL_FAILURE(start_program("HEADLESS-1"));
  ASSERT_NO_FATAL_FAILURE(show_pattern("HEADLESS-1"));
  ASSERT_NO_FATAL_FAILURE(ask_for_capture());
  ASSERT_NO_FATAL_FAILURE(wait_for_overlays());
  // 60 columns left of the pattern (beneath it the main window fills the output), the floating
  // window's 2-column border, then 40 columns of the pattern.
  const int desktop_columns = 58, border_columns = 2, pattern_columns = 40;
  const QRect where(pattern_at_ + QPoint(-desktop_columns - border_columns, 10),
                    QSize(desktop_columns + border_columns + pattern_columns, 50));
  ASSERT_TRUE(wayland::drag(where.topLeft(), where.bottomRight() + QPoint(1, 1)));
  ASSERT_TRUE(e2e::wait_until([&] { return server_->records(kGeneralBasic).size() == 1; },
                              kRecognitionTimeoutMs))
      << "no request reached the service";
  const Json record = server_->records(kGeneralBasic)[0];
  ASSERT_EQ(record["form"].size(), 1u) << record.dump().substr(0, 600);
  QImage image;
  ASSERT_TRUE(image.loadFromData(
      QByteArray::fromBase64(QByteArray::fromStdString(record["form"][0][1].get<std::string>())),
      "PNG"));
  ASSERT_EQ(image.size(), where.size());
  image = image.convertToFormat(QImage::Format_RGB32);
  const QRgb desktop = image.pixel(0, 0);
  int others = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < desktop_columns; ++x) others += image.pixel(x, y) != desktop;
  }
  EXPECT_EQ(others, 0) << "the main window shows in the snapshot";
  EXPECT_EQ(image.copy(desktop_columns + border_columns, 0, pattern_columns, where.height()),
            e2e::known_pattern().copy(0, 10, pattern_columns, where.height()));
}

// Esc, and a click without a drag, cancel: every overlay leaves, nothing is sent and the main
// window, hidden for the capture (Wayland has no icon to bring it back from), returns.
TEST_F(CaptureWayland, EscAndAClickCancel) {
  ASSERT_NO_FATAL_FAILURE(start_program("HEADLESS-2"));
  ASSERT_NO_FATAL_FAILURE(show_pattern("HEADLESS-1"));
  const struct {
    const char* name;
    std::function<bool()> cancel;
  } cases[] = {
      {"Esc", [] { return wayland::key("Escape"); }},
      {"click", [&] { return wayland::click(pattern_at_ + QPoint(20, 20)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(ask_for_capture());
    ASSERT_NO_FATAL_FAILURE(wait_for_overlays());
    ASSERT_TRUE(c.cancel());
    expect_main_window_back();
  }
  EXPECT_TRUE(server_->records().empty());
}

// Text another window shows, recognised on this machine, is on the Wayland clipboard where
// wl-paste reads it: put there as it arrives with auto-copy on, and again by 复制文本.
TEST_F(CaptureWayland, RecognisedTextReachesTheClipboard) {
  const QString line = QStringLiteral("Copied on Wayland 2048");
  // A sanitizer build has no ONNX Runtime to load: the other local engine then.
  const bool ppocr = e2e::has_ppocr_runtime(QStringLiteral(KESTO_GRAB_PATH));
  QFile settings(folder_->path() + "/config/config.ini");
  ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
  settings.write(QString("[service]\nengine = %1\nlanguages = eng\n\n[display]\nauto_copy = true\n")
                     .arg(ppocr ? "local" : "tesseract")
                     .toUtf8());
  settings.close();
  ASSERT_TRUE(wayland::clear_clipboard());
  ASSERT_NO_FATAL_FAILURE(start_with_settings("HEADLESS-1"));
  ASSERT_NO_FATAL_FAILURE(show_pattern("HEADLESS-1", {"--line", line}));
  ASSERT_NO_FATAL_FAILURE(ask_for_capture());
  ASSERT_NO_FATAL_FAILURE(wait_for_overlays());
  ASSERT_TRUE(wayland::drag(
      pattern_at_ + QPoint(1, 1),
      pattern_at_ + QPoint(pattern_size_.width(), pattern_size_.height()) - QPoint(1, 1)));
  std::optional<QString> copied;
  // The first capture also loads the engine's models.
  EXPECT_TRUE(e2e::wait_until(
      [&] {
        copied = wayland::clipboard_text();
        return copied.has_value();
      },
      3 * kRecognitionTimeoutMs))
      << "nothing reached the clipboard";
  EXPECT_EQ(copied.value_or(QString()).toStdString(), line.toStdString());
  expect_main_window_back();

  ASSERT_TRUE(wayland::clear_clipboard());
  ASSERT_FALSE(wayland::clipboard_text());
  const auto window = main_window();
  ASSERT_TRUE(window);
  ASSERT_TRUE(wayland::click(window->rect.topLeft() +
                             e2e::button_centre(window->rect.size(), e2e::Button::kCopy)));
  EXPECT_TRUE(e2e::wait_until(
      [&] {
        copied = wayland::clipboard_text();
        return copied.has_value();
      },
      e2e::kWindowTimeoutMs))
      << "复制文本 put nothing on the clipboard";
  EXPECT_EQ(copied.value_or(QString()).toStdString(), line.toStdString());
  EXPECT_TRUE(server_->records().empty());
}

// sway's `bindsym F4 exec kesto-grab --capture`, as the README tells users: F4 starts a capture.
TEST_F(CaptureWayland, DesktopKeyBoundToTheCaptureCommandStartsOne) {
  ASSERT_NO_FATAL_FAILURE(start_program("HEADLESS-2"));
  ASSERT_NO_FATAL_FAILURE(show_pattern("HEADLESS-1"));
  ASSERT_TRUE(wayland::sway("bindsym F4 exec '" + folder_->path() + "/kesto-grab' --capture"));
  ASSERT_TRUE(wayland::key("F4"));
  ASSERT_NO_FATAL_FAILURE(wait_for_overlays());
  ASSERT_TRUE(wayland::key("Escape"));
  EXPECT_TRUE(e2e::wait_until([&] { return overlays().empty(); }, e2e::kWindowTimeoutMs));
  ASSERT_TRUE(wayland::sway("unbindsym F4"));
}

}  // namespace

int main(int argc, char** argv) { return wayland::run_sway_suite(argc, argv); }
