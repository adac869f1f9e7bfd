// One capture of a 1920x1080 region, from the release of the mouse button to the service's
// answer: the overlay's own code (cut from the snapshot, PNG, the Kesto engine with a fresh client,
// Base64, form body, token request and POST) against a local HTTPS server.
//
//   bench_capture whole RUNS [BASE_URL CA_FILE]   the overlay's screenshots() as the program
//                                                 runs it
//   bench_capture parts RUNS [BASE_URL CA_FILE]   each step alone on the same data, the send as
//                                                 bare libcurl
//
// Without BASE_URL it starts the stand-in and scripts it before every run; with one it sends to
// that server as it is (sink.py, which answers without reading the form).
//
// Prints one "name median_ms first_ms" line per measurement, "faults median first" (minor page
// faults), "peak_rss_kb N" (VmHWM) and, for whole, "base_rss_kb N" (resident size before the
// first capture). Run through run.sh.

#include <curl/curl.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include "capture/pixmap_to_png.h"
#include "encoding/codec.h"
#include "orc/recognition.h"
#include "service/kesto_engine.h"
#include "standin.h"
#include "windows/screen_shots_win.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr char kPath[] = "/rest/2.0/ocr/v1/general_basic";
constexpr char kToken[] = "bench-token";
constexpr char kApiKey[] = "bench-api-key";
constexpr char kSecretKey[] = "bench-secret-key";

long status_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  }
  return -1;
}

