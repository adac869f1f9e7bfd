// The time reading codes adds to each capture: the local engine on its own, the same with codes
// read beside it, and the code reader alone, on crops with and without codes.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "code_pictures.h"
#include "codes/code_reading.h"
#include "orc/engine_with_codes.h"
#include "tesseract/local_engine.h"
#include "text_crops.h"

namespace {

struct Crop {
  const char* name;
  QImage image;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double ms(const std::function<void()>& run) {
  QElapsedTimer timer;
  timer.start();
  run();
  return timer.nsecsElapsed() / 1e6;
}

// Text to the right of `code`, centred on it.
QImage beside(const QImage& code, const QImage& text) {
  return code_pictures::compose(
      {code.width() + 20 + text.width(), std::max(code.height(), text.height())},
      {{code, {0, 0}}, {text, {code.width() + 20, (code.height() - text.height()) / 2}}});
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int runs =
      std::max(1, app.arguments().indexOf("--runs") >= 0
                      ? app.arguments().value(app.arguments().indexOf("--runs") + 1).toInt()
                      : 5);

  const QStringList lines = {QStringLiteral("扫码添加好友，请在三分钟内完成验证"),
                             QStringLiteral("Scan to pay: order 2026-12-17 #4821")};
  const QImage text = text_crops::render(lines, {"DejaVu Sans", 14, false});
  const QImage qr = code_pictures::written("QRCode", "https://example.com/pay?order=4821", 4);
  const QImage bar = code_pictures::written("Code128", "INV-2026-4821", 2);
  QImage screen(1280, 800, QImage::Format_RGB32);
  screen.fill(Qt::white);
  {
    QPainter painter(&screen);
    for (int y = 20; y + text.height() < 780; y += text.height() + 12) {
      painter.drawImage(20, y, text);
    }
    painter.drawImage(1280 - qr.width() - 40, 40, qr);
  }
  const std::vector<Crop> crops = {
      {"text, no code", text},
      {"QR code alone", qr},
      {"QR code beside text", beside(qr, text)},
      {"Code 128 beside text", beside(bar, text)},
      {"1280x800 text page, one QR", screen},
  };

  const auto local = std::make_shared<orc::LocalEngine>();
  const auto engine = orc::engine_with_codes(local);
  // Warm: the language data loads once, before the first capture.
  {
    orc::Job job;
    job.png = text_crops::png(text).toStdString();
    local->recognise(job);
  }

  std::printf("median of %d runs, ms; 普通识别 with the local engine\n\n", runs);
  std::printf("%-28s %10s %12s %10s %12s\n", "crop", "engine", "with codes", "added",
              "codes alone");
  for (const Crop& crop : crops) {
    const std::string png = text_crops::png(crop.image).toStdString();
    std::vector<double> plain, with, alone;
    for (int i = 0; i < runs; ++i) {
      orc::Job job;
      job.png = png;
      job.codes = false;
      plain.push_back(ms([&] { engine->recognise(job); }));
      job.codes = true;
      with.push_back(ms([&] { engine->recognise(job); }));
      alone.push_back(ms([&] { orc::read_codes(png); }));
    }
    std::printf("%-28s %10.1f %12.1f %10.1f %12.1f\n", crop.name, median(plain), median(with),
                median(with) - median(plain), median(alone));
  }
  // The largest picture the image limits let through (7000x7000, 49 million pixels), filled with
  // text: what reading codes costs at worst, on its own, beside a recognition that the engine
  // would stop at its time limit.
  QImage page(7000, 7000, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    for (int y = 0; y + text.height() < page.height(); y += text.height() + 8) {
      for (int x = 0; x + text.width() < page.width(); x += text.width() + 20) {
        painter.drawImage(x, y, text);
      }
    }
  }
  const std::string large = text_crops::png(page).toStdString();
  std::printf("\n%-28s %12.1f ms (codes alone, once)\n", "7000x7000 page of text",
              ms([&] { orc::read_codes(large); }));
  return 0;
}
