/*
 * Reads a PNG through libpng's simplified API into a 32-bit QImage; a file that cannot be opened
 * or decoded gives a null image.
 */
#include "capture/png_file.h"

#include <png.h>

#include <QFile>
#include <QtGlobal>

QImage read_png_file(const QString& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  const QByteArray name = QFile::encodeName(path);
  if (png_image_begin_read_from_file(&png, name.constData()) == 0) return {};
  const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // The byte order of Qt's 32-bit pixels (0xAARRGGBB in memory); opaque pictures get 0xff.
  png.format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
  QImage image(int(png.width), int(png.height),
               alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (image.isNull() || png_image_finish_read(&png, nullptr, image.bits(),
                                              png_int_32(image.bytesPerLine()), nullptr) == 0) {
    // When the image is null, png_image_finish_read never ran, so what the begin call allocated
    // must be released here.
    png_image_free(&png);
    return {};
  }
  return image;
}
