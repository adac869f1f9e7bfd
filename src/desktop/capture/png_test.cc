// PNG in and out of the program: the selection's bytes and the portal's file, checked against
// Qt's own PNG reader and writer, and without loading any of Qt's image plugins.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "capture/pixmap_to_png.h"
#include "capture/png_file.h"

namespace {

// Every pixel different, an odd width, an alpha ramp when asked for.
QImage gradient(int width, int height, QImage::Format format) {
  // setPixel forces alpha to 0xff in Format_RGB32, so the ramp only shows in formats with an alpha
  // channel. The factors make neighbours differ: pixel (0, 0) is all zero, pixel (1, 0) is red 7,
  // green 0, blue 29, alpha 5.
  QImage image(width, height, format);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.setPixel(x, y, qRgba(x * 7 % 256, y * 13 % 256, (x + y) * 29 % 256, (x * 5 + y) % 256));
    }
  }
  return image;
}

// A loaded library is listed in this file under its path, so the plugin folder's name betrays any
// image plugin mapped into the process.
bool mapped_image_plugin() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

// With no plugin in any of Qt's library folders, the check for a loaded one would pass without
// proving anything.
bool image_plugins_installed() {
  for (const QString& folder : QCoreApplication::libraryPaths()) {
    if (!QDir(folder + QStringLiteral("/imageformats")).entryList(QDir::Files).isEmpty())
      return true;
  }
  return false;
}

}  // namespace

class PngTest : public QObject {
  Q_OBJECT

 private slots:
  // First: the later cases use Qt's reader and writer, which load the plugins.
  void loads_no_image_plugin() {
    if (!image_plugins_installed()) QSKIP("no image plugin installed to be loaded");
    QTemporaryDir folder;
    const QString file = folder.path() + "/picture.png";
    const QByteArray bytes = QPixmap2QByteArray()(gradient(40, 30, QImage::Format_RGB32));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    // Closing flushes QFile's buffer; before that the reader could find the file incomplete.
    out.close();
    QVERIFY(!read_png_file(file).isNull());
    QVERIFY2(!mapped_image_plugin(), "an image plugin was loaded");
  }

  void encodes_what_qt_reads_data() {
    QTest::addColumn<QImage>("image");
    // 37 pixels take 111 bytes as RGB888, but QImage pads its rows to 112: an encoder that ignored
    // the padding would shear the picture.
    QTest::newRow("screen grab") << gradient(37, 5, QImage::Format_RGB32);
    QTest::newRow("one pixel") << gradient(1, 1, QImage::Format_RGB32);
    QTest::newRow("transparency") << gradient(9, 4, QImage::Format_ARGB32);
    QTest::newRow("three bytes a pixel") << gradient(6, 3, QImage::Format_RGB888);
    QTest::newRow("grey")
        << gradient(5, 7, QImage::Format_RGB32).convertToFormat(QImage::Format_Grayscale8);
  }
  void encodes_what_qt_reads() {
    QFETCH(QImage, image);
    const QByteArray bytes = QPixmap2QByteArray()(image);
    QVERIFY(bytes.startsWith("\x89PNG\r\n\x1a\n"));
    const QImage read = QImage::fromData(bytes, "PNG");
    QVERIFY(!read.isNull());
    // Qt's reader picks the format of its result itself, so both sides are brought to one format
    // before they are compared.
    const QImage::Format as =
        image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    QCOMPARE(read.convertToFormat(as), image.convertToFormat(as));
  }

  void no_image_gives_no_bytes() { QVERIFY(QPixmap2QByteArray()(QImage()).isEmpty()); }

  void reads_what_qt_writes_data() {
    QTest::addColumn<QImage>("image");
    QTest::newRow("opaque") << gradient(801, 3, QImage::Format_RGB32);
    QTest::newRow("transparency") << gradient(9, 4, QImage::Format_ARGB32);
  }
  void reads_what_qt_writes() {
    QFETCH(QImage, image);
    QTemporaryDir folder;
    const QString file = folder.path() + "/picture.png";
    QVERIFY(image.save(file, "PNG"));
    const QImage read = read_png_file(file);
    // The reader must take the choice between ARGB32 and RGB32 from the file, not only get the
    // colours right.
    QCOMPARE(read.format(), image.format());
    QCOMPARE(read, image);
  }

  void unreadable_files_give_no_image_data() {
    QTest::addColumn<QByteArray>("content");  // empty: no file at all
    const QByteArray png = QPixmap2QByteArray()(gradient(64, 64, QImage::Format_RGB32));
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not a picture") << QByteArray("not a picture\n");
    // Half of the file still holds a whole header, so the reader gets past its first step and
    // fails on the rows.
    QTest::newRow("cut short") << png.left(png.size() / 2);
    // 33 bytes are the 8 of the signature and the 25 of the IHDR chunk: 4 length, 4 type, 13 data,
    // 4 checksum.
    QTest::newRow("its header alone") << png.left(33);
  }
  void unreadable_files_give_no_image() {
    QFETCH(QByteArray, content);
    QTemporaryDir folder;
    const QString file = folder.path() + "/picture.png";
    if (!content.isEmpty()) {
      QFile out(file);
      QVERIFY(out.open(QIODevice::WriteOnly) && out.write(content) == content.size());
    }
    QVERIFY(read_png_file(file).isNull());
  }
};

QTEST_MAIN(PngTest)
#include "png_test.moc"
