/*
 * Drives the capture overlay with simulated Qt mouse and key events and compares what reaches a
 * fake recognition engine with what was dragged. make_overlay gives each overlay the shared
 * FakeEngine and a known picture in place of the screen, and two counters record its callbacks.
 * init renews the engine and zeroes the counters before each row builds its overlay; cleanup waits
 * for outstanding recognition tasks so that none of them runs on into the next row.
 */
#include <memory>

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QtTest>

#include "testing/overlay_test_support.h"
#include "windows/recognition_task.h"
#include "windows/screen_shots_win.h"

// addColumn and QFETCH pass values through Qt's meta-type system, which knows this enum only once
// it is declared here.
Q_DECLARE_METATYPE(Qt::MouseButton)

namespace {

// Counts paint events, to see when the overlay asks for a repaint.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  // Returning false lets the event go on to the overlay, so counting paints does not prevent them.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

class ScreenShotsWinTest : public QObject {
  Q_OBJECT

 private:
  // Held by the test as well as by the overlay, so the submitted jobs can still be read after the
  // overlay is gone.
  std::shared_ptr<FakeEngine> engine;
  int signals_emitted = 0;
  int started = 0;
  QSize screen_size;

  // The engine and both callbacks are in place before the caller can drag. The callbacks capture
  // the test object, which outlives the overlay.
  std::unique_ptr<ScreenShotsWin> make_overlay(const QPixmap& snapshot, bool precision = false) {
    auto overlay = std::make_unique<ScreenShotsWin>(
        "id", "key", "secret", [this] { ++signals_emitted; }, precision);
    overlay->engine = engine;
    overlay->recognition_started = [this] { ++started; };
    overlay->showFullScreen();
    // The offscreen platform grabs nothing; hand in a picture of the screen.
    overlay->set_snapshot(snapshot);
    // QVERIFY returns without a value and so cannot stand in this function: null reports the
    // failure, and callers check for it before going on.
    if (!QTest::qWaitForWindowExposed(overlay.get())) return nullptr;
    return overlay;
  }

 private slots:
  void init() {
    engine = std::make_shared<FakeEngine>();
    signals_emitted = 0;
    started = 0;
    screen_size = QGuiApplication::primaryScreen()->size();
  }

  // Runs after a failed row too, so a job left behind by an early return is also waited for.
  void cleanup() { QVERIFY(RecognitionTask::wait_for_all(5000)); }

  void selection_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QRect>("grabbed");  // device pixels; empty: nothing recognised

    // The far corner is exclusive: from (10, 20) to (40, 60) is 40 - 10 = 30 wide and 60 - 20 = 40
    // high. The four left-button rows that follow drag between corners of this same rectangle, one
    // in each direction.
    const QRect region(10, 20, 30, 40);
    QTest::newRow("left, down right")
        << Qt::LeftButton << QPoint(10, 20) << QPoint(40, 60) << region;
    QTest::newRow("left, up left") << Qt::LeftButton << QPoint(40, 60) << QPoint(10, 20) << region;
    QTest::newRow("left, up right") << Qt::LeftButton << QPoint(10, 60) << QPoint(40, 20) << region;
    QTest::newRow("left, down left")
        << Qt::LeftButton << QPoint(40, 20) << QPoint(10, 60) << region;
    // The drag spans 50 by 50, but on an 800 by 600 screen only 800 - 780 = 20 columns and 600 -
    // 590 = 10 rows of it exist.
    QTest::newRow("left, past the bottom right")
        << Qt::LeftButton << QPoint(780, 590) << QPoint(830, 640) << QRect(780, 590, 20, 10);
    // A click has neither width nor height and each line lacks one of them, so all three give an
    // empty rectangle.
    QTest::newRow("left, click") << Qt::LeftButton << QPoint(50, 50) << QPoint(50, 50) << QRect();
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
    QCOMPARE(overlay->windowOpacity(), 1.0);  // the snapshot is shown, with or without compositor

    drag(overlay.get(), from, to, button);

    if (button != Qt::LeftButton) {
      // Other buttons neither select nor capture nor close.
      QCOMPARE(overlay->start, QPoint(0, 0));
      QCOMPARE(overlay->end, QPoint(0, 0));
      QVERIFY(overlay->isVisible());
    } else {
      QCOMPARE(overlay->start, from);
      QCOMPARE(overlay->end, to);
      // Off the screen at the release, before any text; its pictures go with it.
      QVERIFY(!overlay->isVisible());
      QVERIFY(overlay->snapshot().isNull());
    }
    if (grabbed.isEmpty()) {
      // Absence can only be checked after giving the event loop time: a job started by mistake
      // would show up during this wait.
      QTest::qWait(20);
      QVERIFY(engine->jobs().empty());
      QCOMPARE(started, 0);
      QCOMPARE(signals_emitted, 0);
      QVERIFY(!overlay->content);
      return;
    }
    // Counted by the time the drag returns, while the result below needs the event loop to turn.
    QCOMPARE(started, 1);
    QTRY_COMPARE(signals_emitted, 1);
    // Also guards front(): a failed comparison leaves the test before an empty list is read.
    QCOMPARE(engine->jobs().size(), size_t(1));
    const FakeEngine::Seen job = engine->jobs().front();
    QCOMPARE(job.quality, orc::Quality::kStandard);
    QCOMPARE(decode_png(job.png), cut(screen, grabbed));
    QCOMPARE(overlay->content, std::optional<QString>("recognised"));
    // A second signal for the same selection would arrive during this wait.
    QTest::qWait(20);
    QCOMPARE(signals_emitted, 1);
  }

