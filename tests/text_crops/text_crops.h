#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

// Screen-text crops drawn the way a desktop draws UI text, with their truth: fixtures for the
// local engine's tests and its benchmark. Needs a QGuiApplication (fonts).
namespace text_crops {

struct Style {
  QString family;  // falls back to a CJK font for Chinese, as a desktop does
  int pixel_size = 13;
  bool dark = false;  // light text on a dark background
  // Colours of their own, such as light text on a coloured banner; an invalid colour leaves the
  // theme's.
  QColor background = QColor();
  QColor text = QColor();
};

// The lines, left-aligned, with a few pixels of margin.
QImage render(const QStringList& lines, const Style& style);
QByteArray png(const QImage& image);

// Character error rate: edit distance between the two texts over the truth's length, in code
// points, white space ignored on both sides.
double cer(const QString& truth, const QString& recognised);
// The same with the spaces kept: each run of white space, line breaks too, counts as one space.
double spaced_error(const QString& truth, const QString& recognised);

}  // namespace text_crops
