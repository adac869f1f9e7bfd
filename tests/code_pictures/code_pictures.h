#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <vector>

// QR codes and barcodes drawn black on white with a quiet zone, as a screen shows them.
namespace code_pictures {

// The kinds ZXing's writer draws; the names are ZXing's format names ("QRCode", "EAN-13").
QImage written(const char* format, const std::string& content, int module_pixels = 4);

// A QR code (or a Micro QR code, `micro`) drawn by the qrencode command from the exact bytes of
// `content` in 8-bit mode, with error correction `level` (L, M, Q or H); a null image when
// qrencode is missing or refuses.
QImage qrencoded(const QByteArray& content, bool micro = false, int module_pixels = 4,
                 char level = 'L');
// Whether the qrencode command can be run; tests that need it skip without it.
bool have_qrencode();

struct Placed {
  QImage image;
  QPoint at;
};
// A white canvas of `size` with the pictures drawn at their places.
QImage compose(QSize size, const std::vector<Placed>& pictures);

}  // namespace code_pictures
