// Hostile images through `kesto-ocr --engine local FILE`, one process each: the exit status, the
// wall time, the peak resident memory, that peak above the same program reading a small blank
// image (the language data loaded: "idle") and the message. Then the engine alone in the desktop
// program's order, the language data loaded first: the recognition's seconds and the peak above
// that idle.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "hostile_images.h"
#include "tesseract/local_engine.h"
#include "text_crops.h"

namespace {

using hostile_images::Encoding;

struct Case {
  const char* name;
  std::function<std::string()> bytes;  // empty function: `file` is read as it is
  std::vector<std::string> options = {};
  std::string file = {};
};

struct Run {
  int status = -1;
  double seconds = 0;
  double peak_mb = 0;
  std::string message;
};

// Starts kesto-ocr for each request and reports what it cost. A child's peak memory counts
// the pages it shared with its parent before it started the program, so the children come from
// this small process, forked before the images are made, and not from the benchmark itself.
class Runner {
 public:
  Runner() {
    int requests[2], replies[2];
    if (pipe(requests) != 0 || pipe(replies) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(requests[1]);
      close(replies[0]);
      serve(fdopen(requests[0], "r"), fdopen(replies[1], "w"));
      _exit(0);
    }
    close(requests[0]);
    close(replies[1]);
    to_ = fdopen(requests[1], "w");
    from_ = fdopen(replies[0], "r");
  }

  ~Runner() {
    std::fclose(to_);
    std::fclose(from_);
    waitpid(pid_, nullptr, 0);
  }

  // Runs kesto-ocr with `args`, standard output to `out` and standard error to `out`.err, for at
  // most `seconds` and `megabytes` of address space (0: no limit).
  Run run(const std::vector<std::string>& args, const std::string& out, int seconds,
          long megabytes) {
    std::fprintf(to_, "%d\t%ld\t%s", seconds, megabytes, out.c_str());
    for (const std::string& arg : args) std::fprintf(to_, "\t%s", arg.c_str());
    std::fprintf(to_, "\n");
    std::fflush(to_);
    Run r;
    long kilobytes = 0;
    if (std::fscanf(from_, "%d %lf %ld", &r.status, &r.seconds, &kilobytes) != 3) std::abort();
    r.peak_mb = kilobytes / 1024.0;
    // The message shown, else the reason on standard error, else how the run ended.
    for (const std::string& file : {out, out + ".err"}) {
      QFile output(QString::fromStdString(file));
      if (r.message.empty() && output.open(QIODevice::ReadOnly)) {
        r.message = output.readLine().trimmed().toStdString();
      }
    }
    if (r.status < 0) r.message = "(ended by a signal: the time or memory limit of the run)";
    return r;
  }

