// The PP-OCR engine on crops drawn here (text_crops), with the runtime and models the build
// staged from scripts/deps.sh; tests that need them skip when they are not there.
#include "ppocr/ppocr_engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QPainter>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include "hostile_images.h"
#include "ppocr/onnx_runtime.h"
#include "text_crops.h"

namespace orc {
namespace {

using Outcome = Recognition::Outcome;

bool parts_staged() {
  const PpocrFiles files = shipped_ppocr_files();
  struct stat seen;
  return stat(files.runtime_paths.front().c_str(), &seen) == 0 &&
         stat((files.models_directory + "/" + kRecognitionModel).c_str(), &seen) == 0;
}

#define SKIP_WITHOUT_PARTS()                                           \
  if (!parts_staged())                                                 \
  GTEST_SKIP() << "ONNX Runtime or the models are not staged in this " \
                  "build (run scripts/deps.sh, then configure again)"

// One engine for the reading tests: loading it is the slow part.
PpocrEngine& engine() {
  static PpocrEngine* shared = new PpocrEngine();
  return *shared;
}

Job job_for(const QStringList& lines, const text_crops::Style& style, Quality quality) {
  Job job;
  job.png = text_crops::png(text_crops::render(lines, style)).toStdString();
  job.quality = quality;
  job.layout = Layout::kLines;
  return job;
}

struct TextCase {
  const char* name;
  QStringList lines;
  text_crops::Style style;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class PpocrText : public testing::TestWithParam<std::tuple<TextCase, Quality>> {};

// Read exactly, spaces included: between Latin words and where Chinese meets Latin with one.
TEST_P(PpocrText, ReadsTheCropExactly) {
  SKIP_WITHOUT_PARTS();
  const auto& [c, quality] = GetParam();
  const Recognition r = engine().recognise(job_for(c.lines, c.style, quality));
  ASSERT_EQ(r.outcome, Outcome::kText) << r.text;
  EXPECT_EQ(r.text, c.lines.join("\n").toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Crops, PpocrText,
    testing::Combine(
        testing::Values(
            TextCase{"Chinese",
                     {QStringLiteral("网络连接已断开，请检查设置后重试"),
                      QStringLiteral("编辑、启动和文件")},
                     {"WenQuanYi Micro Hei", 14, false}},
            TextCase{"EnglishDark",
                     {"Your changes have been saved.", "Last modified 3 minutes ago"},
                     {"DejaVu Sans", 13, true}},
            TextCase{
                "Mixed",
                {QStringLiteral("下载 Qt Creator 安装包"), QStringLiteral("已连接到 GitHub 账户")},
                {"DejaVu Sans", 14, false}},
            // ASCII marks in Chinese text, as desktop menus and shops write them; full-width
            // ones where Chinese text has them.
            TextCase{"AsciiMarksInChinese",
                     {QStringLiteral("文件(F) 编辑(E) 帮助(H)"),
                      QStringLiteral("会议时间：周三 14:30(北京时间)")},
                     {"DejaVu Sans", 14, false}},
            // A block's closing brace alone on its line: a box too tight for the recogniser.
            TextCase{
                "LoneBrace", {"if (ready) {", "start(now);", "}"}, {"DejaVu Sans Mono", 13, true}},
            // White on a mid blue, as a selection or a title bar shows it.
            TextCase{"WhiteOnBlue",
                     {QStringLiteral("错误代码 404：找不到请求的页面"), "Open in new window"},
                     {"DejaVu Sans", 14, false, QColor(0x35, 0x84, 0xe4), QColor(Qt::white)}}),
        testing::Values(Quality::kStandard, Quality::kAccurate)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == Quality::kStandard ? "Standard" : "Accurate");
    });

// Large captures with small text. A window in a corner of a blank screen: shrunk whole to keep
// the time, the screen showed no text at all; the detector now sees the window alone, and each
// quality must read it as it reads a crop of it. Text far apart, so that the inked part is the
// whole capture (opposite corners of a screen, the top, middle and foot of a long screenshot):
// shrunk at once to within the limits, its lines were lost or merged (the screenshot read as no
// text); now seen in tiles, every line must come back with its characters. The tiles see the
// text at under twice its size, so a box may fit a line less closely than in a crop, and a
// space or a mark's width be judged otherwise: those are left out of the comparison there.
struct Spread {
  const char* name;
  QSize size;
  std::vector<QPoint> blocks;
  int pixels;  // the text's size
  bool exact;
};

Job spread(const QStringList& lines, const Spread& layout, Quality quality) {
  const QImage text = text_crops::render(lines, {"DejaVu Sans", layout.pixels, false});
  QImage capture(layout.size, QImage::Format_RGB32);
  capture.fill(Qt::white);
  QPainter painter(&capture);
  for (const QPoint& at : layout.blocks) painter.drawImage(at, text);
  painter.end();
  Job job;
  job.png = text_crops::png(capture).toStdString();
  job.quality = quality;
  job.layout = Layout::kLines;
  return job;
}

// The lines' characters, spaces left out and full-width marks as their ASCII forms.
QString characters(const QString& text) {
  return text.normalized(QString::NormalizationForm_KC).remove(QLatin1Char(' '));
}

TEST(PpocrEngine, ReadsSmallTextOnLargeCaptures) {
  SKIP_WITHOUT_PARTS();
  const QStringList lines = {QStringLiteral("网络连接已断开，请检查设置后重试"),
                             QStringLiteral("第 128 行，第 17 列"), "Last modified 3 minutes ago"};
  const Spread spreads[] = {
      {"a corner of a screen", {2560, 1440}, {{60, 40}}, 11, true},
      {"opposite corners of a screen", {2560, 1440}, {{20, 20}, {2200, 1340}}, 13, false},
      {"a long screenshot", {900, 12000}, {{30, 20}, {500, 6000}, {30, 11900}}, 13, false},
  };
  for (const Spread& s : spreads) {
    QStringList blocks;
    for (std::size_t i = 0; i < s.blocks.size(); ++i) blocks += lines;
    const QString expected = blocks.join("\n");
    for (const Quality quality : {Quality::kStandard, Quality::kAccurate}) {
      SCOPED_TRACE(std::string(s.name) +
                   (quality == Quality::kStandard ? ", 普通识别" : ", 精度识别"));
      const Recognition r = engine().recognise(spread(lines, s, quality));
      ASSERT_EQ(r.outcome, Outcome::kText) << r.text;
      const QString read = QString::fromStdString(r.text);
      if (s.exact) {
        EXPECT_EQ(read, expected);
      } else {
        EXPECT_EQ(characters(read), characters(expected));
      }
    }
  }
}

TEST(PpocrEngine, SameTextOnEveryRun) {
  SKIP_WITHOUT_PARTS();
  const Job job = job_for({QStringLiteral("启动 Kesto 2.1（共 35 项）"), "Settings and more"},
                          {"DejaVu Sans", 12, false}, Quality::kStandard);
  const std::string first = engine().recognise(job).text;
  std::vector<std::thread> threads;
  std::vector<std::string> texts(4);
  for (std::string& text : texts) {
    threads.emplace_back([&] { text = engine().recognise(job).text; });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::string& text : texts) EXPECT_EQ(text, first);
}

// Odd images end in an outcome, never a crash or a wait without end.
TEST(PpocrEngine, OddImages) {
  SKIP_WITHOUT_PARTS();
  struct Case {
    const char* name;
    std::string png;
    Outcome outcome;
  };
  const Case cases[] = {
      {"empty", "", Outcome::kNoImage},
      {"one pixel", hostile_images::blank_png(1, 1), Outcome::kNoText},
      {"one row", hostile_images::blank_png(4000, 1), Outcome::kNoText},
      {"blank", hostile_images::blank_png(300, 80), Outcome::kNoText},
      {"huge", hostile_images::pattern_png(7000, 7000), Outcome::kText},
      {"claims too many pixels", hostile_images::png_claiming(40000, 40000),
       Outcome::kImageTooLarge},
  };
  for (const Case& c : cases) {
    Job job;
    job.png = c.png;
    const Recognition r = engine().recognise(job);
    if (c.outcome == Outcome::kText) {
      // Whatever a pattern reads as, it ends in time with text or none.
      EXPECT_TRUE(r.outcome == Outcome::kText || r.outcome == Outcome::kNoText) << c.name;
    } else {
      EXPECT_EQ(r.outcome, c.outcome) << c.name << ": " << r.text;
    }
  }
}

TEST(PpocrEngine, CancelledBeforeReading) {
  SKIP_WITHOUT_PARTS();
  Job job = job_for({"Cancelled"}, {"DejaVu Sans", 14, false}, Quality::kStandard);
  job.cancelled = [] { return true; };
  EXPECT_EQ(engine().recognise(job).outcome, Outcome::kCancelled);
}

// A missing part is named with how to install it, and nothing is read by any other means.
TEST(PpocrEngine, MissingPartsAreNamed) {
  QTemporaryDir empty;
  const std::string folder = empty.path().toStdString();
  const Job job = job_for({"Text"}, {"DejaVu Sans", 14, false}, Quality::kStandard);

  PpocrEngine no_runtime({{folder + "/libonnxruntime.so.1"}, folder});
  Recognition r = no_runtime.recognise(job);
  EXPECT_EQ(r.outcome, Outcome::kNoLanguageData);
  EXPECT_EQ(r.text, "本地识别失败：找不到 ONNX Runtime 库 libonnxruntime.so.1（查找过：" + folder +
                        "/libonnxruntime.so.1）和识别模型 ch_PP-OCRv4_det_infer.onnx、"
                        "ch_PP-OCRv4_rec_infer.onnx、ch_ppocr_mobile_v2.0_cls_infer.onnx、"
                        "ppocr_keys_v1.txt（在 " +
                        folder +
                        " 中），请重新安装本程序（从源码构建时先运行 scripts/deps.sh 再重新构建）");

  if (!parts_staged()) GTEST_SKIP() << "no staged runtime to pair with an empty model folder";
  PpocrEngine no_models({shipped_ppocr_files().runtime_paths, folder});
  r = no_models.recognise(job);
  EXPECT_EQ(r.outcome, Outcome::kNoLanguageData);
  EXPECT_EQ(r.text, missing_parts_text(
                        {}, folder,
                        {kDetectionModel, kRecognitionModel, kOrientationModel, kCharacterKeys}));
  EXPECT_FALSE(no_models.holds_models());
}

}  // namespace
}  // namespace orc
