// Recognition of browser-rendered screens: character error rate per kind of page and of text,
// the spaced error of English and code, warm time per crop, start-up and load, peak memory and
// whether a second run gives the same text, for every engine kesto-ocr offers and for the plain
// `tesseract` command line. The engines are timed through kesto-ocr reading all crops in one
// call: a crop's time is the gap between its output and the one before.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "child_run.h"
#include "screen_corpus.h"
#include "text_crops.h"

namespace {

using bench::ScreenCrop;

// One pass of a method over the crops, in the order it was given them; results by crop index.
struct Reading {
  std::vector<QString> texts;
  std::vector<double> ms;  // warm milliseconds per crop; the command line's whole process
  double load_ms = 0;      // start-up and load before the first crop
  long peak_rss_kb = 0;
  QString problem;
};

using ReadAll = std::function<Reading(const std::vector<ScreenCrop>&, const std::vector<size_t>&)>;

struct Method {
  QString name;
  ReadAll read;
  bool command_line = false;
};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int length(const QString& text, bool keep_spaces) {
  int n = 0;
  bool blank = false;
  for (uint c : text.toUcs4()) {
    if (QChar::isSpace(c)) {
      blank = keep_spaces && n > 0;
      continue;
    }
    n += blank ? 2 : 1;
    blank = false;
  }
  return n;
}

// Edits for a text whose order cannot be scored: the characters missing from `got` or extra in
// it, whichever are more, white space left out.
double unordered_edits(const QString& truth, const QString& got) {
  std::map<uint, int> count;
  for (uint c : truth.toUcs4()) count[c] += QChar::isSpace(c) ? 0 : 1;
  for (uint c : got.toUcs4()) count[c] -= QChar::isSpace(c) ? 0 : 1;
  double missing = 0, extra = 0;
  for (const auto& [c, n] : count) (n > 0 ? missing : extra) += std::abs(n);
  return std::max(missing, extra);
}

// All crops in one kesto-ocr call, which prints "==> FILE <==" and the text as each is read.
// A crop it finds no text in, or cannot read, prints a message for a person where the text goes;
// the line on standard error ("FILE: why") tells the benchmark that the crop gave no text.
ReadAll kesto_ocr(const std::string& program, const std::string& config, const std::string& layout,
                  const std::vector<std::string>& options) {
  return [=](const std::vector<ScreenCrop>& crops, const std::vector<size_t>& order) {
    std::vector<std::string> argv = {program, "--config", config};
    if (!layout.empty()) argv.push_back(layout);
    argv.insert(argv.end(), options.begin(), options.end());
    for (size_t i : order) argv.push_back(crops[i].file.toStdString());
    const std::string errors = config + ".err";
    const bench::ChildRun run = bench::run_child(argv, errors);
    QFile complaints(QString::fromStdString(errors));
    complaints.open(QIODevice::ReadOnly);
    const std::string failed = complaints.readAll().toStdString();
    Reading r;
    r.texts.resize(crops.size());
    r.ms.resize(crops.size(), -1);
    r.peak_rss_kb = run.peak_rss_kb;
    if (!run.started) {
      r.problem = QString::fromStdString("cannot start " + program);
      return r;
    }
    std::vector<size_t> starts, ends;
    size_t at = 0;
    for (size_t i : order) {
      const std::string header = "==> " + crops[i].file.toStdString() + " <==\n";
      const size_t found = run.out.find(header, at);
      if (found == std::string::npos) {
        r.problem = QStringLiteral("kesto-ocr stopped before %1 (exit %2)")
                        .arg(crops[i].file)
                        .arg(run.exit_code);
        return r;
      }
      starts.push_back(found);
      at = found + header.size();
      ends.push_back(at);
    }
    std::vector<double> arrived;
    for (size_t k = 0; k < order.size(); ++k) {
      const size_t stop = k + 1 < order.size() ? starts[k + 1] : run.out.size();
      const std::string file = crops[order[k]].file.toStdString();
      const bool none = failed.find(file + ": ") != std::string::npos;
      r.texts[order[k]] =
          none ? QString()
               : QString::fromStdString(run.out.substr(ends[k], stop - ends[k])).trimmed();
      arrived.push_back(run.arrived(ends[k]));
      if (k > 0) r.ms[order[k]] = arrived[k] - arrived[k - 1];
    }
    std::vector<double> warm;
    for (double ms : r.ms) {
      if (ms >= 0) warm.push_back(ms);
    }
    r.load_ms = arrived.empty() ? 0 : arrived[0] - median(warm);
    return r;
  };
}

// One `tesseract FILE stdout -l L` process per crop; its load is timed on a blank image.
ReadAll tesseract_command(const QString& languages, const QString& blank) {
  return [=](const std::vector<ScreenCrop>& crops, const std::vector<size_t>& order) {
    Reading r;
    r.texts.resize(crops.size());
    r.ms.resize(crops.size(), -1);
    const auto once = [&](const QString& file) {
      bench::ChildRun run = bench::run_child(
          {"tesseract", file.toStdString(), "stdout", "-l", languages.toStdString()});
      r.peak_rss_kb = std::max(r.peak_rss_kb, run.peak_rss_kb);
      return run;
    };
    std::vector<double> loads;
    for (int i = 0; i < 3; ++i) loads.push_back(once(blank).ms);
    r.load_ms = median(loads);
    for (size_t i : order) {
      const bench::ChildRun run = once(crops[i].file);
      if (!run.started) {
        r.problem = "cannot start tesseract";
        return r;
      }
      r.texts[i] = QString::fromStdString(run.out).trimmed();
      r.ms[i] = run.ms;
    }
    return r;
  };
}

struct Score {
  double edits = 0, length = 0;
  void add(double e, double l) {
    edits += e;
    length += l;
  }
  double percent() const { return length > 0 ? 100 * edits / length : 0; }
};

struct Result {
  QString name;
  bool command_line = false;
  Score all, spaced;
  Score folded;  // full-width marks and their ASCII forms the same (NFKC on both sides)
  std::map<QString, Score> by_script, by_page;
  std::vector<double> warm_ms;
  // Large captures by kind (several blocks in one capture), apart so that the blocks' figures
  // stay comparable.
  std::map<QString, Score> large;
  std::map<QString, std::map<QString, Score>> large_by_page;
  std::map<QString, std::vector<double>> large_ms;
  // The side kind scored in order, as a user reads it: the left window's text, then the right's.
  Score side_in_order;
  double load_ms = 0;
  long peak_rss_kb = 0;
  int differing = -1;  // crops read differently on the second run; -1: not run twice
};

QString option(const QStringList& args, const QString& name, const QString& fallback) {
  const int at = args.indexOf(name);
  return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

const QStringList kScripts = {"Chinese", "English", "mixed", "code"};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString here = QCoreApplication::applicationDirPath();
  const QString folder = option(args, "--corpus", here + "/ocr-screens");
  const QString program = option(args, "--kesto-ocr", here + "/kesto-ocr");
  const QString languages = option(args, "--languages", "chi_sim+eng");
  const QString only = option(args, "--only", "");
  const bool twice = !args.contains("--once");
  const bool verbose = args.contains("--verbose");
  // Each recognised line on its own, as the command line prints them, so that the spaced error
  // is the engine's; --paragraphs measures the shipped layout, which joins a paragraph's lines
  // with nothing in between.
  const std::string layout = args.contains("--paragraphs") ? "" : "--lines";

  std::vector<ScreenCrop> crops = bench::load_screens(folder);
  const QString render_page = option(args, "--render-page", "");
  if (crops.empty() || args.contains("--render") || !render_page.isEmpty()) {
    std::printf("rendering %s with chromium into %s ...\n",
                render_page.isEmpty() ? "the pages" : qPrintable(render_page), qPrintable(folder));
    std::fflush(stdout);
    QString problem;
    if (!bench::render_screens(KESTO_OCR_PAGES, folder, &problem, render_page,
                               args.contains("--held-out-faces"))) {
      std::fprintf(stderr, "%s\n", qPrintable(problem));
      return 1;
    }
    crops = bench::load_screens(folder);
  }
  if (const QString kind = option(args, "--kind", ""); !kind.isEmpty()) {
    std::vector<ScreenCrop> some;
    for (const ScreenCrop& crop : crops) {
      if (crop.kind == kind) some.push_back(crop);
    }
    crops = some;
  }
  if (const int every = option(args, "--every", "1").toInt(); every > 1) {
    std::vector<ScreenCrop> some;
    for (size_t i = 0; i < crops.size(); i += every) some.push_back(crops[i]);
    crops = some;
  }

  QTemporaryDir scratch;
  const QString config = scratch.filePath("config.ini");
  QFile(config).open(QIODevice::WriteOnly);
  const QString blank = scratch.filePath("blank.png");
  QImage white(200, 40, QImage::Format_RGB32);
  white.fill(Qt::white);
  white.save(blank);

  // Once kesto-ocr has a Tesseract engine of its own name, `local` is PP-OCR.
  const bench::ChildRun help = bench::run_child({program.toStdString(), "--help"});
  const bool has_tesseract_engine = help.out.find("tesseract") != std::string::npos;
  const std::string p = program.toStdString(), c = config.toStdString();
  std::vector<Method> methods;
  if (has_tesseract_engine) {
    methods.push_back({"PP-OCR 普通识别", kesto_ocr(p, c, layout, {"--engine", "local"})});
    methods.push_back(
        {"PP-OCR 精度识别", kesto_ocr(p, c, layout, {"--engine", "local", "--accurate"})});
    methods.push_back(
        {"Tesseract engine 普通识别", kesto_ocr(p, c, layout, {"--engine", "tesseract"})});
    methods.push_back({"Tesseract engine 精度识别",
                       kesto_ocr(p, c, layout, {"--engine", "tesseract", "--accurate"})});
  } else {
    methods.push_back(
        {"local (Tesseract) engine 普通识别", kesto_ocr(p, c, layout, {"--engine", "local"})});
    methods.push_back({"local (Tesseract) engine 精度识别",
                       kesto_ocr(p, c, layout, {"--engine", "local", "--accurate"})});
  }
  if (!args.contains("--no-cli")) {
    methods.push_back({"tesseract command line", tesseract_command(languages, blank), true});
  }

  std::vector<size_t> forward(crops.size()), backward;
  for (size_t i = 0; i < crops.size(); ++i) forward[i] = i;
  backward.assign(forward.rbegin(), forward.rend());

  std::vector<Result> results;
  for (const Method& m : methods) {
    if (!only.isEmpty() && !m.name.contains(only)) continue;
    std::printf("reading with %s ...\n", qPrintable(m.name));
    std::fflush(stdout);
    const Reading first = m.read(crops, forward);
    if (!first.problem.isEmpty()) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(m.name), qPrintable(first.problem));
      continue;
    }
    Result r;
    r.name = m.name;
    r.command_line = m.command_line;
    r.load_ms = first.load_ms;
    r.peak_rss_kb = first.peak_rss_kb;
    const auto timed = [&](size_t i, double ms) {
      if (ms >= 0) (crops[i].kind == "block" ? r.warm_ms : r.large_ms[crops[i].kind]).push_back(ms);
    };
    for (size_t i = 0; i < crops.size(); ++i) timed(i, first.ms[i]);
    // The second run takes the crops in the opposite order: an engine whose reading depends on
    // what it read before shows it.
    if (twice) {
      const Reading second = m.read(crops, backward);
      if (second.problem.isEmpty()) {
        r.differing = 0;
        for (size_t i = 0; i < crops.size(); ++i) {
          r.differing += first.texts[i] != second.texts[i] ? 1 : 0;
          timed(i, second.ms[i]);
        }
        r.peak_rss_kb = std::max(r.peak_rss_kb, second.peak_rss_kb);
      }
    }
    for (size_t i = 0; i < crops.size(); ++i) {
      const ScreenCrop& crop = crops[i];
      const QString& got = first.texts[i];
      const double l = length(crop.truth, false);
      const double e = crop.kind == "side" ? unordered_edits(crop.truth, got)
                                           : text_crops::cer(crop.truth, got) * l;
      if (crop.kind == "side") r.side_in_order.add(text_crops::cer(crop.truth, got) * l, l);
      if (crop.kind != "block") {
        r.large[crop.kind].add(e, l);
        r.large_by_page[crop.kind][crop.page].add(e, l);
        if (verbose && e > 0) {
          std::printf("  %s (%s %s, %s) %.0f edits of %.0f\n",
                      qPrintable(QFileInfo(crop.file).fileName()), qPrintable(crop.page),
                      qPrintable(crop.kind), qPrintable(crop.style), e, l);
        }
        continue;
      }
      r.all.add(e, l);
      r.by_script[crop.script].add(e, l);
      r.by_page[crop.page].add(e, l);
      const QString truth_kc = crop.truth.normalized(QString::NormalizationForm_KC);
      const double lkc = length(truth_kc, false);
      r.folded.add(text_crops::cer(truth_kc, got.normalized(QString::NormalizationForm_KC)) * lkc,
                   lkc);
      double spaced = 0;
      if (crop.script == "English" || crop.script == "code") {
        const double sl = length(crop.truth, true);
        spaced = text_crops::spaced_error(crop.truth, got) * sl;
        r.spaced.add(spaced, sl);
      }
      if (verbose && (e > 0 || spaced > 0)) {
        std::printf("  %s (%s, %s) %.0f edits%s\n    truth: %s\n    got:   %s\n",
                    qPrintable(QFileInfo(crop.file).fileName()), qPrintable(crop.page),
                    qPrintable(crop.style), e,
                    spaced > 0 ? qPrintable(QStringLiteral(", %1 spaced").arg(spaced)) : "",
                    qPrintable(QString(crop.truth).replace('\n', " | ")),
                    qPrintable(QString(got).replace('\n', " | ")));
      }
    }
    results.push_back(r);
  }

  std::map<QString, int> pages;
  std::map<QString, std::map<QString, int>> large_pages;
  size_t blocks = 0;
  for (const ScreenCrop& crop : crops) {
    if (crop.kind != "block") {
      ++large_pages[crop.kind][crop.page];
    } else {
      ++pages[crop.page];
      ++blocks;
    }
  }
  std::printf("\n%zu crops of browser-rendered pages (", blocks);
  for (auto it = pages.begin(); it != pages.end(); ++it) {
    std::printf("%s%s %d", it == pages.begin() ? "" : ", ", qPrintable(it->first), it->second);
  }
  std::printf("); 11-16 px, light and dark\n");
  std::printf(
      "CER: edit distance over truth length, white space ignored; spaced: English and "
      "code with each run of white space one space\n\n");
  // Names last: they hold Chinese, whose width printf cannot pad.
  std::printf("%7s %7s %7s %7s %7s %7s %8s %7s %7s %6s  %s\n", "CER", "Chinese", "English", "mixed",
              "code", "spaced", "ms/crop", "load s", "RSS MB", "repeat", "method");
  for (const Result& r : results) {
    std::printf("%6.2f%%", r.all.percent());
    for (const QString& s : kScripts) {
      const auto it = r.by_script.find(s);
      std::printf(" %6.2f%%", it == r.by_script.end() ? 0.0 : it->second.percent());
    }
    std::printf(" %6.2f%% %6.2f%% %8.1f %7.2f %7.0f %6s  %s%s\n", r.spaced.percent(),
                r.folded.percent(), median(r.warm_ms), r.load_ms / 1000, r.peak_rss_kb / 1024.0,
                r.differing < 0    ? "-"
                : r.differing == 0 ? "same"
                                   : qPrintable(QString::number(r.differing) + " dif"),
                qPrintable(r.name), r.command_line ? " (ms: whole process)" : "");
  }
  std::printf("\n");
  for (const auto& [page, n] : pages) std::printf("%8s", qPrintable(page));
  std::printf("  method (CER per page)\n");
  for (const Result& r : results) {
    for (const auto& [page, n] : pages) std::printf(" %6.2f%%", r.by_page.at(page).percent());
    std::printf("  %s\n", qPrintable(r.name));
  }

  const std::map<QString, const char*> large_kinds = {
      {"region", "runs of blocks one below the other, each run one capture"},
      {"screen", "a whole 1000x1400 window in one capture"},
      {"fullscreen", "the same window's text on a whole 2560x1440 screen"},
      {"side",
       "two windows side by side on a 2560x1440 screen; characters missing or extra, no order"}};
  for (const auto& [kind, kind_pages] : large_pages) {
    int n = 0;
    for (const auto& [page, count] : kind_pages) n += count;
    const auto what = large_kinds.find(kind);
    std::printf("\n%d large captures of kind %s (%s):\n", n, qPrintable(kind),
                what == large_kinds.end() ? "" : what->second);
    std::printf("%7s %8s", "CER", "ms/crop");
    for (const auto& [page, count] : kind_pages) std::printf(" %7s", qPrintable(page));
    std::printf("  method (CER per page)\n");
    for (const Result& r : results) {
      const auto ms = r.large_ms.find(kind);
      std::printf("%6.2f%% %8.1f", r.large.at(kind).percent(),
                  ms == r.large_ms.end() ? 0.0 : median(ms->second));
      for (const auto& [page, count] : kind_pages) {
        std::printf(" %6.2f%%", r.large_by_page.at(kind).at(page).percent());
      }
      std::printf("  %s\n", qPrintable(r.name));
    }
    if (kind != "side") continue;
    std::printf("in order, the left window's text before the right's:\n");
    for (const Result& r : results) {
      std::printf("%6.2f%%  %s\n", r.side_in_order.percent(), qPrintable(r.name));
    }
  }

  const Result* cli = nullptr;
  for (const Result& r : results) {
    if (r.command_line) cli = &r;
  }
  std::printf(
      "\ngoals: CER <= 1.0%% overall and in every kind, spaced <= 2%%, warm time <= 0.5x "
      "the command line's, the same text on a second run\n");
  for (const Result& r : results) {
    if (r.command_line) continue;
    double worst = r.all.percent();
    QString worst_kind = "overall";
    for (const auto* kinds : {&r.by_script, &r.by_page}) {
      for (const auto& [kind, score] : *kinds) {
        if (score.percent() > worst) {
          worst = score.percent();
          worst_kind = kind;
        }
      }
    }
    std::printf("  worst CER %.2f%% (%s) %s; spaced %.2f%% %s", worst, qPrintable(worst_kind),
                worst <= 1.0 ? "met" : "MISSED", r.spaced.percent(),
                r.spaced.percent() <= 2.0 ? "met" : "MISSED");
    if (cli) {
      const double whole = median(r.warm_ms) / median(cli->warm_ms);
      const double warm = median(r.warm_ms) / std::max(1.0, median(cli->warm_ms) - cli->load_ms);
      std::printf("; time %.2fx the command line's process, %.2fx less its load %s", whole, warm,
                  whole <= 0.5 ? "met" : "MISSED");
    }
    std::printf("; repeat %s  %s\n",
                r.differing < 0    ? "not run"
                : r.differing == 0 ? "met"
                                   : "MISSED",
                qPrintable(r.name));
  }
  return 0;
}
