#include "known_pattern.h"

#include <cstdio>

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace e2e {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

class PatternWindow : public QWidget {
 public:
  explicit PatternWindow(QImage image) : image_(std::move(image)) {
    setWindowTitle(QStringLiteral("known pattern"));
    setFixedSize(image_.size());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).drawImage(0, 0, image_);
    if (!announced_) {
      announced_ = true;
      // Said after the paint has reached the server, so the test grabs only a painted window.
      QTimer::singleShot(0, this, [this] {
        std::printf("%llu\n", static_cast<unsigned long long>(winId()));
        std::fflush(stdout);
      });
    }
  }

 private:
  QImage image_;
  bool announced_ = false;
};

}  // namespace

QImage known_pattern() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  const QRgb base[4] = {qRgb(0, 64, 200), qRgb(220, 160, 0), qRgb(0, 170, 60), qRgb(120, 0, 180)};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const QRgb b = base[(x >= kWidth / 2) + 2 * (y >= kHeight / 2)];
      image.setPixel(
          x, y, qRgb((qRed(b) + x) & 0xff, (qGreen(b) + 2 * y) & 0xff, (qBlue(b) + x + y) & 0xff));
    }
  }
  return image;
}

int run_pattern_window(int argc, char** argv, QPoint at, QImage (*picture)()) {
  QApplication app(argc, argv);
  PatternWindow window(picture());
  window.move(at);
  window.show();
  return app.exec();
}

}  // namespace e2e