  // On a scaled display the PNG holds the device pixels under the logical selection.
  void scaled_display_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QPoint>("from");
    // In device pixels. Each drag ends at logical (40, 60), so at 1.5 the right and bottom edges
    // are 60 and 90: from x = 16 that is 44 wide, and from y = 31 (21 * 1.5 = 31.5, rounded down)
    // 59 high.
    QTest::addColumn<QRect>("grabbed");
    // 11 * 1.5 = 16.5: the half-covered pixel is kept.
    QTest::newRow("1.5") << 1.5 << QPoint(11, 21) << QRect(16, 31, 44, 59);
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
    QTRY_COMPARE(signals_emitted, 1);
    QCOMPARE(decode_png(engine->jobs().front().png), cut(screen, grabbed));
  }

  // The selection rows leave the flag at false and get kStandard; true must arrive at the engine
  // as kAccurate.
  void precision_is_passed_on() {
    auto overlay = make_overlay(position_pattern(screen_size), true);
    QVERIFY(overlay);
    drag(overlay.get(), QPoint(10, 10), QPoint(20, 20));
    QTRY_COMPARE(signals_emitted, 1);
    QCOMPARE(engine->jobs().front().quality, orc::Quality::kAccurate);
  }

  void escape_cancels_like_a_click() {
    auto overlay = make_overlay(position_pattern(screen_size));
    QVERIFY(overlay);
    QWindow* window = overlay->windowHandle();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(window, QPoint(50, 50));
    // Pressed in mid-drag with a 40 by 40 selection and no release: without the cancel this region
    // would be large enough to recognise.
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(!overlay->isVisible());
    QVERIFY(overlay->snapshot().isNull());
    QTest::qWait(20);
    QVERIFY(engine->jobs().empty());
    QCOMPARE(signals_emitted, 0);
    QVERIFY(!overlay->content);
  }

  // An overlay destroyed while its region is recognised (a newer capture replaced it) cancels
  // the engine's work and hears nothing of it.
  void destroyed_overlay_cancels_its_recognition() {
    // Set before the drag, so that the job is still unfinished when the overlay is destroyed.
    engine->hang(true);
    auto overlay = make_overlay(position_pattern(screen_size));
    QVERIFY(overlay);
    drag(overlay.get(), QPoint(10, 10), QPoint(20, 20));
    QCOMPARE(started, 1);
    QVERIFY(overlay->recognising());
    // The engine must hold the job before the overlay goes, or the test would not cover cancelling
    // work under way.
    QTRY_COMPARE(engine->jobs().size(), size_t(1));
    overlay.reset();
    QVERIFY(RecognitionTask::wait_for_all(5000));  // the engine saw the cancel
    QTest::qWait(20);
    QCOMPARE(signals_emitted, 0);
  }

  // The screen as it was, darker outside the selection, the selection itself untouched with a
  // border just outside it and its size beside it; first drawn at the first move.
  void selection_is_drawn_over_the_dimmed_screen() {
    const QPixmap screen = position_pattern(screen_size);
    const QImage pixels = screen.toImage();
    auto overlay = make_overlay(screen);
    QVERIFY(overlay);
    PaintCounter counter;
    overlay->installEventFilter(&counter);
    QWindow* window = overlay->windowHandle();

    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::qWait(50);
    // The press alone selects nothing yet and must not cause a repaint.
    QCOMPARE(counter.paints, 0);

    QTest::mouseMove(window, QPoint(300, 250));
    QTRY_VERIFY(counter.paints > 0);
    const QImage drawn = overlay->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // What black at alpha 110 of 255 leaves of a colour: keep is about 0.569, so a channel of 200
    // becomes 114.
    const auto dimmed = [](QColor c) {
      const qreal keep = 1 - 110 / 255.0;
      return QColor(qRound(c.red() * keep), qRound(c.green() * keep), qRound(c.blue() * keep));
    };
    // Two steps per channel allow for rounding in the blending.
    const auto near = [](QColor a, QColor b) {
      return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 &&
             qAbs(a.blue() - b.blue()) <= 2;
    };
    // (100, 100) and (299, 249) are the first and last pixels inside a selection that ends,
    // exclusively, at (300, 250). They must match exactly, without the tolerance.
    for (const QPoint inside : {QPoint(100, 100), QPoint(299, 249), QPoint(200, 180)}) {
      QCOMPARE(drawn.pixelColor(inside), pixels.pixelColor(inside));
    }
    for (const QPoint outside : {QPoint(50, 50), QPoint(400, 180), QPoint(200, 400)}) {
      QVERIFY2(near(drawn.pixelColor(outside), dimmed(pixels.pixelColor(outside))),
               qPrintable(drawn.pixelColor(outside).name()));
    }
    // Sampled one pixel outside each edge: x = 99 and x = 300, y = 99 and y = 250. All four must
    // share one colour that is not merely the dimmed screen.
    const QColor border = drawn.pixelColor(99, 150);
    QCOMPARE(drawn.pixelColor(300, 150), border);
    QCOMPARE(drawn.pixelColor(200, 99), border);
    QCOMPARE(drawn.pixelColor(200, 250), border);
    QVERIFY(!near(border, dimmed(pixels.pixelColor(99, 150))));
    // The size label sits above the selection: white text on a dark box.
    bool white = false;
    // Glyph shapes depend on the font, so any one pure white pixel in the area above the selection
    // is enough.
    for (int x = 100; x < 200 && !white; ++x) {
      for (int y = 70; y < 97 && !white; ++y) white = drawn.pixelColor(x, y) == QColor(Qt::white);
    }
    QVERIFY(white);
  }
};

// Q_OBJECT in a .cc file needs its moc output included in the same file, after the class.
QTEST_MAIN(ScreenShotsWinTest)
#include "screen_shots_win_test.moc"
