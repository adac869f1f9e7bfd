// The local engine on rendered screen-text crops. The crops are drawn here (text_crops), so no
// picture is stored with the tests.
#include "tesseract/local_engine.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "hostile_images.h"
#include "local/screen_text.h"
#include "tesseract/screen_picture.h"
#include "text_crops.h"

namespace orc {
namespace {

using Outcome = Recognition::Outcome;

Job job_for(const QStringList& lines, const text_crops::Style& style,
            Quality quality = Quality::kStandard) {
  Job job;
  job.png = text_crops::png(text_crops::render(lines, style)).toStdString();
  job.quality = quality;
  return job;
}

struct TextCase {
  const char* name;
  QStringList lines;
  text_crops::Style style;
  double max_cer = 0.05;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// Light text on a coloured banner or button: inverted, its background is mid-grey, not white.
const text_crops::Style kYellowOnBlue{"DejaVu Sans", 13, false, QColor(0x1f, 0x4e, 0xb4),
                                      QColor(0xff, 0xe0, 0x40)};
const text_crops::Style kWhiteOnRed{"DejaVu Sans", 13, false, QColor(0xd0, 0x30, 0x30),
                                    QColor(0xff, 0xff, 0xff)};

class LocalEngineText : public testing::TestWithParam<std::tuple<TextCase, Quality>> {};

TEST_P(LocalEngineText, ReadsTheCrop) {
  const auto& [c, quality] = GetParam();
  LocalEngine engine;
  const Recognition r = engine.recognise(job_for(c.lines, c.style, quality));
  ASSERT_EQ(r.outcome, Outcome::kText) << r.text;
  const QString got = QString::fromStdString(r.text);
  EXPECT_LE(text_crops::cer(c.lines.join("\n"), got), c.max_cer) << r.text;
}

INSTANTIATE_TEST_SUITE_P(
    Crops, LocalEngineText,
    testing::Combine(
        testing::Values(TextCase{"ChineseLight",
                                 {QStringLiteral("网络连接已断开，请检查设置后重试。")},
                                 {"WenQuanYi Micro Hei", 14, false}},
                        TextCase{"EnglishDark",
                                 {"Your changes have been saved.", "Last modified 3 minutes ago"},
                                 {"DejaVu Sans", 12, true}},
                        // Chinese words right after Latin ones: the recogniser tends to read
                        // them in the language of the word before.
                        TextCase{"MixedTwoLines",
                                 {QStringLiteral("下载 Qt 5.15 安装包"),
                                  QStringLiteral("已连接到 GitHub 账户")},
                                 {"DejaVu Sans", 13, false}},
                        TextCase{"CodeDark",
                                 {"for i in range(10):", "    print(i * 2)"},
                                 {"DejaVu Sans Mono", 13, true}},
                        TextCase{"YellowOnBlue",
                                 {"Update available: version 2.4", QStringLiteral("点击此处安装")},
                                 kYellowOnBlue},
                        TextCase{"WhiteOnRed",
                                 {QStringLiteral("错误：无法连接到服务器"), "Connection refused"},
                                 kWhiteOnRed}),
        testing::Values(Quality::kStandard, Quality::kAccurate)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == Quality::kStandard ? "Standard" : "Accurate");
    });

// The recogniser tries each word first in the language that read the word before, across
// captures too: after Latin text a Chinese word may come out as a few Latin letters. Over all
// sizes and both themes, few characters are lost so.
TEST(LocalEngine, ChineseWordsAfterLatinTextStayChinese) {
  LocalEngine engine;
  const QStringList mixed = {QStringLiteral("下载 Qt 5.15 安装包（约 1.2 GB）"),
                             QStringLiteral("已连接到 GitHub 账户")};
  double errors = 0;
  int crops = 0;
  std::string misread;
  for (int size = 11; size <= 16; ++size) {
    for (bool dark : {false, true}) {
      const text_crops::Style style{"DejaVu Sans", size, dark};
      engine.recognise(job_for({"Bluetooth and devices"}, style));
      const Recognition r = engine.recognise(job_for(mixed, style));
      const double cer = text_crops::cer(mixed.join("\n"), QString::fromStdString(r.text));
      errors += cer;
      ++crops;
      if (cer > 0) misread += std::to_string(size) + " px: " + r.text + "\n";
    }
  }
  EXPECT_LE(errors / crops, 0.03) << misread;
}

TEST(LocalEngine, LinesGoThroughTheServiceJoiningRule) {
  LocalEngine engine;
  Job job = job_for({"Network and", "Internet"}, {"DejaVu Sans", 14, false});
  // Latin words a line break parted get one blank.
  EXPECT_EQ(engine.recognise(job).text, "Network and Internet");
  job.layout = Layout::kLines;
  EXPECT_EQ(engine.recognise(job).text, "Network and\nInternet");
}

struct FailureCase {
  const char* name;
  std::function<std::string()> image;  // made when the test runs: some need the fonts
  Outcome outcome;
  std::string text;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class LocalEngineFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(LocalEngineFailure, SaysWhich) {
  const FailureCase& c = GetParam();
  LocalEngine engine;
  Job job;
  job.png = c.image();
  const Recognition r = engine.recognise(job);
  EXPECT_EQ(r.outcome, c.outcome);
  EXPECT_EQ(r.text, c.text);
}

std::string blank_png(int width, int height, bool dark) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(dark ? Qt::black : Qt::white);
  return text_crops::png(image).toStdString();
}

std::string crop_as(hostile_images::Encoding encoding) {
  return hostile_images::encode(
      text_crops::png(text_crops::render({"Network and Internet"}, {"DejaVu Sans", 14, false}))
          .toStdString(),
      encoding);
}

// Each kind of failure has its own outcome and one line to show; what the header says is too
// large is refused before decoding, and what would keep the recogniser busy past its time before
// it starts.
INSTANTIATE_TEST_SUITE_P(
    Images, LocalEngineFailure,
    testing::Values(
        FailureCase{"NoBytes", [] { return std::string(); }, Outcome::kNoImage, kNoImageMessage},
        FailureCase{"NotAnImage", [] { return std::string("this is no picture"); },
                    Outcome::kNotAnImage, kNotAnImageMessage},
        FailureCase{"TruncatedPng", [] { return blank_png(200, 40, false).substr(0, 40); },
                    Outcome::kUnreadableImage, kUnreadableImageMessage},
        FailureCase{
            "TruncatedJpeg",
            [] { return hostile_images::cut(crop_as(hostile_images::Encoding::kJpeg), 300); },
            Outcome::kUnreadableImage, kUnreadableImageMessage},
        FailureCase{"PngClaiming40000x40000",
                    [] { return hostile_images::png_claiming(40000, 40000); },
                    Outcome::kImageTooLarge,
                    "本地识别失败：图像过大（40000×40000 像素，最多 5000 万像素）"},
        FailureCase{"DecompressionBomb", [] { return hostile_images::zero_png(18000, 18000); },
                    Outcome::kImageTooLarge,
                    "本地识别失败：图像过大（18000×18000 像素，最多 5000 万像素）"},
        FailureCase{"OnePixel", [] { return hostile_images::blank_png(1, 1); }, Outcome::kNoText,
                    kNoTextMessage},
        FailureCase{"BlankLight", [] { return blank_png(240, 60, false); }, Outcome::kNoText,
                    kNoTextMessage},
        FailureCase{"BlankDark", [] { return blank_png(240, 60, true); }, Outcome::kNoText,
                    kNoTextMessage},
        FailureCase{"TwoPixels", [] { return blank_png(2, 1, false); }, Outcome::kNoText,
                    kNoTextMessage}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever kind the image comes as, the engine reads the text in it.
TEST(LocalEngine, ReadsEveryKindOfImage) {
  using hostile_images::Encoding;
  LocalEngine engine;
  for (Encoding encoding :
       {Encoding::kPngGrey16, Encoding::kPngPalette, Encoding::kPngAlpha, Encoding::kPngInterlaced,
        Encoding::kJpegProgressive, Encoding::kJpegCmyk, Encoding::kTiff, Encoding::kWebp,
        Encoding::kGif, Encoding::kBmp, Encoding::kPnm, Encoding::kJpeg2000}) {
    Job job;
    job.png = crop_as(encoding);
    const Recognition r = engine.recognise(job);
    EXPECT_EQ(r.text, "Network and Internet") << static_cast<int>(encoding);
  }
}

// Noise would keep the recogniser's layout analysis, which nothing interrupts, busy for longer
// than the time limit: it is refused before the recogniser starts, which would ask again whether
// to stop at every word.
TEST(LocalEngine, RefusesNoiseBeforeTheRecogniserStarts) {
  LocalEngine engine;
  engine.recognise(job_for({"warm"}, {"DejaVu Sans", 14, false}));
  for (const auto& [width, height] : {std::pair{1000, 1000}, {3000, 3000}}) {
    int polls = 0;
    Job job;
    job.png = hostile_images::noise_png(width, height);
    job.cancelled = [&polls] { return ++polls < 0; };
    const Recognition r = engine.recognise(job);
    EXPECT_EQ(r.outcome, Outcome::kTimedOut) << width;
    EXPECT_EQ(r.text, "本地识别失败：所选区域过大或过于密集，无法在 30 秒内识别完");
    EXPECT_EQ(polls, 1) << width;  // once, before the image was read
  }
}

// The recogniser is stopped once the time is up, and says why; a limit of a millisecond is past
// before its first word.
TEST(LocalEngine, StopsWhenTheTimeIsUp) {
  LocalLimits limits;
  limits.time_limit = std::chrono::milliseconds(1);
  LocalEngine engine(kDefaultLanguages, {}, limits);
  for (Quality quality : {Quality::kStandard, Quality::kAccurate}) {
    const Recognition r = engine.recognise(job_for({"The quick brown fox jumps over the lazy dog."},
                                                   {"DejaVu Sans", 14, false}, quality));
    EXPECT_EQ(r.outcome, Outcome::kTimedOut);
    EXPECT_EQ(r.text, "本地识别失败：所选区域过大或过于密集，无法在 1 毫秒内识别完");
  }
}

TEST(LocalEngine, MissingLanguageDataIsNamed) {
  QTemporaryDir empty;
  const Job job = job_for({"text"}, {"DejaVu Sans", 14, false});
  const struct {
    std::string languages;
    std::string data_dir;
  } cases[] = {{"chi_sim+eng", empty.path().toStdString()}, {"xx_none", ""}};
  for (const auto& c : cases) {
    LocalEngine engine(c.languages, c.data_dir);
    const Recognition r = engine.recognise(job);
    EXPECT_EQ(r.outcome, Outcome::kNoLanguageData) << c.languages << " " << c.data_dir;
    EXPECT_EQ(r.text, no_language_data_text(c.languages, c.data_dir));
    EXPECT_NE(r.text.find(c.languages), std::string::npos);
  }
}

TEST(LocalEngine, CancelledBeforeOrDuringRecognition) {
  LocalEngine engine;
  Job job = job_for({"The quick brown fox jumps over the lazy dog.", "Pack my box with five dozen",
                     "liquor jugs."},
                    {"DejaVu Sans", 14, false}, Quality::kAccurate);
  job.cancelled = [] { return true; };
  EXPECT_EQ(engine.recognise(job).outcome, Outcome::kCancelled);
  // Asked again while the recogniser works through the words.
  std::atomic<int> polls{0};
  job.cancelled = [&polls] { return ++polls > 2; };
  EXPECT_EQ(engine.recognise(job).outcome, Outcome::kCancelled);
  EXPECT_GT(polls.load(), 2);
}

// A model of its own (its own data folder key), so the captures come before its load ends: each
// waits for the one load and then gets its own text, though they arrive at once.
TEST(LocalEngine, ConcurrentCapturesBeforeTheLoadShareIt) {
  LocalEngine engine(kDefaultLanguages, "/usr/share/tesseract-ocr/5/tessdata/");
  engine.warm();
  const std::vector<QStringList> texts = {
      {"Settings"}, {"Bluetooth and devices"}, {QStringLiteral("注册新账号")}, {"return 0;"}};
  std::vector<Recognition> results(texts.size());
  std::vector<Job> jobs;
  for (const QStringList& text : texts) jobs.push_back(job_for(text, {"DejaVu Sans", 14, false}));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < texts.size(); ++i) {
    threads.emplace_back([&, i] { results[i] = engine.recognise(jobs[i]); });
  }
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(results[i].outcome, Outcome::kText) << results[i].text;
    EXPECT_LE(text_crops::cer(texts[i].join("\n"), QString::fromStdString(results[i].text)), 0.1)
        << results[i].text;
  }
}

// Two models of their own (two spellings of the data folder) load at the same time: Tesseract
// keeps some settings for the whole process and writes them while it loads, which
// scripts/tsan.sh sees as a race unless the loads take turns. Each model then reads its text.
TEST(LocalEngine, ModelsLoadingAtOnceEachRead) {
  LocalEngine engines[] = {LocalEngine("eng", "/usr/share/tesseract-ocr/5/tessdata/."),
                           LocalEngine("eng", "/usr/share/tesseract-ocr/5/tessdata/./")};
  for (LocalEngine& engine : engines) engine.warm();
  const Job job = job_for({"Settings"}, {"DejaVu Sans", 14, false});
  std::vector<Recognition> results(std::size(engines));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < std::size(engines); ++i) {
    threads.emplace_back([&, i] { results[i] = engines[i].recognise(job); });
  }
  for (std::thread& t : threads) t.join();
  for (const Recognition& result : results) EXPECT_EQ(result.text, "Settings");
}

// The frame has the background's grey, whatever the theme or colour: a frame of another grey is
// an edge round the picture, and over a mid-grey background the recogniser reads the background
// as ink.
TEST(PrepareScreenText, FramesThePictureInItsBackgroundGrey) {
  const struct {
    const char* name;
    text_crops::Style style;
  } cases[] = {{"light theme", {"DejaVu Sans", 13, false}},
               {"dark theme", {"DejaVu Sans", 13, true}},
               {"yellow on blue", kYellowOnBlue},
               {"white on red", kWhiteOnRed}};
  const ScreenTextPreparation how{2.5f, 12};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string png =
        text_crops::png(text_crops::render({QStringLiteral("Settings 设置")}, c.style))
            .toStdString();
    const GreyImage image = read_grey_image(png);
    ASSERT_EQ(image.status, GreyImage::Status::kRead);
    const PixPtr prepared = prepare_screen_text(image, how);
    ASSERT_TRUE(prepared);
    const auto grey = [&](int x, int y) {
      l_uint32 value = 0;
      pixGetPixel(prepared.get(), x, y, &value);
      return value;
    };
    // Inside the crop's own margin of background, just past the frame.
    const l_uint32 background = grey(how.border + 4, how.border + 4);
    EXPECT_GT(background, 128u) << "dark text on a light background";
    const int w = pixGetWidth(prepared.get()), h = pixGetHeight(prepared.get());
    for (const auto& [x, y] : {std::pair{0, 0},
                               {w - 1, 0},
                               {0, h - 1},
                               {w - 1, h - 1},
                               {how.border - 1, h / 2},
                               {w / 2, how.border - 1}}) {
      EXPECT_EQ(grey(x, y), background) << x << "," << y;
    }
  }
}

