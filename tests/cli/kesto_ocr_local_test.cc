// kesto-ocr with the local engines (Tesseract; PP-OCR where its parts are staged), run as a child
// process on rendered crops: no service, no network, no credentials.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <utility>

#include "code_pictures.h"
#include "hostile_images.h"
#include "tesseract/local_engine.h"
#include "text_crops.h"

namespace {

const QStringList kLines = {QStringLiteral("本周工作安排如下："), "Network and Internet"};

struct Outcome {
  int status = -1;
  QString out;
  QString err;
};

class KestoOcrLocal : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    write("crop.png", text_crops::png(text_crops::render(kLines, {"DejaVu Sans", 14, true})));
    QImage blank(200, 50, QImage::Format_RGB32);
    blank.fill(Qt::white);
    write("blank.png", text_crops::png(blank));
    write("not-an-image.png", "hello");
  }

  void write(const QString& name, const QByteArray& bytes) {
    QFile file(dir_.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  Outcome kesto_ocr(const QString& settings, QStringList args, const QString& input = {}) {
    write("config.ini", settings.toUtf8());
    for (QString& arg : args) arg.replace("$DIR", dir_.path());
    QProcess p;
    if (!input.isEmpty()) p.setStandardInputFile(input);
    p.start(KESTO_OCR, QStringList{"--config", dir_.filePath("config.ini")} + args);
    // Generous: the first recognition loads the language data on a loaded machine.
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
  }

  QTemporaryDir dir_;
};

// Whichever way the local engine is chosen, the crop's text comes out; the service's
// credentials are not needed.
TEST_F(KestoOcrLocal, RecognisesWithTheLocalEngine) {
  const struct {
    const char* name;
    QString settings;
    QStringList args;
  } cases[] = {
      {"--engine tesseract over a service file",
       "[service]\nengine = kesto\n",
       {"--engine", "tesseract", "$DIR/crop.png"}},
      {"the file's engine", "[service]\nengine = tesseract\n", {"$DIR/crop.png"}},
      {"accurate", "[service]\nengine = tesseract\n", {"--accurate", "$DIR/crop.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = kesto_ocr(c.settings, c.args);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_LE(text_crops::cer(kLines.join("\n"), r.out), 0.05) << r.out.toStdString();
    EXPECT_EQ(r.err, "");
  }
}

// Each failure: status 1, the window's message on standard output, one line saying which on
// standard error.
TEST_F(KestoOcrLocal, FailuresSayWhich) {
  const struct {
    const char* name;
    QString settings;
    const char* file;
    QString out;
    const char* err;
  } cases[] = {
      {"blank", "[service]\nengine = tesseract\n", "blank.png",
       QStringLiteral("本地识别：所选区域中未找到文字\n"), "found no text"},
      {"not an image", "[service]\nengine = tesseract\n", "not-an-image.png",
       QStringLiteral("本地识别失败：不是图像，或是不支持的格式（可读 PNG、JPEG、TIFF、WebP、GIF、"
                      "BMP、PNM、JPEG 2000）\n"),
       "not an image"},
      {"no language data", "[service]\nengine = tesseract\nlanguages = xx_none\n", "crop.png",
       QString(), "no language data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = kesto_ocr(c.settings, {QString("$DIR/") + c.file});
    EXPECT_EQ(r.status, 1);
    if (!c.out.isEmpty()) {
      EXPECT_EQ(r.out, c.out);
    }
    EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
  }
  const Outcome missing =
      kesto_ocr("[service]\nengine = tesseract\nlanguages = xx_none\n", {"$DIR/crop.png"});
  EXPECT_TRUE(missing.out.contains("xx_none")) << missing.out.toStdString();
  // Only the language that is missing is named, with the package that brings it.
  const Outcome traditional =
      kesto_ocr("[service]\nengine = tesseract\nlanguages = chi_tra+eng\n", {"$DIR/crop.png"});
  for (const QString& both : {traditional.out, traditional.err}) {
    EXPECT_TRUE(both.contains("tesseract-ocr-chi-tra")) << both.toStdString();
    EXPECT_FALSE(both.contains("tesseract-ocr-eng")) << both.toStdString();
    EXPECT_FALSE(both.contains("chi-sim")) << both.toStdString();
  }
  EXPECT_TRUE(traditional.err.contains("no language data for chi_tra ("))
      << traditional.err.toStdString();
}

// A code alone gives its content and nothing else: no "no text found", a success. Codes sit in
// front of every local engine; the Tesseract one is used because every build carries it.
TEST_F(KestoOcrLocal, ReadsCodesUnlessToldNot) {
  const std::string url = "https://example.com/pay?order=2026&amp=1";
  write("qr.png", text_crops::png(code_pictures::written("QRCode", url)));
  const Outcome read = kesto_ocr("[service]\nengine = tesseract\n", {"$DIR/qr.png"});
  EXPECT_EQ(read.status, 0) << read.err.toStdString();
  EXPECT_EQ(read.out.toStdString(), url + "\n");
  const Outcome unread =
      kesto_ocr("[service]\nengine = tesseract\n", {"--no-codes", "$DIR/qr.png"});
  EXPECT_FALSE(unread.out.contains("https")) << unread.out.toStdString();
}

// Hostile input: each gets its one line on standard output (the window's message) and one on
// standard error, and nothing from the decoders, within the engine's bounds. What cannot be
// read as input at all is bad usage (status 2); an image the engine refuses, a failure (1).
TEST_F(KestoOcrLocal, HostileInputGetsOneLineEach) {
  using hostile_images::Encoding;
  const std::string crop =
      text_crops::png(text_crops::render(kLines, {"DejaVu Sans", 14, true})).toStdString();
  const auto bytes = [](const std::string& s) { return QByteArray(s.data(), int(s.size())); };
  write("empty.png", "");
  write("cut.png", bytes(hostile_images::cut(crop, crop.size() / 2)));
  const std::string jpeg = hostile_images::encode(crop, Encoding::kJpeg);
  write("cut.jpg", bytes(hostile_images::cut(jpeg, jpeg.size() / 2)));
  write("huge.png", bytes(hostile_images::png_claiming(40000, 40000)));
  write("bomb.png", bytes(hostile_images::zero_png(18000, 18000)));
  write("noise.png", bytes(hostile_images::noise_png(1000, 1000)));
  // Sparse: the size costs nothing on disk.
  for (const auto& [name, size] :
       {std::pair{"64MiB.png", 64 << 20}, {"over.png", (64 << 20) + 1}}) {
    QFile file(dir_.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
  }
  const QString no_input = "holds more than 64 MiB, more than any image this tool reads";
  const struct {
    const char* name;
    QStringList args;
    int status;
    QString out;
    QString err;
  } cases[] = {
      {"empty file", {"$DIR/empty.png"}, 2, "", "$DIR/empty.png is empty"},
      {"file over 64 MiB", {"$DIR/over.png"}, 2, "", "$DIR/over.png " + no_input},
      {"endless file", {"/dev/zero"}, 2, "", "/dev/zero " + no_input},
      {"endless standard input", {"-"}, 2, "", "standard input " + no_input},
      {"64 MiB of zeros",
       {"$DIR/64MiB.png"},
       1,
       QString::fromUtf8(orc::kNotAnImageMessage),
       "not an image"},
      {"png cut short",
       {"$DIR/cut.png"},
       1,
       QString::fromUtf8(orc::kUnreadableImageMessage),
       "damaged or cut short"},
      {"jpeg cut short",
       {"$DIR/cut.jpg"},
       1,
       QString::fromUtf8(orc::kUnreadableImageMessage),
       "damaged or cut short"},
      {"header claiming 40000x40000",
       {"$DIR/huge.png"},
       1,
       QStringLiteral("本地识别失败：图像过大（40000×40000 像素，最多 5000 万像素）"),
       "more pixels than the local engine reads"},
      {"decompression bomb, accurate",
       {"--accurate", "$DIR/bomb.png"},
       1,
       QStringLiteral("本地识别失败：图像过大（18000×18000 像素，最多 5000 万像素）"),
       "more pixels than the local engine reads"},
      {"noise",
       {"$DIR/noise.png"},
       1,
       QStringLiteral("本地识别失败：所选区域过大或过于密集，无法在 30 秒内识别完"),
       "too large or too dense"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = kesto_ocr("[service]\nengine = tesseract\n", c.args,
                                c.args.contains("-") ? "/dev/zero" : QString());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out.toStdString(), c.out.isEmpty() ? "" : (c.out + "\n").toStdString());
    EXPECT_TRUE(r.err.contains(QString(c.err).replace("$DIR", dir_.path()))) << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
  }
}

// "local" is PP-OCR, from the file or from --engine, over a file that names another engine.
TEST_F(KestoOcrLocal, LocalIsPpocr) {
  if (!QFile::exists(QStringLiteral(KESTO_OCR).section('/', 0, -2) + "/libonnxruntime.so.1")) {
    GTEST_SKIP() << "ONNX Runtime is not staged in this build (run scripts/deps.sh)";
  }
  const QByteArray crop = text_crops::png(text_crops::render(kLines, {"DejaVu Sans", 14, true}));
  const std::string bmp =
      hostile_images::encode(crop.toStdString(), hostile_images::Encoding::kBmp);
  write("crop.bmp", QByteArray(bmp.data(), int(bmp.size())));
  const struct {
    const char* name;
    QString settings;
    QStringList args;
  } cases[] = {
      {"the file's engine", "[service]\nengine = local\n", {"--lines", "$DIR/crop.png"}},
      {"--engine local",
       "[service]\nengine = tesseract\n",
       {"--engine", "local", "--lines", "$DIR/crop.png"}},
      // The program reads every kind of image, though the desktop's module of this engine reads
      // PNG and JPEG alone.
      {"a BMP", "[service]\nengine = local\n", {"--lines", "$DIR/crop.bmp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = kesto_ocr(c.settings, c.args);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, kLines.join("\n") + "\n");
  }
}

TEST_F(KestoOcrLocal, UnknownEngineIsRefused) {
  Outcome r = kesto_ocr("[service]\nengine = cloud\n", {"$DIR/crop.png"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.contains("engine takes only kesto, local or tesseract")) << r.err.toStdString();
  r = kesto_ocr("[service]\nengine = tesseract\n", {"--engine", "paddle", "$DIR/crop.png"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.contains("--engine")) << r.err.toStdString();
}

}  // namespace
