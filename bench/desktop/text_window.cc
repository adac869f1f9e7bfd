// What the engine benchmark captures: a 600x150 window of Chinese and English lines as a desktop
// draws them, at X Y on the desktop. Runs until killed.
//
//   bench_text_window X Y

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include "text_crops.h"

namespace {

class TextWindow : public QWidget {
 public:
  TextWindow() : text_(QSize(600, 150), QImage::Format_RGB32) {
    text_.fill(Qt::white);
    const QStringList lines = {
        QStringLiteral("今天下午三点在三楼会议室开会，请准时参加。"),
        "The build finished in 42 seconds; 3 tests were skipped.",
        QStringLiteral("如有疑问，请联系项目负责人王先生（分机 8021）。"),
        "Open Settings > Network to change the proxy address.",
        QStringLiteral("下载完成后，点击“安装”按钮继续。"),
    };
    QPainter(&text_).drawImage(0, 0, text_crops::render(lines, {"DejaVu Sans", 15, false}));
    setWindowTitle("bench text");
    setFixedSize(text_.size());
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, text_); }

 private:
  QImage text_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_text_window X Y\n");
    return 2;
  }
  QApplication app(argc, argv);
  TextWindow window;
  window.move(std::atoi(argv[1]), std::atoi(argv[2]));
  window.show();
  return app.exec();
}
