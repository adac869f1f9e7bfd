// The real program on a desktop of two monitors (scripts/x11-two-monitors.sh: DUMMY0 1280x800
// primary, DUMMY1 1024x768 to its right). Another application shows a known picture on the
// second monitor or across the boundary, F4 opens the overlay on every monitor, a drag selects
// part of the picture, and the PNG that reaches the local stand-in of the service holds exactly
// its pixels, also with the second monitor at scale 2 (QT_SCREEN_SCALE_FACTORS).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "desktop.h"
#include "known_pattern.h"
#include "portable_copy.h"
#include "standin_suite.h"

namespace e2e {
namespace {

using standin::Json;

constexpr char kGeneralBasic[] = "/rest/2.0/ocr/v1/general_basic";
constexpr int kRecognitionTimeoutMs = 20000;

struct Case {
  const char* name;
  const char* scales;  // QT_SCREEN_SCALE_FACTORS of the program
  QPoint pattern_at;   // where the picture is asked to go on the desktop (device pixels)
  QPoint from;         // the drag, in the picture's own pixels
  QPoint to;
  bool across;             // the drag goes from one monitor to the other
  bool clamped;            // the selection stops at the boundary between the monitors
  bool main_over_picture;  // the main window (on top) covers part of the picture at F4
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

// The pattern is 160x120. At scale 2 the drag's corners lie on even device pixels of the
// monitor, so the selection covers whole logical pixels and nothing is rounded outward.
// clang-format off
const std::vector<Case> kCases = {
    {"second_monitor", "DUMMY0=1;DUMMY1=1", {1700, 300}, {12, 10}, {140, 100}, false, false,
     false},
    {"across_the_boundary_equal_scales", "DUMMY0=1;DUMMY1=1", {1200, 300}, {12, 10}, {140, 100},
     true, false, false},
    {"second_monitor_at_scale_2", "DUMMY0=1;DUMMY1=2", {1700, 300}, {140, 100}, {12, 10}, false,
     false, false},
    // Dragged from the scaled monitor back over the boundary: it stops at the monitor's edge.
    {"mixed_scales_clamped_at_the_edge", "DUMMY0=1;DUMMY1=2", {1200, 300}, {140, 100}, {12, 10},
     true, true, false},
    // The snapshot shows what lies beneath the main window, also on the second monitor.
    {"main_window_over_the_picture", "DUMMY0=1;DUMMY1=1", {1700, 300}, {12, 10}, {140, 100},
     false, false, true},
};
// clang-format on

QStringList xy(QPoint p) { return {QString::number(p.x()), QString::number(p.y())}; }

class TwoMonitors : public PortableProgramSuite {
 protected:
  void SetUp() override {
    PortableProgramSuite::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << "not the two-monitor desktop";
    // Recognition answers with the stand-in's default lines.
    server_->configure({{"api_key", "e2e-api-key"},
                        {"secret_key", "e2e-secret-key"},
                        {"token", {{"expires_in", 2592000}, {"scope", "public lumo_all_scope"}}}});
    ASSERT_TRUE(
        write_standin_settings(folder_->path(), QString::fromStdString(server_->base_url())));
  }

  // The main window on the primary monitor, settled in its normal state.
  void start_program(const QString& scales) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_SCREEN_SCALE_FACTORS", scales);
    program_.setProcessEnvironment(env);
    const auto window =
        start_with_one_window(program_, folder_->path() + "/kesto-grab", kWindowTimeoutMs);
    ASSERT_TRUE(window) << "the main window did not appear";
    main_ = *window;
    ASSERT_TRUE(wait_until([&] { return normal(main_); }, kWindowTimeoutMs));
  }

  // The other application, with the focus; its picture's top left corner on the desktop.
  void show_pattern(QPoint at) {
    const auto started = start_pattern(xy(at));
    ASSERT_TRUE(started) << "the pattern window did not show";
    const WindowId window = *started;
    const auto seen = view(window);
    ASSERT_TRUE(seen && seen->viewable);
    pattern_at_ = seen->geometry.topLeft();
    xdotool({"windowactivate", QString::number(window)});
    ASSERT_TRUE(wait_until([&] { return active_window() == window; }, kWindowTimeoutMs))
        << "the pattern window did not get the focus";
  }

  // The main window minimised and every monitor covered by a window of the program.
  bool overlay_on_every_monitor() {
    if (!minimised(main_)) return false;
    std::vector<QRect> covered;
    for (WindowId w : visible_windows(program_.processId())) {
      const auto seen = view(w);
      if (w != main_ && seen && seen->viewable) covered.push_back(seen->geometry);
    }
    for (QScreen* screen : QGuiApplication::screens()) {
      if (std::find(covered.begin(), covered.end(), screen->geometry()) == covered.end()) {
        return false;
      }
    }
    return true;
  }

  bool overlay_gone() {
    for (WindowId w : visible_windows(program_.processId())) {
      if (w != main_) return false;
    }
    return true;
  }

  void drag(QPoint from, QPoint to) {
    // Qt merges moves that arrive back to back; the pauses keep each one an event of its own.
    ASSERT_TRUE(xdotool(QStringList{"mousemove"} + xy(from) +
                        QStringList{"mousedown", "1", "sleep", "0.05", "mousemove"} +
                        xy((from + to) / 2) + QStringList{"sleep", "0.05", "mousemove"} + xy(to) +
                        QStringList{"sleep", "0.05", "mouseup", "1"}));
  }

