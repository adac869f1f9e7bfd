#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "engine.h"
#include "recognition_task.h"

// The full-screen capture overlay: shows the screen as it was, the user drags a rectangle with
// the left button; on release the overlay leaves the screen, the region is recognised on a
// thread of its own and the display text handed over through `content_single`.
class ScreenShotsWin : public QWidget {
  Q_OBJECT

 public:
  ScreenShotsWin(const QString& APP_ID, const QString& API_KEY, const QString& SECRET_KEY,
                 std::function<void()> content_single, bool is_precision = false);

  QPoint start;
  QPoint end;
  std::function<void()> content_single;
  std::optional<QString> content;
  bool is_precision;
  QString APP_ID;
  QString API_KEY;
  QString SECRET_KEY;
  // Recognises the selection; set by the creator. Without one a selection ends like a cancel.
  std::shared_ptr<orc::Engine> engine;
  // Called on the GUI thread once a selection has gone to the engine and the overlay is off the
  // screen; `content_single` follows when the text is there.
  std::function<void()> recognition_started;

  // The picture of the screen that the selection is cut from. Taken as the overlay is first
  // shown, before it covers the screen; the creator may hand one in instead. Dropped when the
  // overlay closes.
  const QPixmap& snapshot() const { return snapshot_; }
  void set_snapshot(const QPixmap& snapshot);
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
  void closeEvent(QCloseEvent* event) override;

 private:
  void initUI();
  void deliver(const orc::Recognition& result);
  // The logical selection and its label, as painted: what a move must repaint.
  QRect drawn_area() const;

  QPixmap snapshot_;
  std::unique_ptr<RecognitionTask> task_;
};
