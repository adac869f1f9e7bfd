#include "capture/screen_grab.h"

#include <QGuiApplication>
#include <QScreen>

QList<QScreen*> screens_primary_first() {
  QList<QScreen*> screens = QGuiApplication::screens();
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary != nullptr && screens.removeOne(primary)) screens.prepend(primary);
  return screens;
}

QPixmap grab_screen(QScreen* screen, QRect area) {
  if (screen == nullptr) return {};
  return area.isNull() ? screen->grabWindow(0)
                       : screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
}

std::vector<QPixmap> grab_screens(const QList<QScreen*>& screens) {
  std::vector<QPixmap> pictures;
  for (QScreen* screen : screens) pictures.push_back(grab_screen(screen));
  return pictures;
}
