#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

struct ScreenArea;

// The full-screen capture overlay: the user drags a rectangle with the left button; on release
// the region is recognised and the display text handed over through `content_single`. This
// window covers the primary monitor; each other monitor gets a window of its own, shown and
// closed with this one, and a drag may begin on any of them.
class ScreenShotsWin : public QWidget {
  Q_OBJECT

 public:
  // get_content's arguments: the triple, img_path, img_byte, is_precision; returns display text.
  using Recognizer = std::function<std::string(
      const std::string& APP_ID, const std::string& API_KEY, const std::string& SECRET_KEY,
      const std::optional<std::string>& img_path, const std::optional<std::string>& img_byte,
      bool is_precision)>;

  ScreenShotsWin(const QString& APP_ID, const QString& API_KEY, const QString& SECRET_KEY,
                 std::function<void()> content_single, bool is_precision = false);
  ~ScreenShotsWin() override;

  // The drag, in the own coordinates of the monitor where it began (`drag_screen`).
  QPoint start;
  QPoint end;
  std::function<void()> content_single;
  std::optional<QString> content;
  bool is_precision;
  QString APP_ID;
  QString API_KEY;
  QString SECRET_KEY;
  // Turns the PNG bytes into display text: orc::get_content with the production service unless
  // the creator sets another.
  Recognizer recognizer;

  // The pictures of the monitors that the selection is cut from, the primary's first. Taken as
  // the overlay is first shown, before it covers the screen; the creator may hand them in instead.
  const QPixmap& snapshot() const { return snapshots_.front(); }
  void set_snapshot(const QPixmap& snapshot);
  const std::vector<QPixmap>& snapshots() const { return snapshots_; }
  void set_snapshots(const std::vector<QPixmap>& snapshots);
  // The monitor where the drag began: 0 the primary, then the others in Qt's order.
  int drag_screen() const { return drag_screen_; }

  void screenshots(QPoint start, QPoint end);

 signals:
  void oksignal();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class Pane;

  void initUI();
  std::string recognize(const std::optional<std::string>& png);
  // Mouse input on monitor `screen`, at `pos` in its own coordinates.
  void press(int screen, QMouseEvent* event);
  void move(int screen, QMouseEvent* event);
  void release(int screen, QMouseEvent* event);
  void paint(int screen, QWidget* surface);
  void update_all();
  void show_panes();
  std::vector<ScreenArea> areas() const;
  QImage cut_selection(QPoint start, QPoint end) const;

  std::vector<QPixmap> snapshots_{QPixmap()};
  // Where each monitor lay when the overlay was shown (logical, as Qt gives it).
  std::vector<QRect> screen_geometry_;
  std::vector<std::unique_ptr<Pane>> panes_;  // the other monitors' windows, 1 on
  int drag_screen_ = 0;
  // Without a compositing manager X ignores window opacity; the overlay then paints the
  // snapshot under its own faint veil.
  bool composited_ = true;
};