TEST(TidyLine, DropsTheBlanksTheRecogniserPutsBetweenChineseCharacters) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"网 络 连 接", "网络连接"},
      {"请 检 查 ， 重 试 。\n", "请检查，重试。"},
      {"下 载 Qt 5.15 安 装 包", "下载 Qt 5.15 安装包"},
      {"  for i in range(10):  \n", "for i in range(10):"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tidy_line(c.in), c.out) << c.in;
}

TEST(TidyLine, WritesMarksAsTheirNeighboursDo) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      // After a Chinese character: full width, and no blank before it.
      {"忘记密码 ?", "忘记密码？"},
      {"已发布 : 修复了 PDF 导出问题", "已发布：修复了 PDF 导出问题"},
      {"打开 Wi-Fi 开关 ,然后重新启动", "打开 Wi-Fi 开关，然后重新启动"},
      {"请准时参加.", "请准时参加。"},
      // Before Chinese too, after a Latin word.
      {"发送给 Bob 和 Carol , 共 3 个附件", "发送给 Bob 和 Carol，共 3 个附件"},
      // A bracket opened next to Chinese is closed full width, even after Latin text.
      {"安装包 (约 1.2 GB)", "安装包（约 1.2 GB）"},
      {"选择数据 (A1:C10)", "选择数据（A1:C10）"},
      {"see etc. 中文", "see etc. 中文"},
      // Latin text keeps its marks; full-width ones between Latin words become ASCII.
      {"版本 2.4.1 已发布", "版本 2.4.1 已发布"},
      {"详情见 https://example.com/notes", "详情见 https://example.com/notes"},
      {"保存到 output.txt", "保存到 output.txt"},
      {"print(i * 2)", "print(i * 2)"},
      {"更新于 10:45", "更新于 10:45"},
      {"SELECT name，age FROM users", "SELECT name, age FROM users"},
      {"Do you want to close without saving?", "Do you want to close without saving?"},
  };
  for (const auto& c : cases) EXPECT_EQ(tidy_line(c.in), c.out) << c.in;
}

