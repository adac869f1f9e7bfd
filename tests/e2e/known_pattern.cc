/*
 * Builds a fixed image of four coloured quadrants with gradients, identical on each call.
 */
#include "known_pattern.h"

namespace e2e {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

}  // namespace

QImage known_pattern() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  const QRgb base[4] = {qRgb(0, 64, 200), qRgb(220, 160, 0), qRgb(0, 170, 60), qRgb(120, 0, 180)};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Quadrant index is right half plus twice bottom half: pixel (80, 60) takes base[3], giving
      // (200, 120, 64) after blue wraps from 320.
      const QRgb b = base[(x >= kWidth / 2) + 2 * (y >= kHeight / 2)];
      image.setPixel(
          x, y, qRgb((qRed(b) + x) & 0xff, (qGreen(b) + 2 * y) & 0xff, (qBlue(b) + x + y) & 0xff));
    }
  }
  return image;
}

}  // namespace e2e
