#pragma once

// Shared by the front end's tests: a recorder in place of the service, a screen picture whose
// every pixel tells where it came from, and mouse drags that Qt delivers like real ones.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QWidget>
#include <QWindow>
#include <QtTest>

#include "screen_shots_win.h"

struct Recognition {
  std::string APP_ID, API_KEY, SECRET_KEY;
  std::optional<std::string> img_path, img_byte;
  bool is_precision = false;
  orc::Layout layout = orc::Layout::kParagraphs;
};

// Stands in for the service; records every call and answers with `reply`.
struct FakeRecognizer {
  std::shared_ptr<std::vector<Recognition>> calls = std::make_shared<std::vector<Recognition>>();
  std::shared_ptr<std::string> reply = std::make_shared<std::string>("recognised");

  ScreenShotsWin::Recognizer fn() const {
    return [calls = calls, reply = reply](
               const std::string& APP_ID, const std::string& API_KEY, const std::string& SECRET_KEY,
               const std::optional<std::string>& img_path,
               const std::optional<std::string>& img_byte, bool is_precision, orc::Layout layout) {
      calls->push_back({APP_ID, API_KEY, SECRET_KEY, img_path, img_byte, is_precision, layout});
      return *reply;
    };
  }
};

// A screen picture of `logical` size at `ratio` whose pixels encode their own device position.
inline QPixmap position_pattern(QSize logical, qreal ratio = 1.0) {
  QImage image(logical * ratio, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      image.setPixel(x, y, qRgb(x & 0xff, y & 0xff, ((x >> 8) << 4) | (y >> 8)));
    }
  }
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

inline QImage decode_png(const std::optional<std::string>& bytes) {
  if (!bytes) return {};
  QImage image;
  image.loadFromData(QByteArray::fromStdString(*bytes), "PNG");
  return image.convertToFormat(QImage::Format_RGB32);
}

inline QImage cut(const QPixmap& pixmap, QRect device_rect) {
  QImage image = pixmap.toImage().copy(device_rect).convertToFormat(QImage::Format_RGB32);
  image.setDevicePixelRatio(1.0);  // PNG files carry no ratio
  return image;
}

// QTest's QWidget overloads deliver no moves; the QWindow ones do, with the button held.
inline void drag(QWidget* widget, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
  QWindow* window = widget->windowHandle();
  QTest::mousePress(window, button, Qt::NoModifier, from);
  QTest::mouseMove(window, (from + to) / 2);
  QTest::mouseMove(window, to);
  QTest::mouseRelease(window, button, Qt::NoModifier, to);
}
