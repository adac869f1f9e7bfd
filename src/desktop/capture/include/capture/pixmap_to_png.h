#pragma once

#include <QByteArray>
#include <QImage>

// Encodes an image as one complete PNG file; an image that cannot be encoded gives an empty array.
class QPixmap2QByteArray {
 public:
  QByteArray operator()(const QImage& image) const;
};
