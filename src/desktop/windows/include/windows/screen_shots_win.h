#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include "orc/engine.h"
#include "windows/recognition_task.h"

struct ScreenArea;

// The full-screen capture overlay: shows the screen as it was, the user drags a rectangle with
// the left button; on release the overlay leaves the screen, the region is recognised off the GUI
// thread (RecognitionTask, which the overlay owns) and the display text handed over through
// `content_single`. This window covers the primary monitor; each other monitor gets a window of its
// own, shown and closed with this one, and a drag may begin on any of them.
class ScreenShotsWin : public QWidget {
  Q_OBJECT

 public:
  explicit ScreenShotsWin(std::function<void()> content_single, bool is_precision = false);
  ~ScreenShotsWin() override;

  // The drag, in the own coordinates of the monitor where it began (`drag_screen`).
  QPoint start;
  QPoint end;
  std::function<void()> content_single;
  std::optional<QString> content;
  // The content is a failure's message (the engine's outcome says so): nothing to copy.
  bool content_failed = false;
  bool is_precision;
  // How the recognised lines become display text; the creator sets it from the settings.
  orc::Layout layout = orc::Layout::kParagraphs;
  // Whether QR codes and barcodes in the selection are read too; from the settings as well.
  bool codes = true;
  // Recognises the selection; set by the creator. Without one a selection ends like a cancel.
  std::shared_ptr<orc::Engine> engine;
  // Called on the GUI thread once a selection has gone to the engine and the overlay is off the
  // screen; `content_single` follows when the text is there.
  std::function<void()> recognition_started;
  // Called on the GUI thread when the overlay closes with nothing sent to the engine: Esc, a
  // click without a drag, a selection without pixels.
  std::function<void()> cancelled;

  // The pictures of the monitors that the selection is cut from, the primary's first. Taken as
  // the overlay is first shown, before it covers the screen; the creator may hand them in
  // instead. Dropped when the overlay closes.
  const QPixmap& snapshot() const { return snapshots_.front(); }
  void set_snapshot(const QPixmap& snapshot);
  const std::vector<QPixmap>& snapshots() const { return snapshots_; }
  void set_snapshots(const std::vector<QPixmap>& snapshots);
  // The monitor where the drag began: 0 the primary, then the others in Qt's order.
  int drag_screen() const { return drag_screen_; }
  // Whether a recognition of this overlay's selection is under way.
  bool recognising() const { return task_ != nullptr && task_->pending(); }

  void screenshots(QPoint start, QPoint end);

 signals:
  void oksignal();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  class Pane;

  void initUI();
  void deliver(const orc::Recognition& result);
  void cancel();
  // Input and painting of monitor `screen` (0: this window), in its own coordinates.
  void press(int screen, QMouseEvent* event);
  void move(int screen, QMouseEvent* event);
  void release(int screen, QMouseEvent* event);
  void paint(int screen, QWidget* window);
  // The window of monitor `screen`; null when there is none (any more).
  QWidget* surface(int screen);
  // The selection as monitor `screen` shows it, in its own logical coordinates.
  QRect shown_selection(int screen) const;
  // The logical selection and its label on the monitor where the drag began, as painted: what a
  // move must repaint there.
  QRect drawn_area() const;
  std::vector<ScreenArea> areas() const;
  QImage cut_selection(QPoint start, QPoint end) const;

  std::vector<QPixmap> snapshots_{QPixmap()};
  // Where each monitor lay when the overlay was shown (logical, as Qt gives it).
  std::vector<QRect> screen_geometry_;
  std::vector<std::unique_ptr<Pane>> panes_;  // the other monitors' windows, 1 on
  int drag_screen_ = 0;
  std::unique_ptr<RecognitionTask> task_;
};