// What a screen with a document on it looks like: lines of text on white, a picture in a corner.
// PNG's cost depends on the content, so the picture is neither flat nor noise.
QPixmap screen_picture() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  QLinearGradient sky(1300, 80, 1860, 520);
  sky.setColorAt(0, QColor(30, 90, 200));
  sky.setColorAt(1, QColor(250, 180, 60));
  painter.fillRect(1300, 80, 560, 440, sky);
  painter.setPen(Qt::black);
  QFont font = painter.font();
  font.setPixelSize(18);
  painter.setFont(font);
  const QString line =
      QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789 屏幕文字识别 截图 —");
  for (int y = 40, i = 0; y < kHeight - 20; y += 26, ++i) {
    painter.drawText(60, y, y < 540 ? 1200 : 1800, 24, Qt::AlignLeft, line.repeated(1 + i % 3));
  }
  painter.end();
  return QPixmap::fromImage(image);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double time_ms(const std::function<void()>& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

struct Timing {
  double first;   // the first run in the process: fresh memory, every page touched anew
  double median;  // of the runs after it, on a warm heap
  // Minor page faults: memory touched for the first time (or again after the heap gave it back).
  long first_faults;
  double median_faults;
};

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Times `step` once and then `runs` times in a row; its output is dropped each time, so the later
// runs meet a heap as warm as the captures after the first meet in the running program.
template <typename Step>
Timing timing(int runs, const Step& step, const std::function<void()>& before = {}) {
  Timing result{};
  std::vector<double> times;
  std::vector<double> faults;
  for (int i = 0; i <= runs; ++i) {
    if (before) before();
    const long faults_before = minor_faults();
    const double ms = time_ms(step);
    const long touched = minor_faults() - faults_before;
    if (i == 0) {
      result.first = ms;
      result.first_faults = touched;
    } else {
      times.push_back(ms);
      faults.push_back(static_cast<double>(touched));
    }
  }
  result.median = median(times);
  result.median_faults = median(faults);
  return result;
}

// The stand-in, or a server that needs no script.
struct Server {
  std::string base_url;
  std::string ca_file;
  standin::StandIn* standin = nullptr;
};

void configure(const Server& server) {
  if (server.standin == nullptr) return;
  // Each run starts with no records: they hold the whole form, ~10 MB a capture.
  // A fixed token lets the bare libcurl send skip reading the token reply.
  server.standin->reset();
  server.standin->configure(
      {{"api_key", kApiKey},
       {"secret_key", kSecretKey},
       {"token",
        {{"access_token", kToken}, {"expires_in", 2592000}, {"scope", "public lumo_all_scope"}}},
       {"default",
        {{kPath,
          {{"json",
            {{"log_id", 1},
             {"words_result_num", 1},
             {"words_result", {{{"words", "bench"}}}}}}}}}}});
}

int run_whole(const Server& server, int runs, const QPixmap& screen) {
  zorv::ZorvOcr::Config client;
  client.base_url = server.base_url;
  client.ca_file = server.ca_file;
  const auto engine = std::make_shared<orc::KestoEngine>("bench-app", kApiKey, kSecretKey, client);
  bool delivered = false;
  std::printf("base_rss_kb %ld\n", status_kb("VmRSS"));
  // A new overlay for every capture, as the main window makes one; not part of the time.
  std::unique_ptr<ScreenShotsWin> overlay;
  bool recognised = true;
  const Timing whole = timing(
      runs,
      [&] {
        delivered = false;
        overlay->screenshots(QPoint(0, 0), QPoint(kWidth, kHeight));
        // The recognition runs on its own thread; the text comes back through the event loop.
        while (!delivered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        recognised = recognised && overlay->content == QStringLiteral("bench");
      },
      [&] {
        configure(server);
        overlay = std::make_unique<ScreenShotsWin>([&delivered] { delivered = true; });
        overlay->engine = engine;
        overlay->set_snapshot(screen);
      });
  if (!recognised) {
    std::fprintf(stderr, "a capture was not recognised\n");
    return 1;
  }
  std::printf("whole %.2f %.2f\n", whole.median, whole.first);
  std::printf("faults %.0f %ld\n", whole.median_faults, whole.first_faults);
  return 0;
}

size_t keep_body(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The two exchanges of a capture with nothing around them: a fresh connection, the token GET,
// the form POST on the same connection.
bool bare_send(const Server& server, const std::string& body) {
  CURL* easy = curl_easy_init();
  std::string reply;
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  curl_easy_setopt(easy, CURLOPT_CAINFO, server.ca_file.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &keep_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  const std::string token_url =
      server.base_url + "/oauth/2.0/token?grant_type=client_credentials&client_id=" + kApiKey +
      "&client_secret=" + kSecretKey;
  curl_easy_setopt(easy, CURLOPT_URL, token_url.c_str());
  bool ok = curl_easy_perform(easy) == CURLE_OK;
  reply.clear();
  const std::string post_url = server.base_url + kPath + "?access_token=" + kToken;
  curl_easy_setopt(easy, CURLOPT_URL, post_url.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
  ok = ok && curl_easy_perform(easy) == CURLE_OK && reply.find("bench") != std::string::npos;
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  return ok;
}

int run_parts(const Server& server, int runs, const QPixmap& screen) {
  const QRect region(0, 0, kWidth, kHeight);
  // The data each step starts from, made once.
  const QImage image = screen.copy(region).toImage();
  const QByteArray png = QPixmap2QByteArray()(image);
  const std::string png_bytes(png.constData(), static_cast<size_t>(png.size()));
  const zorv::OrderedMap fields{{"image", zorv::base64Encode(png_bytes)}};
  const std::string body = zorv::formEncodeMap(fields);
  std::printf("png_bytes %zu\nform_bytes %zu\n", png_bytes.size(), body.size());

  size_t seen = 0;  // keeps the compiler from dropping a step whose result goes unused
  bool sent = true;
  const std::vector<std::pair<const char*, Timing>> steps = {
      {"grab", timing(runs, [&] { seen += screen.copy(region).toImage().sizeInBytes(); })},
      {"png", timing(runs, [&] { seen += QPixmap2QByteArray()(image).size(); })},
      {"base64", timing(runs, [&] { seen += zorv::base64Encode(png_bytes).size(); })},
      {"form", timing(runs, [&] { seen += zorv::formEncodeMap(fields).size(); })},
      {"send",
       timing(
           runs, [&] { sent = bare_send(server, body) && sent; }, [&] { configure(server); })},
  };
  if (!sent || seen == 0) {
    std::fprintf(stderr, "the bare send failed\n");
    return 1;
  }
  Timing sum{};
  for (const auto& [name, t] : steps) {
    sum.first += t.first;
    sum.median += t.median;
    sum.first_faults += t.first_faults;
    sum.median_faults += t.median_faults;
    std::printf("%s %.2f %.2f\n", name, t.median, t.first);
  }
  std::printf("sum %.2f %.2f\n", sum.median, sum.first);
  std::printf("faults %.0f %ld\n", sum.median_faults, sum.first_faults);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
  if ((mode != "whole" && mode != "parts") || runs < 1) {
    std::fprintf(stderr, "usage: %s whole|parts [RUNS [BASE_URL CA_FILE]]\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::unique_ptr<standin::StandIn> standin;
  Server server;
  if (argc > 4) {
    server = {argv[3], argv[4], nullptr};
  } else {
    standin = std::make_unique<standin::StandIn>();
    server = {standin->base_url(), standin->ca_file(), standin.get()};
  }
  const QPixmap screen = screen_picture();
  const int rc =
      mode == "whole" ? run_whole(server, runs, screen) : run_parts(server, runs, screen);
  std::printf("peak_rss_kb %ld\n", status_kb("VmHWM"));
  return rc;
}