 private:
  static void serve(std::FILE* in, std::FILE* out) {
    char line[4096];
    while (std::fgets(line, sizeof line, in) != nullptr) {
      std::vector<std::string> fields;
      std::string field;
      for (const char* c = line; *c != '\0' && *c != '\n'; ++c) {
        if (*c == '\t') {
          fields.push_back(field);
          field.clear();
        } else {
          field += *c;
        }
      }
      fields.push_back(field);
      const int seconds = std::stoi(fields[0]);
      const long megabytes = std::stol(fields[1]);
      const std::string out_file = fields[2];
      std::vector<char*> argv;
      for (std::size_t i = 3; i < fields.size(); ++i) argv.push_back(fields[i].data());
      argv.push_back(nullptr);
      const auto start = std::chrono::steady_clock::now();
      const pid_t child = fork();
      if (child == 0) {
        if (!freopen(out_file.c_str(), "w", stdout) ||
            !freopen((out_file + ".err").c_str(), "w", stderr)) {
          _exit(127);
        }
        if (seconds > 0) alarm(static_cast<unsigned>(seconds));
        if (megabytes > 0) {
          const rlimit space{rlim_t(megabytes) << 20, rlim_t(megabytes) << 20};
          setrlimit(RLIMIT_AS, &space);
        }
        execv(argv[0], argv.data());
        _exit(127);
      }
      int status = 0;
      rusage usage{};
      wait4(child, &status, 0, &usage);
      std::fprintf(out, "%d %f %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                   std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                   usage.ru_maxrss);
      std::fflush(out);
    }
  }

  pid_t pid_ = -1;
  std::FILE* to_ = nullptr;
  std::FILE* from_ = nullptr;
};

std::string page_of_text(int width, int height, int pixel_size) {
  const QString line = QStringLiteral(
      "The quick brown fox jumps over the lazy dog 0123456789 网络连接已断开，请检查设置后重试。");
  QStringList lines;
  const int count = height / (pixel_size * 3 / 2);
  for (int i = 0; i < count; ++i) lines << line + " " + line + " " + line;
  const QImage page = text_crops::render(lines, {"DejaVu Sans", pixel_size, false});
  return text_crops::png(page.copy(0, 0, width, height)).toStdString();
}

std::string text_crop() {
  return text_crops::png(
             text_crops::render({QStringLiteral("本周工作安排如下："), "Network and Internet"},
                                {"DejaVu Sans", 14, false}))
      .toStdString();
}

// The desktop program's order: the language data is loaded before the capture arrives, so the
// image is read on top of it. Prints the seconds of the recognition and its first line.
int engine_run(const char* file, bool accurate) {
  orc::LocalEngine engine;
  orc::Job warm;
  warm.png = hostile_images::blank_png(200, 50);
  engine.recognise(warm);
  std::ifstream in(file, std::ios::binary);
  orc::Job job;
  job.png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  job.quality = accurate ? orc::Quality::kAccurate : orc::Quality::kStandard;
  const auto start = std::chrono::steady_clock::now();
  const orc::Recognition r = engine.recognise(job);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.2f\t%s\n", seconds, r.text.substr(0, r.text.find('\n')).c_str());
  return 0;
}

std::string white(int width, int height, Encoding encoding) {
  return hostile_images::encode(hostile_images::blank_png(width, height), encoding);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--engine-run") {
    return engine_run(argv[2], argc >= 4 && std::string(argv[3]) == "--accurate");
  }
  Runner runner;
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // --kesto-ocr PATH: another build of the program (an earlier one, to compare);
  // --timeout SECONDS, --memory MB: end each run there (for a build that has no bounds of its
  // own); any other argument: the numbers of the cases to run, beside the idle one.
  QStringList args = app.arguments().mid(1);
  const auto take = [&args](const QString& option, const QString& fallback) {
    const int at = args.indexOf(option);
    if (at < 0 || at + 1 >= args.size()) return fallback;
    const QString value = args[at + 1];
    args.erase(args.begin() + at, args.begin() + at + 2);
    return value;
  };
  const std::string program = take("--kesto-ocr", KESTO_OCR).toStdString();
  const int timeout = take("--timeout", "0").toInt();
  const long memory = take("--memory", "0").toLong();
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const std::string config = folder + "/config.ini";
  {
    QFile settings(QString::fromStdString(config));
    settings.open(QIODevice::WriteOnly);
    settings.write("[service]\nengine = local\n");
  }
  using namespace hostile_images;
  const std::vector<Case> cases = {
      {"idle: a blank 200x50 PNG", [] { return blank_png(200, 50); }},
      {"a text crop", text_crop},
      {"PNG claiming 40000x40000", [] { return png_claiming(40000, 40000); }},
      {"PNG of 20000x20000, one colour (bomb)", [] { return zero_png(20000, 20000); }},
      {"PNG of 7000x7000, one colour", [] { return zero_png(7000, 7000); }},
      {"PNG of 14000x14000 --accurate", [] { return zero_png(14000, 14000); }, {"--accurate"}},
      {"PNG of 7000x7000 white, --accurate", [] { return blank_png(7000, 7000); }, {"--accurate"}},
      {"RGBA noise PNG 1000x1000",
       [] { return encode(noise_png(1000, 1000), Encoding::kPngAlpha); }},
      {"grey noise PNG 3000x3000", [] { return noise_png(3000, 3000); }},
      {"grey noise PNG 1000x1000", [] { return noise_png(1000, 1000); }},
      {"grey noise PNG 400x300", [] { return noise_png(400, 300); }},
      {"page of 13 px text 3000x3000", [] { return page_of_text(3000, 3000, 13); }},
      {"page of 13 px text 1920x1080", [] { return page_of_text(1920, 1080, 13); }},
      {"GIF of twenty 4000x4000 frames", [] { return gif_frames(20, 4000, 4000); }},
      {"JPEG claiming 40000x40000", [] { return jpeg_claiming(40000, 40000); }},
      {"progressive JPEG 7000x7000 white",
       [] { return white(7000, 7000, Encoding::kJpegProgressive); }},
      {"progressive JPEG 3500x3500 white",
       [] { return white(3500, 3500, Encoding::kJpegProgressive); }},
      {"CMYK JPEG 7000x7000 white", [] { return white(7000, 7000, Encoding::kJpegCmyk); }},
      {"TIFF 5000x5000 white", [] { return white(5000, 5000, Encoding::kTiff); }},
      {"TIFF 4000x4000 white", [] { return white(4000, 4000, Encoding::kTiff); }},
      {"WebP 4800x4800 white", [] { return white(4800, 4800, Encoding::kWebp); }},
      {"PNG interlaced 7000x7000 white",
       [] { return white(7000, 7000, Encoding::kPngInterlaced); }},
      {"PNG 16-bit 7000x7000 white", [] { return white(7000, 7000, Encoding::kPngGrey16); }},
      {"PNG RGBA 7000x7000 white", [] { return white(7000, 7000, Encoding::kPngAlpha); }},
      {"JPEG 2000 2000x2000 white", [] { return white(2000, 2000, Encoding::kJpeg2000); }},
      {"truncated PNG", [] { return cut(encode(text_crop(), Encoding::kPng), 200); }},
      {"truncated JPEG", [] { return cut(encode(text_crop(), Encoding::kJpeg), 600); }},
      {"/dev/zero", nullptr, {}, "/dev/zero"},
  };
  std::printf("%3s %-38s %9s | %6s %7s %8s %7s | %7s %7s | %s\n", "#", "input", "bytes", "status",
              "seconds", "peak MB", "+idle", "seconds", "+idle", "first line of the message");
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
  double idle = 0, engine_idle = 0;
  int index = 0;
  for (const Case& c : cases) {
    if (!args.isEmpty() && !args.contains(QString::number(index)) && index > 0) {
      ++index;
      continue;
    }
    std::string file = c.file;
    std::size_t size = 0;
    if (c.bytes) {
      const std::string bytes = c.bytes();
      size = bytes.size();
      file = folder + "/case" + std::to_string(index);
      QFile out(QString::fromStdString(file));
      out.open(QIODevice::WriteOnly);
      out.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    const std::string out = folder + "/out" + std::to_string(index);
    std::vector<std::string> command = {program, "--config", config, "--engine", "local"};
    command.insert(command.end(), c.options.begin(), c.options.end());
    command.push_back(file);
    const Run r = runner.run(command, out, timeout, memory);
    // Above idle; "-" when below it: refused before the language data was loaded.
    const auto above = [](double peak, double idle) {
      return peak < idle ? std::string("-") : std::to_string(static_cast<int>(peak - idle + 0.5));
    };
    if (index == 0) idle = r.peak_mb;
    std::string engine_seconds = "-", engine_above = "-";
    if (c.bytes && program == KESTO_OCR) {
      std::vector<std::string> run_engine = {self, "--engine-run", file};
      run_engine.insert(run_engine.end(), c.options.begin(), c.options.end());
      const Run e = runner.run(run_engine, out + ".engine", timeout, memory);
      if (index == 0) engine_idle = e.peak_mb;
      engine_seconds = e.message.substr(0, e.message.find('\t'));
      // Here the language data is always loaded first: below idle is the noise of the figure.
      engine_above = above(std::max(e.peak_mb, engine_idle), engine_idle);
    }
    std::printf("%3d %-38s %9zu | %6d %7.2f %8.1f %7s | %7s %7s | %s\n", index, c.name, size,
                r.status, r.seconds, r.peak_mb, above(r.peak_mb, idle).c_str(),
                engine_seconds.c_str(), engine_above.c_str(), r.message.substr(0, 120).c_str());
    std::fflush(stdout);
    ++index;
  }
  return 0;
}
