/*
 * Drives a ScreenShotsWin with mouse input on a known picture and checks what reaches the
 * recogniser and what comes back. Before each test, and each data row, init() empties the records;
 * make_overlay() then shows an overlay with a fake recogniser and swaps in the picture. A drag
 * ends in a recorded call whose PNG is compared with the same region cut straight from that
 * picture. Rows with an empty expected region must leave no call, no callback and no text.
 */
#include <memory>

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QtTest>

#include "get_content.h"
#include "overlay_test_support.h"
#include "screen_shots_win.h"

// Lets the button travel through QVariant, which the data columns and QFETCH are built on.
Q_DECLARE_METATYPE(Qt::MouseButton)

namespace {

// Counts paint events, to see when the overlay asks for a repaint.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // False passes the event on, so a counted paint still draws the widget.
    return false;
  }
};

}  // namespace

class ScreenShotsWinTest : public QObject {
  Q_OBJECT

 private:
  FakeRecognizer recognizer;
  // Counts calls of the `content_single` callback, not Qt signals.
  int signals_emitted = 0;
  QSize screen_size;

  // Null when the window is not exposed in time, so callers check the result before using it. The
  // callback captures this fixture, which outlives the overlay.
  std::unique_ptr<ScreenShotsWin> make_overlay(const QPixmap& snapshot, bool precision = false) {
    auto overlay = std::make_unique<ScreenShotsWin>(
        "id", "key", "secret", [this] { ++signals_emitted; }, precision);
    overlay->recognizer = recognizer.fn();
    overlay->showFullScreen();
    // The offscreen platform grabs nothing; hand in a picture of the screen.
    overlay->set_snapshot(snapshot);
    if (!QTest::qWaitForWindowExposed(overlay.get())) return nullptr;
    return overlay;
  }

 private slots:
  void init() {
    recognizer = FakeRecognizer();
    signals_emitted = 0;
    screen_size = QGuiApplication::primaryScreen()->size();
  }

  void selection_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRect>("grabbed");  // device pixels; empty: nothing recognised

