// The other application of the X tests: shows a known picture in a window of its own, takes the
// focus, and once the window is painted prints "WINDOW_ID X Y" on stdout, X Y being its top left
// corner on the desktop. Runs until killed.
//
//   kesto_pattern_window [--text | --line TEXT | --qr CONTENT] X Y
//   (known_text() with --text, TEXT in DejaVu Sans 20 px black on white with --line, a QR code
//   of CONTENT with --qr, else known_pattern())

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "code_pictures.h"
#include "known_pattern.h"
#include "known_text.h"
#include "text_crops.h"

namespace {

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
        activateWindow();
        const QPoint at = mapToGlobal(QPoint(0, 0));
        std::printf("%llu %d %d\n", static_cast<unsigned long long>(winId()), at.x(), at.y());
        std::fflush(stdout);
      });
    }
  }

 private:
  QImage image_;
  bool announced_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  const bool text = argc == 4 && std::strcmp(argv[1], "--text") == 0;
  const bool qr = argc == 5 && std::strcmp(argv[1], "--qr") == 0;
  const bool line = argc == 5 && std::strcmp(argv[1], "--line") == 0;
  if (argc != (text ? 4 : qr || line ? 5 : 3)) {
    std::fprintf(stderr, "usage: kesto_pattern_window [--text | --line TEXT | --qr CONTENT] X Y\n");
    return 2;
  }
  // Unscaled, whatever the test runs under: the picture lies on known device pixels.
  qunsetenv("QT_SCALE_FACTOR");
  qunsetenv("QT_SCREEN_SCALE_FACTORS");
  QApplication app(argc, argv);
  PatternWindow window(text   ? e2e::known_text()
                       : qr   ? code_pictures::written("QRCode", argv[2])
                       : line ? text_crops::render({QString::fromUtf8(argv[2])},
                                                   {"DejaVu Sans", 20, false, Qt::white, Qt::black})
                              : e2e::known_pattern());
  window.move(std::atoi(argv[argc - 2]), std::atoi(argv[argc - 1]));
  window.show();
  return app.exec();
}
