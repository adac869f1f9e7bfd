#include "capture/pixmap_to_png.h"

#include <QBuffer>
#include <QIODevice>

QByteArray QPixmap2QByteArray::operator()(const QImage& image) const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "png", 100);
  return bytes;
}
