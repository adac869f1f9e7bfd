/*
 * Draws test images of QR codes and barcodes by two independent routes: ZXing's writer within the
 * process, and the qrencode command as a child process. Both hand back RGB32 images, which can
 * then be laid out together on one white canvas. No state is kept between calls.
 */
#include "code_pictures.h"

#define ZX_USE_UTF8 1
#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

namespace code_pictures {

QImage written(const char* format, const std::string& content, int module_pixels) {
  const ZXing::BarcodeFormat kind = ZXing::BarcodeFormatFromString(format);
  ZXing::MultiFormatWriter writer(kind);
  // ZXing adds no margin because the quiet zone is added below; otherwise the two would add up.
  writer.setMargin(0);
  const ZXing::BitMatrix matrix = writer.encode(content, 0, 0);
  const bool linear =
      (static_cast<int>(kind) & static_cast<int>(ZXing::BarcodeFormat::LinearCodes)) != 0;
  // Linear codes are a row of bars: drawn 60 pixels high. The quiet zone is ten modules.
  const int bar_height = linear ? 60 : 0;
  const int quiet = 10 * module_pixels;
  // With 4-pixel modules the quiet zone is 40, so a matrix 21 modules wide gives 21 * 4 + 2 * 40 =
  // 164 pixels.
  const int width = matrix.width() * module_pixels + 2 * quiet;
  const int height = (linear ? bar_height : matrix.height() * module_pixels) + 2 * quiet;
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (int y = 0; y < matrix.height(); ++y) {
    for (int x = 0; x < matrix.width(); ++x) {
      if (!matrix.get(x, y)) continue;
      const int h = linear ? bar_height : module_pixels;
      painter.fillRect(quiet + x * module_pixels, quiet + y * module_pixels, module_pixels, h,
                       Qt::black);
    }
    // Row 0 was already drawn at full bar height; further rows would run into the quiet zone.
    if (linear) break;
  }
  return image;
}

bool have_qrencode() {
  return !QStandardPaths::findExecutable(QStringLiteral("qrencode")).isEmpty();
}

QImage qrencoded(const QByteArray& content, bool micro, int module_pixels, char level) {
  QStringList arguments = {
      QStringLiteral("-l"),           QString(QChar(level)), QStringLiteral("-8"),
      QStringLiteral("-t"),           QStringLiteral("PNG"), QStringLiteral("-s"),
      QString::number(module_pixels), QStringLiteral("-o"),  QStringLiteral("-")};
  if (micro) arguments << QStringLiteral("-M") << QStringLiteral("-v") << QStringLiteral("4");
  QProcess process;
  process.start(QStringLiteral("qrencode"), arguments);
  if (!process.waitForStarted(10'000)) return {};
  process.write(content);
  // The content goes through standard input, and qrencode needs its end before it can encode; left
  // open, the wait below would time out.
  process.closeWriteChannel();
  if (!process.waitForFinished(10'000) || process.exitCode() != 0) return {};
  QImage image;
  image.loadFromData(process.readAllStandardOutput(), "PNG");
  return image.convertToFormat(QImage::Format_RGB32);
}

// Pictures are painted in order, so a later one covers an earlier one where they overlap.
QImage compose(QSize size, const std::vector<Placed>& pictures) {
  QImage canvas(size, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter painter(&canvas);
  for (const Placed& placed : pictures) painter.drawImage(placed.at, placed.image);
  return canvas;
}

}  // namespace code_pictures
