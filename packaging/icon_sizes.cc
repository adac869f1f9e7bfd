// Build-time tool: the hicolor theme's PNG sizes from the program's .ico.
// Usage: kesto_icon_sizes ICON.ico OUTPUT_FOLDER NAME SIZE...
// writes OUTPUT_FOLDER/<size>x<size>/apps/NAME.png for each size.
#include <cstdio>

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s ICON OUTPUT_FOLDER NAME SIZE...\n", argv[0]);
    return 2;
  }
  // The .ico reader is a Qt image plug-in: it needs an application object, not a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString input = QString::fromLocal8Bit(argv[1]);
  const QString output = QString::fromLocal8Bit(argv[2]);
  const QString name = QString::fromLocal8Bit(argv[3]);

  // The largest picture in the file is the best source for every size.
  QImageReader reader(input);
  QImage source;
  do {
    const QImage next = reader.read();
    if (!next.isNull() && next.width() > source.width()) source = next;
  } while (reader.jumpToNextImage());
  if (source.isNull()) {
    std::fprintf(stderr, "cannot read %s: %s\n", argv[1], qPrintable(reader.errorString()));
    return 1;
  }
  source = source.convertToFormat(QImage::Format_ARGB32);

  for (int i = 4; i < argc; ++i) {
    const int size = QString::fromLocal8Bit(argv[i]).toInt();
    if (size <= 0) {
      std::fprintf(stderr, "not a size: %s\n", argv[i]);
      return 2;
    }
    const QString folder = output + QStringLiteral("/%1x%1/apps").arg(size);
    const QImage scaled =
        source.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!QDir().mkpath(folder) || !scaled.save(folder + "/" + name + ".png", "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(folder));
      return 1;
    }
  }
  return 0;
}