// Bytes that are not UTF-8 become U+FFFD, one for each invalid part, and stand for nothing else:
// not a line break, a NUL, a blank or a mark that the tidying would act on.
TEST(TidyLine, InvalidBytesBecomeReplacementCharacters) {
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"a byte that starts nothing", "a\xff 中 文", "a\uFFFD 中文"},
      {"above U+10FFFF, would be a line break",
       "a\xF4\x90\x80\x8A"
       "b",
       "a\uFFFD\uFFFD\uFFFD\uFFFDb"},
      {"above U+10FFFF, would be a NUL", "a\xF4\x90\x80\x80", "a\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF, would be a blank", "中\xF4\x90\x80\xA0文", "中\uFFFD\uFFFD\uFFFD\uFFFD文"},
      {"overlong blank", "中\xC0\xA0文", "中\uFFFD\uFFFD文"},
      {"overlong full stop", "中\xC0\xAE", "中\uFFFD\uFFFD"},
      {"surrogate", "a\xED\xA0\x80", "a\uFFFD\uFFFD\uFFFD"},
      {"cut short", "文\xE4\xB8", "文\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(tidy_line(c.in), c.out) << c.name;
}

TEST(HasChineseCharacter, IdeographsOnly) {
  EXPECT_TRUE(has_chinese_character("KP 账户"));
  EXPECT_TRUE(has_chinese_character("下"));
  EXPECT_FALSE(has_chinese_character("】，。"));
  EXPECT_FALSE(has_chinese_character("Settings"));
  EXPECT_FALSE(has_chinese_character(""));
}

}  // namespace
}  // namespace orc