  QImage sent_image(size_t index) {
    const Json records = server_->records(kGeneralBasic);
    if (records.size() <= index) return {};
    const Json& form = records[index]["form"];
    if (form.size() != 1 || form[0][0] != "image") return {};
    QImage image;
    image.loadFromData(
        QByteArray::fromBase64(QByteArray::fromStdString(form[0][1].get<std::string>())), "PNG");
    return image.convertToFormat(QImage::Format_RGB32);
  }

  WindowId main_ = 0;
  QPoint pattern_at_;
};

class TwoMonitorCapture : public TwoMonitors, public ::testing::WithParamInterface<Case> {};

TEST_P(TwoMonitorCapture, PngHoldsExactlyThePixelsUnderTheSelection) {
  const Case& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start_program(c.scales));
  ASSERT_NO_FATAL_FAILURE(show_pattern(c.pattern_at));
  // The window manager frames the picture's window: line the drag up with the monitor's even
  // device pixels, which the cases' corners are.
  const QPoint shift((pattern_at_.x() - 1280) & 1, pattern_at_.y() & 1);
  const QRect in_pattern = known_pattern().rect();
  ASSERT_TRUE(in_pattern.contains(c.from + shift) && in_pattern.contains(c.to + shift));
  const QPoint from = pattern_at_ + shift + c.from;
  const QPoint to = pattern_at_ + shift + c.to;
  ASSERT_EQ((from.x() < 1280) != (to.x() < 1280), c.across)
      << "the window manager put the picture at " << pattern_at_.x() << "," << pattern_at_.y();
  ASSERT_GE(std::max(from.x(), to.x()), 1280) << "the drag does not reach the second monitor";

  if (c.main_over_picture) {
    const QPoint over = pattern_at_ + QPoint(60, 50);
    ASSERT_TRUE(xdotool(QStringList{"windowmove", QString::number(main_)} + xy(over)));
    ASSERT_TRUE(wait_until(
        [&] {
          const auto seen = view(main_);
          return seen && seen->viewable && seen->geometry.contains(pattern_at_ + QPoint(100, 90));
        },
        kWindowTimeoutMs))
        << "the main window did not move over the picture";
  }

  ASSERT_TRUE(xdotool({"key", "F4"}));
  ASSERT_TRUE(wait_until([&] { return overlay_on_every_monitor(); }, kWindowTimeoutMs))
      << "the overlay does not cover every monitor";
  ASSERT_NO_FATAL_FAILURE(drag(from, to));
  ASSERT_TRUE(wait_until([&] { return server_->records(kGeneralBasic).size() == 1; },
                         kRecognitionTimeoutMs))
      << "no request reached the service";

  // The pixels between the drag's corners, the last row and column excluded.
  QRect expected(QPoint(std::min(c.from.x(), c.to.x()), std::min(c.from.y(), c.to.y())),
                 QSize(std::abs(c.to.x() - c.from.x()), std::abs(c.to.y() - c.from.y())));
  expected.translate(shift);
  if (c.clamped) expected.setLeft(1280 - pattern_at_.x());
  const QImage sent = sent_image(0);
  EXPECT_EQ(sent, known_pattern().copy(expected))
      << "the image is not the selected part of the picture: " << sent.width() << "x"
      << sent.height() << " for " << expected.width() << "x" << expected.height();
  EXPECT_TRUE(wait_until([&] { return normal(main_) && overlay_gone(); }, kRecognitionTimeoutMs))
      << "the main window did not come back";
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoMonitorCapture, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A click on the second monitor, or Esc, closes the overlay on both, and nothing is sent.
TEST_F(TwoMonitors, CancelOnTheSecondMonitorClosesTheWholeOverlay) {
  ASSERT_NO_FATAL_FAILURE(start_program("DUMMY0=1;DUMMY1=2"));
  for (const QStringList& cancel :
       {QStringList{"mousemove", "1800", "400", "click", "1"}, QStringList{"key", "Escape"}}) {
    SCOPED_TRACE(cancel.join(' ').toStdString());
    ASSERT_TRUE(xdotool({"key", "F4"}));
    ASSERT_TRUE(wait_until([&] { return overlay_on_every_monitor(); }, kWindowTimeoutMs))
        << "the overlay does not cover every monitor";
    // Esc goes to whichever overlay has the focus: put it on the second monitor's.
    ASSERT_TRUE(xdotool({"mousemove", "1800", "400"}));
    ASSERT_TRUE(xdotool(cancel));
    ASSERT_TRUE(wait_until([&] { return overlay_gone(); }, kWindowTimeoutMs))
        << "an overlay stayed on screen";
    EXPECT_TRUE(minimised(main_));
  }
  EXPECT_TRUE(server_->records().empty());
}

}  // namespace
}  // namespace e2e

int main(int argc, char** argv) {
  if (const auto skip = e2e::skip_without_desktop("scripts/x11-two-monitors.sh")) return *skip;
  // The test sees device pixels; only the program gets the scale factors of a case.
  qunsetenv("QT_SCREEN_SCALE_FACTORS");
  qunsetenv("QT_SCALE_FACTOR");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
