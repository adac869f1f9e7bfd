#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "layout.h"

// The full-screen capture overlay: the user drags a rectangle with the left button; on release
// the region is recognised and the display text handed over through `content_single`.
class ScreenShotsWin : public QWidget {
  Q_OBJECT

 public:
  // get_content's arguments: the triple, img_path, img_byte, is_precision; then how the lines
  // are laid out. Returns display text.
  using Recognizer = std::function<std::string(
      const std::string& APP_ID, const std::string& API_KEY, const std::string& SECRET_KEY,
      const std::optional<std::string>& img_path, const std::optional<std::string>& img_byte,
      bool is_precision, orc::Layout layout)>;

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
  // How the recognised lines become display text; the creator sets it from the settings.
  orc::Layout layout = orc::Layout::kParagraphs;
  // Turns the PNG bytes into display text: orc::get_content with the production service unless
  // the creator sets another.
  Recognizer recognizer;

  // The picture of the screen that the selection is cut from. Taken as the overlay is first
  // shown, before it covers the screen; the creator may hand one in instead.
  const QPixmap& snapshot() const { return snapshot_; }
  void set_snapshot(const QPixmap& snapshot);

  void screenshots(QPoint start, QPoint end);

 signals:
  void oksignal();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void initUI();
  std::string recognize(const std::optional<std::string>& png);

  QPixmap snapshot_;
  // Without a compositing manager X ignores window opacity; the overlay then paints the
  // snapshot under its own faint veil.
  bool composited_ = true;
};
