// Local recognition on screen-text crops: character error rate and time per crop of the local
// engine (both qualities), of the same model without the screen-text preparation, and of the
// plain `tesseract` command line with its default settings, on the same rendered crops.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corpus.h"
#include "tesseract/local_engine.h"

namespace {

// One way of reading a crop together with its running totals. Each call of run adds one entry to
// ms and adds its edits and truth length both to the overall sums and to the pair of the crop's
// kind, so rates are worked out only when printing.
struct Method {
  const char* name;
  std::function<QString(const bench::Crop&, const QByteArray& png, const QString& file)> run;
  std::vector<double> ms = {};
  std::map<bench::Kind, std::pair<double, double>> errors = {};  // kind -> (edits, truth length)
  double edits = 0;
  double length = 0;
};

// Takes a copy because it sorts, so the caller's times keep their crop order. An even count gives
// the mean of the middle two: 1, 2, 3, 10 gives 2.5. No values give 0.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Counts code points rather than UTF-16 units, so a character outside the basic plane counts once,
// and leaves white space out: "ab c" gives 3.
int truth_length(const QString& truth) {
  int n = 0;
  for (uint c : truth.toUcs4()) n += QChar::isSpace(c) ? 0 : 1;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the application object, which picks its platform plugin while it is
  // constructed.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  const bool with_cli = !args.contains("--no-cli");
  const bool verbose = args.contains("--verbose");
  // --languages L: another language set for all methods (default chi_sim+eng).
  QString languages = QString::fromLatin1(orc::kDefaultLanguages);
  if (const int at = args.indexOf("--languages"); at >= 0 && at + 1 < args.size()) {
    languages = args[at + 1];
  }

  std::vector<bench::Crop> crops = bench::corpus();
  // --every N: every Nth crop only, for a quick look.
  if (const int at = args.indexOf("--every"); at >= 0 && at + 1 < args.size()) {
    // At least 1: zero or text that is no number would otherwise leave the loop below stuck on its
    // first index. With 10 crops, 4 keeps indexes 0, 4 and 8.
    const int every = std::max(1, args[at + 1].toInt());
    std::vector<bench::Crop> some;
    for (size_t i = 0; i < crops.size(); i += every) some.push_back(crops[i]);
    crops = some;
  }
  QTemporaryDir folder;

  orc::LocalEngine engine(languages.toStdString());
  const auto local = [&](orc::Quality quality) {
    // The engine is shared by reference, but the quality is copied, since the outer lambda's
    // parameter is gone by the time this one runs.
    return [&engine, quality](const bench::Crop&, const QByteArray& png, const QString&) {
      orc::Job job;
      job.png = png.toStdString();
      job.quality = quality;
      const orc::Recognition r = engine.recognise(job);
      // A failed recognition is scored as empty text, so the crop stays in the totals.
      return r.ok() ? QString::fromStdString(r.text) : QString();
    };
  };
  // The same model, handed the capture as it is, with the recogniser's default page layout:
  // what the screen-text preparation adds.
  tesseract::TessBaseAPI raw;
  raw.Init(nullptr, languages.toLatin1().constData(), tesseract::OEM_LSTM_ONLY);
  const auto unprepared = [&raw](const bench::Crop&, const QByteArray& png, const QString&) {
    Pix* pix = pixReadMem(reinterpret_cast<const l_uint8*>(png.constData()), png.size());
    raw.SetImage(pix);
    // Has to follow SetImage, as the resolution belongs to the image that is set.
    raw.SetSourceResolution(70);
    // GetUTF8Text hands over an array made with new[], hence the array form of unique_ptr.
    std::unique_ptr<char[]> text(raw.GetUTF8Text());
    raw.Clear();
    pixDestroy(&pix);
    return QString::fromUtf8(text ? text.get() : "");
  };
  const QString tesseract_cli = QStandardPaths::findExecutable("tesseract");
  const auto cli = [&](const bench::Crop&, const QByteArray&, const QString& file) {
    QProcess p;
    p.start(tesseract_cli, {file, "stdout", "-l", languages});
    // Waits at most 60 seconds; after that, whatever the process has printed so far is scored.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
  };

  // The ratios at the end rely on this order: the two local qualities at 0 and 1, the command line
  // at 3.
  std::vector<Method> methods = {{"local engine, 普通识别", local(orc::Quality::kStandard)},
                                 {"local engine, 精度识别", local(orc::Quality::kAccurate)},
                                 {"same model, no preparation", unprepared}};
  if (with_cli && !tesseract_cli.isEmpty()) methods.push_back({"tesseract command line", cli});

  // Warm: the load is not part of a capture once the program has started.
  {
    orc::Job job;
    job.png =
        text_crops::png(text_crops::render({"warm"}, {"DejaVu Sans", 14, false})).toStdString();
    engine.recognise(job);
  }

  for (size_t i = 0; i < crops.size(); ++i) {
    const bench::Crop& crop = crops[i];
    const QByteArray png = text_crops::png(text_crops::render(crop.lines, crop.style));
    const QString file = folder.filePath(QString("crop%1.png").arg(i));
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(png);
    // Closing flushes the file, so the separate tesseract process finds the whole image.
    out.close();
    const QString truth = crop.lines.join("\n");
    for (Method& m : methods) {
      // Only the call itself is timed; rendering, encoding and scoring stay outside. For the
      // command line this includes starting the process and loading its model.
      QElapsedTimer timer;
      timer.start();
      const QString got = m.run(crop, png, file);
      m.ms.push_back(timer.nsecsElapsed() / 1e6);
      const double length = truth_length(truth);
      // Turns the rate back into edits so that long crops weigh more: 2 edits in 10 characters and
      // none in 90 make 2%, not the 10% that averaging the two rates would give.
      const double edits = text_crops::cer(truth, got) * length;
      m.edits += edits;
      m.length += length;
      m.errors[crop.kind].first += edits;
      m.errors[crop.kind].second += length;
      if (verbose && edits > 0) {
        std::printf("[%s] %s\n  truth: %s\n  got:   %s\n", m.name, qPrintable(crop.name()),
                    qPrintable(QString(truth).replace('\n', " | ")),
                    qPrintable(QString(got).trimmed().replace('\n', " | ")));
      }
    }
  }

  std::printf("%zu crops (Chinese, English, mixed, code; 11-16 px; light and dark)\n\n",
              crops.size());
  std::printf("%-30s %8s %8s %8s %8s %8s %10s\n", "method", "CER", "Chinese", "English", "mixed",
              "code", "median ms");
  for (const Method& m : methods) {
    std::printf("%-30s", m.name);
    // The name may hold Chinese: pad by its display width, not its bytes.
    std::printf(" %7.2f%%", 100 * m.edits / m.length);
    for (bench::Kind k :
         {bench::Kind::kChinese, bench::Kind::kEnglish, bench::Kind::kMixed, bench::Kind::kCode}) {
      const auto it = m.errors.find(k);
      // A kind with no crops, as can happen with --every, prints 0.00%.
      std::printf(" %7.2f%%",
                  it == m.errors.end() ? 0.0 : 100 * it->second.first / it->second.second);
    }
    std::printf(" %10.1f\n", median(m.ms));
  }
  // Four methods means the command line was added, so index 3 exists.
  if (methods.size() == 4) {
    const Method& cli_method = methods[3];
    std::printf("\nratios to the command line (goal: at most 0.5)\n");
    for (int i = 0; i < 2; ++i) {
      std::printf("  %-28s CER %.2f, median time %.2f\n", methods[i].name,
                  (methods[i].edits / methods[i].length) / (cli_method.edits / cli_method.length),
                  median(methods[i].ms) / median(cli_method.ms));
    }
  }
  return 0;
}
