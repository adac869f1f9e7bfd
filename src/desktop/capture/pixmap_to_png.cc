#include "capture/pixmap_to_png.h"

#include <png.h>

#include <csetjmp>
#include <limits>

namespace {

// libpng's writer hands its output here; a failure to keep it stops the encoding through
// png_error, as nothing may be thrown through libpng's C frames.
void append_to(png_structp png, png_bytep data, png_size_t length) {
  auto* bytes = static_cast<QByteArray*>(png_get_io_ptr(png));
  if (length > png_size_t(std::numeric_limits<int>::max() - bytes->size())) {
    png_error(png, "too large");
  }
  bool kept = true;
  try {
    bytes->append(reinterpret_cast<const char*>(data), int(length));
  } catch (...) {
    kept = false;  // not jumped out of here: the exception must end first
  }
  if (!kept) png_error(png, "out of memory");
}

void no_flush(png_structp) {}

// Writes `rows` (RGB888 or RGBA8888) into `bytes`; false when libpng stopped.
bool write_png(const QImage& rows, bool alpha, QByteArray* bytes) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, bytes, append_to, no_flush);
  png_set_IHDR(png, info, png_uint_32(rows.width()), png_uint_32(rows.height()), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The least compression and the largest file: the quickest to make and to read back.
  png_set_compression_level(png, 0);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < rows.height(); ++y) png_write_row(png, rows.constScanLine(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

// libpng rather than QImage::save: Qt's writer first loads every image plugin installed, each
// with its libraries (KDE's alone add some ten megabytes to the program), for a format it
// writes itself.
QByteArray QPixmap2QByteArray::operator()(const QImage& image) const {
  if (image.isNull()) return {};
  const bool alpha = image.hasAlphaChannel();
  const QImage rows =
      image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
  if (rows.isNull()) return {};
  QByteArray bytes;
  if (!write_png(rows, alpha, &bytes)) return {};
  return bytes;
}
