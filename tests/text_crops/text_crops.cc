/*
 * Draws lines of text as a picture and scores recognised text against the truth. Both scores
 * reduce the two texts to code points with points() and pass them to error_rate(); they differ
 * only in whether spaces survive.
 */
#include "text_crops.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace text_crops {

QImage render(const QStringList& lines, const Style& style) {
  QFont font(style.family);
  font.setPixelSize(style.pixel_size);
  const QFontMetrics metrics(font);
  int width = 0;
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  const int margin = 6;
  // Two lines at a spacing of 17 give a height of 2 * 17 + 2 * 6 = 46.
  QImage image(width + 2 * margin, metrics.lineSpacing() * lines.size() + 2 * margin,
               QImage::Format_RGB32);
  // Colours of common light and dark editor themes.
  const QColor background = style.dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(0xff, 0xff, 0xff);
  const QColor text = style.dark ? QColor(0xd4, 0xd4, 0xd4) : QColor(0x20, 0x20, 0x20);
  image.fill(style.background.isValid() ? style.background : background);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(style.text.isValid() ? style.text : text);
  for (int i = 0; i < lines.size(); ++i) {
    // drawText takes the baseline, not the top, hence the ascent.
    painter.drawText(margin, margin + metrics.ascent() + i * metrics.lineSpacing(), lines[i]);
  }
  return image;
}

QByteArray png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

namespace {

// Edit distance with a single row kept. Truth "abcd" against "abxde" needs one substitution and
// one insertion: 2 / 4 = 0.5. The result can pass 1 when `b` is the longer; an empty truth gives 0
// or 1 to avoid dividing by zero.
double error_rate(const std::vector<uint>& a, const std::vector<uint>& b) {
  if (a.empty()) return b.empty() ? 0.0 : 1.0;
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The value from the previous row, saved before it is overwritten: it is the next column's
      // diagonal.
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return static_cast<double>(row[b.size()]) / static_cast<double>(a.size());
}

// The text's code points; white space dropped, or each run of it (line breaks too) made one
// space and none at the ends.
std::vector<uint> points(const QString& text, bool keep_spaces) {
  std::vector<uint> out;
  bool blank = false;
  for (uint c : text.toUcs4()) {
    if (QChar::isSpace(c)) {
      // Only noted here and written once a visible character follows, so trailing space never gets
      // in; the check on `out` drops leading space. " a \n b " becomes "a b", or "ab" without
      // spaces.
      blank = keep_spaces && !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

}  // namespace

double cer(const QString& truth, const QString& recognised) {
  return error_rate(points(truth, false), points(recognised, false));
}

double spaced_error(const QString& truth, const QString& recognised) {
  return error_rate(points(truth, true), points(recognised, true));
}

}  // namespace text_crops
