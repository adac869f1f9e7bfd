// When the area a window left counts as repainted: judged on pictures alone, no display needed.

#include <QImage>
#include <QPainter>
#include <QtTest>

#include "capture/leave_screen.h"

namespace {

constexpr QSize kArea(240, 120);

// The window's own picture: a white text box with lines of dark text, a grey button below.
QImage window_picture() {
  QImage image(kArea, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.fillRect(QRect(0, 90, 240, 30), QColor(0xef, 0xef, 0xef));
  painter.setPen(QColor(0x30, 0x30, 0x30));
  painter.drawRect(QRect(10, 94, 60, 22));
  for (int line = 0; line < 4; ++line) {
    for (int word = 0; word < 5; ++word)
      painter.fillRect(8 + 45 * word, 10 + 20 * line, 30, 9, Qt::black);
  }
  return image;
}

// A page of another application: also white, its text elsewhere.
QImage white_page() {
  QImage image(kArea, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (int line = 0; line < 6; ++line) painter.fillRect(20, 5 + 17 * line, 150, 7, Qt::darkBlue);
  return image;
}

// `left` of `stale` (not yet repainted), the rest of `fresh`.
QImage part_stale(const QImage& stale, const QImage& fresh, int left) {
  QImage image = fresh.copy();
  QPainter(&image).drawImage(QPoint(0, 0), stale.copy(0, 0, left, stale.height()));
  return image;
}

QImage filled(QColor colour) {
  QImage image(kArea, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

}  // namespace

class LeaveScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void still_shows_window_data() {
    QTest::addColumn<QImage>("now");
    QTest::addColumn<bool>("still_shows");
    const QImage window = window_picture();
    QTest::newRow("nothing repainted yet") << window << true;
    QTest::newRow("the desktop's black") << filled(Qt::black) << false;
    // Most pixels are the window's white: counting equal pixels took this for stale.
    QTest::newRow("a white page repainted") << white_page() << false;
    QTest::newRow("a third still stale") << part_stale(window, filled(Qt::black), 80) << true;
    QTest::newRow("a grab that failed") << QImage() << false;
  }

  void still_shows_window() {
    QFETCH(QImage, now);
    QFETCH(bool, still_shows);
    QCOMPARE(::still_shows_window(now, window_picture()), still_shows);
  }
};

QTEST_MAIN(LeaveScreenTest)
#include "leave_screen_test.moc"