    // The release point is exclusive: x runs from 10 to 39, so the width is 40 - 10 = 30 and the
    // height 60 - 20 = 40. The four drags between these corners must all give this region.
    const QRect region(10, 20, 30, 40);
    QTest::newRow("left, down right")
        << Qt::LeftButton << QPoint(10, 20) << QPoint(40, 60) << region;
    QTest::newRow("left, up left") << Qt::LeftButton << QPoint(40, 60) << QPoint(10, 20) << region;
    QTest::newRow("left, up right") << Qt::LeftButton << QPoint(10, 60) << QPoint(40, 20) << region;
    QTest::newRow("left, down left")
        << Qt::LeftButton << QPoint(40, 20) << QPoint(10, 60) << region;
    // Clipped to the 800x600 screen: 800 - 780 = 20 wide and 600 - 590 = 10 high.
    QTest::newRow("left, past the bottom right")
        << Qt::LeftButton << QPoint(780, 590) << QPoint(830, 640) << QRect(780, 590, 20, 10);
    QTest::newRow("left, click") << Qt::LeftButton << QPoint(50, 50) << QPoint(50, 50) << QRect();
    // A line moves in one direction only, so it is not taken for a click; its region has no width
    // and is dropped later.
    QTest::newRow("left, vertical line")
        << Qt::LeftButton << QPoint(50, 50) << QPoint(50, 90) << QRect();
    QTest::newRow("left, horizontal line")
        << Qt::LeftButton << QPoint(50, 50) << QPoint(90, 50) << QRect();
    QTest::newRow("left, wholly off the screen")
        << Qt::LeftButton << QPoint(-40, -40) << QPoint(-10, -10) << QRect();
    QTest::newRow("right") << Qt::RightButton << QPoint(10, 20) << QPoint(40, 60) << QRect();
    QTest::newRow("middle") << Qt::MiddleButton << QPoint(10, 20) << QPoint(40, 60) << QRect();
  }

  void selection() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QRect, grabbed);
    QCOMPARE(screen_size, QSize(800, 600));  // the rows assume the offscreen screen
    const QPixmap screen = position_pattern(screen_size);
    auto overlay = make_overlay(screen);
    QVERIFY(overlay);
    QVERIFY(qAbs(overlay->windowOpacity() - 0.05) < 1.0 / 255);  // Qt keeps it in 8 bits

    drag(overlay.get(), from, to, button);

    if (button != Qt::LeftButton) {
      // Other buttons neither select nor capture nor close.
      QCOMPARE(overlay->start, QPoint(0, 0));
      QCOMPARE(overlay->end, QPoint(0, 0));
      QVERIFY(overlay->isVisible());
    } else {
      // Both points are kept as the mouse gave them, even when the drag went up or left; only the
      // region cut from them is put in order.
      QCOMPARE(overlay->start, from);
      QCOMPARE(overlay->end, to);
      QVERIFY(!overlay->isVisible());
    }
    if (grabbed.isEmpty()) {
      QVERIFY(recognizer.calls->empty());
      QCOMPARE(signals_emitted, 0);
      // An unset optional means nothing was delivered, which an empty text would not show.
      QVERIFY(!overlay->content);
      return;
    }
    // QCOMPARE leaves the test on a mismatch, so front() is not reached on an empty list.
    QCOMPARE(recognizer.calls->size(), size_t(1));
    const Recognition& call = recognizer.calls->front();
    QCOMPARE(call.APP_ID, std::string("id"));
    QCOMPARE(call.API_KEY, std::string("key"));
    QCOMPARE(call.SECRET_KEY, std::string("secret"));
    QVERIFY(!call.img_path);
    QVERIFY(!call.is_precision);
    QCOMPARE(decode_png(call.img_byte), cut(screen, grabbed));
    QCOMPARE(overlay->content, std::optional<QString>("recognised"));
    QCOMPARE(signals_emitted, 1);
    QCOMPARE(overlay->windowOpacity(), 0.0);
  }

  // On a scaled display the PNG holds the device pixels under the logical selection.
  void scaled_display_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QRect>("grabbed");
    // 11 * 1.5 = 16.5: the half-covered pixel is kept.
    QTest::newRow("1.5") << 1.5 << QPoint(11, 21) << QRect(16, 31, 44, 59);
    // From (10, 20) to (40, 60) at ratio 2 the corners are (20, 40) and (80, 120), hence 60x80.
    QTest::newRow("2") << 2.0 << QPoint(10, 20) << QRect(20, 40, 60, 80);
  }

  void scaled_display() {
    QFETCH(qreal, ratio);
    QFETCH(QPoint, from);
    QFETCH(QRect, grabbed);
    const QPixmap screen = position_pattern(screen_size, ratio);
    auto overlay = make_overlay(screen);
    QVERIFY(overlay);
    drag(overlay.get(), from, QPoint(40, 60));
    QCOMPARE(recognizer.calls->size(), size_t(1));
    QCOMPARE(decode_png(recognizer.calls->front().img_byte), cut(screen, grabbed));
  }

  // The selection rows cover the default, false; this covers true.
  void precision_is_passed_on() {
    auto overlay = make_overlay(position_pattern(screen_size), true);
    QVERIFY(overlay);
    drag(overlay.get(), QPoint(10, 10), QPoint(20, 20));
    QCOMPARE(recognizer.calls->size(), size_t(1));
    QVERIFY(recognizer.calls->front().is_precision);
  }

  // A recogniser that throws must not leave a transparent overlay over the screen.
  void failing_recognizer_delivers_the_failure_message() {
    auto overlay = make_overlay(position_pattern(screen_size));
    QVERIFY(overlay);
    // The return type is spelled out because a body that only throws would be deduced as void.
    overlay->recognizer = [](auto&&...) -> std::string { throw std::runtime_error("boom"); };
    drag(overlay.get(), QPoint(10, 10), QPoint(20, 20));
    QCOMPARE(overlay->content, std::optional<QString>(QString::fromUtf8(orc::kErrorMessage)));
    QCOMPARE(signals_emitted, 1);
    QVERIFY(!overlay->isVisible());
  }

  void rectangle_first_drawn_at_the_first_move() {
    // Keep the overlay open after the release so the drawing can be looked at.
    auto overlay = make_overlay(position_pattern(screen_size));
    QVERIFY(overlay);
    // Declared after the overlay, so it is destroyed first; Qt drops a destroyed event filter by
    // itself.
    PaintCounter counter;
    overlay->installEventFilter(&counter);
    // Exists only once the widget has a native window, which showing it has created.
    QWindow* window = overlay->windowHandle();

    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::qWait(50);
    // A press only stores the start point; the wait gives an unwanted repaint time to arrive.
    QCOMPARE(counter.paints, 0);

    QTest::mouseMove(window, QPoint(200, 150));
    // update() only queues the paint, so the count is polled.
    QTRY_VERIFY(counter.paints > 0);
    // grab() renders the widget once more, so it comes after the count has been checked.
    const QImage drawn = overlay->grab().toImage();
    QCOMPARE(drawn.pixelColor(150, 125), QColor(200, 0, 0));
    QCOMPARE(drawn.pixelColor(100, 100), QColor(Qt::black));
    QCOMPARE(drawn.pixelColor(250, 125), overlay->palette().window().color());
  }
};

QTEST_MAIN(ScreenShotsWinTest)
#include "screen_shots_win_test.moc"
