#pragma once

#include <QImage>
#include <QString>

// Reads the PNG file at `path`: RGB32, or ARGB32 when it has transparency; a null image when
// the file is missing, not a PNG, damaged or too large for an image. libpng rather than Qt's
// reader, which first loads every image plugin installed, each with its libraries.
QImage read_png_file(const QString& path);
