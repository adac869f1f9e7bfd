#include "capture/screen_grab.h"

#include <sys/mman.h>

#include <cstdint>
#include <memory>
#include <utility>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include "platform/x11/root_grab_x11.h"

namespace {

constexpr size_t kHugePage = 2 << 20;

struct Mapping {
  void* start;
  size_t length;
};

void unmap(void* mapping) {
  auto* m = static_cast<Mapping*>(mapping);
  munmap(m->start, m->length);
  delete m;
}

// An image of `size` in memory of its own, returned to the system when the last copy goes. A
// screen-sized one is asked for in huge pages: the first writes to 8 MB of fresh memory cost
// ~23 ms in 4 KB pages here, 6 ms in 2 MB ones.
QImage fresh_image(QSize size) {
  const int bytes_per_line = 4 * size.width();
  const size_t bytes = static_cast<size_t>(bytes_per_line) * size.height();
  if (bytes < kHugePage) return QImage(size, QImage::Format_RGB32);
  const size_t length = bytes + kHugePage;  // room to start on a huge page boundary
  void* start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) return {};
  auto* data = reinterpret_cast<uchar*>((reinterpret_cast<uintptr_t>(start) + kHugePage - 1) &
                                        ~(kHugePage - 1));
  madvise(data, bytes, MADV_HUGEPAGE);  // advice: without it the pages are small, nothing worse
  return QImage(data, size.width(), size.height(), bytes_per_line, QImage::Format_RGB32, unmap,
                new Mapping{start, length});
}

void drop_shared(void* pixels) { delete static_cast<std::shared_ptr<unsigned char>*>(pixels); }

bool on_x11_unscaled(const QScreen* screen) {
  return QGuiApplication::platformName() == QLatin1String("xcb") &&
         qFuzzyCompare(screen->devicePixelRatio(), 1.0);
}

}  // namespace

QPixmap grab_screen(QScreen* screen, QRect area) {
  if (screen == nullptr) return {};
  const QRect whole(QPoint(0, 0), screen->geometry().size());
  const QRect wanted = area.isNull() ? whole : area;
  // At ratio 1 logical pixels are device pixels; scaled monitors take Qt's way, which knows
  // their exact device geometry.
  if (on_x11_unscaled(screen) && !wanted.isEmpty() && whole.contains(wanted)) {
    QImage image = fresh_image(wanted.size());
    const QPoint at = screen->geometry().topLeft() + wanted.topLeft();
    if (!image.isNull() && grab_root_area(at.x(), at.y(), image.width(), image.height(),
                                          image.bits(), image.bytesPerLine())) {
      return QPixmap::fromImage(std::move(image));
    }
  }
  return area.isNull() ? screen->grabWindow(0)
                       : screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
}

std::vector<QPixmap> grab_screens(const QList<QScreen*>& screens) {
  QRect all;
  bool in_place = true;
  for (QScreen* screen : screens) {
    in_place = in_place && screen != nullptr && on_x11_unscaled(screen);
    if (screen != nullptr) all |= screen->geometry();
  }
  // One request for every monitor: each is a part of the root window, and at ratio 1 logical
  // pixels are device pixels.
  const RootPixels grab = in_place && !all.isEmpty()
                              ? grab_root_area_in_place(all.x(), all.y(), all.width(), all.height())
                              : RootPixels();
  std::vector<QPixmap> pictures;
  for (QScreen* screen : screens) {
    if (grab.pixels == nullptr) {
      pictures.push_back(grab_screen(screen));
      continue;
    }
    const QRect area = screen->geometry().translated(-all.topLeft());
    uchar* first = grab.pixels.get() + static_cast<size_t>(area.y()) * grab.bytes_per_line +
                   4 * static_cast<size_t>(area.x());
    QImage picture(first, area.width(), area.height(), grab.bytes_per_line, QImage::Format_RGB32,
                   drop_shared, new std::shared_ptr<unsigned char>(grab.pixels));
    pictures.push_back(QPixmap::fromImage(std::move(picture)));
  }
  return pictures;
}
