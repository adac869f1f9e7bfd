#include "screen_shots_win.h"

#include <QApplication>
#include <QColor>
#include <QCursor>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QScreen>
#include <QWindow>

#include "capture_geometry.h"
#include "compositor.h"
#include "desktop_geometry.h"
#include "get_content.h"
#include "pixmap_to_png.h"

namespace {

constexpr qreal kVeilOpacity = 0.05;

std::string recognize_with_service(const std::string& APP_ID, const std::string& API_KEY,
                                   const std::string& SECRET_KEY,
                                   const std::optional<std::string>& img_path,
                                   const std::optional<std::string>& img_byte, bool is_precision) {
  return orc::get_content(APP_ID, API_KEY, SECRET_KEY, img_path, img_byte, is_precision);
}

// The primary monitor first, then the others in Qt's order.
QList<QScreen*> screens_primary_first() {
  QList<QScreen*> screens = QGuiApplication::screens();
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary != nullptr && screens.removeOne(primary)) screens.prepend(primary);
  return screens;
}

// Window 0 is the part of the desktop that the monitor shows, wherever it lies; the desktop
// window itself would give the whole desktop from its origin, every monitor at once.
QPixmap grab_screen(QScreen* screen) { return screen->grabWindow(0); }

// Full screen on `screen`: placed there first, or the window manager puts it on the monitor
// with the pointer.
void cover(QWidget* window, QScreen* screen) {
  window->winId();
  window->windowHandle()->setScreen(screen);
  window->setGeometry(screen->geometry());
}

}  // namespace

// The overlay's window on a monitor other than the primary: it shows that monitor's snapshot
// and hands its input to the overlay, which keeps the one selection.
class ScreenShotsWin::Pane : public QWidget {
 public:
  Pane(ScreenShotsWin* overlay, int screen) : overlay_(overlay), screen_(screen) {
    setWindowFlags(Qt::WindowStaysOnTopHint);
    setWindowOpacity(overlay->windowOpacity());
    setCursor(QCursor(Qt::CrossCursor));
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override { overlay_->press(screen_, event); }
  void mouseReleaseEvent(QMouseEvent* event) override { overlay_->release(screen_, event); }
  void mouseMoveEvent(QMouseEvent* event) override { overlay_->move(screen_, event); }
  void keyPressEvent(QKeyEvent* event) override { overlay_->keyPressEvent(event); }
  void paintEvent(QPaintEvent*) override { overlay_->paint(screen_, this); }
  void closeEvent(QCloseEvent*) override { overlay_->close(); }

 private:
  ScreenShotsWin* overlay_;
  int screen_;
};

ScreenShotsWin::ScreenShotsWin(const QString& APP_ID, const QString& API_KEY,
                               const QString& SECRET_KEY, std::function<void()> content_single,
                               bool is_precision)
    : QWidget(nullptr),
      content_single(std::move(content_single)),
      is_precision(is_precision),
      APP_ID(APP_ID),
      API_KEY(API_KEY),
      SECRET_KEY(SECRET_KEY),
      recognizer(recognize_with_service) {
  initUI();
  start = QPoint(0, 0);
  end = QPoint(0, 0);
  content.reset();
  setCursor(QCursor(Qt::CrossCursor));
}

ScreenShotsWin::~ScreenShotsWin() = default;

void ScreenShotsWin::initUI() {
  setWindowFlags(Qt::WindowStaysOnTopHint);
  setWindowOpacity(0.05);
  connect(
      this, &ScreenShotsWin::oksignal, this, [this] { screenshots(start, end); },
      Qt::DirectConnection);
}

void ScreenShotsWin::set_snapshot(const QPixmap& snapshot) {
  snapshots_.front() = snapshot;
  update();
}

void ScreenShotsWin::set_snapshots(const std::vector<QPixmap>& snapshots) {
  if (snapshots.empty()) return;
  snapshots_ = snapshots;
  update_all();
}

void ScreenShotsWin::showEvent(QShowEvent* event) {
  // Show events come before the window is mapped, so the screen is still uncovered here.
  if (!event->spontaneous() && screen_geometry_.empty()) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
      composited_ = x11_compositor_running();
    }
    const QList<QScreen*> screens = screens_primary_first();
    // Pictures handed in by the creator serve only for the same monitors.
    if (snapshots_.size() != static_cast<size_t>(std::max(1, screens.size()))) {
      snapshots_.assign(std::max(1, screens.size()), QPixmap());
    }
    for (int i = 0; i < screens.size(); ++i) {
      screen_geometry_.push_back(screens[i]->geometry());
      if (snapshots_[i].isNull()) snapshots_[i] = grab_screen(screens[i]);
    }
    if (!screens.isEmpty()) cover(this, screens.front());
    // Every snapshot is taken before any of the overlay's windows covers its monitor.
    for (int i = 1; i < screens.size(); ++i) {
      panes_.push_back(std::make_unique<Pane>(this, i));
      cover(panes_.back().get(), screens[i]);
    }
    for (auto& pane : panes_) pane->showFullScreen();
  } else if (!event->spontaneous()) {
    // Shown again after a close: the monitors' windows come back with it.
    for (auto& pane : panes_) pane->showFullScreen();
  }
  QWidget::showEvent(event);
}

void ScreenShotsWin::hideEvent(QHideEvent* event) {
  // Closing the overlay on one monitor closes it on all of them.
  if (!event->spontaneous()) {
    for (auto& pane : panes_) pane->hide();
  }
  QWidget::hideEvent(event);
}

void ScreenShotsWin::keyPressEvent(QKeyEvent* event) {
  // Esc cancels like a click without a drag, on whichever monitor has the focus.
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ScreenShotsWin::mousePressEvent(QMouseEvent* event) { press(0, event); }
void ScreenShotsWin::mouseReleaseEvent(QMouseEvent* event) { release(0, event); }
void ScreenShotsWin::mouseMoveEvent(QMouseEvent* event) { move(0, event); }
void ScreenShotsWin::paintEvent(QPaintEvent*) { paint(0, this); }

void ScreenShotsWin::press(int screen, QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  drag_screen_ = screen;
  start = event->pos();
}

void ScreenShotsWin::release(int screen, QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || screen != drag_screen_) return;
  end = event->pos();
  const int w = end.x() - start.x();
  const int h = end.y() - start.y();
  if (w == 0 && h == 0) {
    close();
  } else {
    emit oksignal();
  }
  update_all();
}

void ScreenShotsWin::move(int screen, QMouseEvent* event) {
  if ((event->buttons() & Qt::LeftButton) && screen == drag_screen_) {
    end = event->pos();
    update_all();
  }
}

void ScreenShotsWin::update_all() {
  update();
  for (auto& pane : panes_) pane->update();
}

std::vector<ScreenArea> ScreenShotsWin::areas() const {
  std::vector<ScreenArea> areas;
  for (size_t i = 0; i < snapshots_.size(); ++i) {
    const QPoint origin = i < screen_geometry_.size() ? screen_geometry_[i].topLeft() : QPoint();
    // Qt keeps each monitor's top left corner in device pixels as its logical position.
    areas.push_back({QRect(origin, snapshots_[i].size()), snapshots_[i].devicePixelRatio()});
  }
  return areas;
}

void ScreenShotsWin::paint(int screen, QWidget* surface) {
  QPainter painter(surface);
  if (!composited_ && static_cast<size_t>(screen) < snapshots_.size()) {
    // Paint what a compositor would show: the screen, with the overlay at 5 % over it.
    painter.drawPixmap(0, 0, snapshots_[screen]);
    painter.setOpacity(kVeilOpacity);
    painter.fillRect(surface->rect(), surface->palette().window());
    painter.setOpacity(1.0);
  }
  painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
  painter.setBrush(QColor(200, 0, 0));
  if (screen == drag_screen_ && snapshots_.size() == 1) {
    painter.drawRect(start.x(), start.y(), end.x() - start.x(), end.y() - start.y());
  } else {
    // The selection as this monitor shows its part of it.
    const std::vector<ScreenArea> all = areas();
    const QPoint reach = selection_end(all, drag_screen_, start, end);
    if (static_cast<size_t>(drag_screen_) >= all.size() ||
        static_cast<size_t>(screen) >= all.size()) {
      return;
    }
    const ScreenArea& from = all[drag_screen_];
    const ScreenArea& here = all[screen];
    const auto local = [&](QPoint p) {
      const QPointF device = QPointF(from.device.topLeft()) + QPointF(p) * from.ratio;
      return ((device - QPointF(here.device.topLeft())) / here.ratio).toPoint();
    };
    const QPoint a = local(start);
    const QPoint b = local(reach);
    painter.drawRect(a.x(), a.y(), b.x() - a.x(), b.y() - a.y());
  }
}

QImage ScreenShotsWin::cut_selection(QPoint start, QPoint end) const {
  const DeviceSelection selection = device_selection(areas(), drag_screen_, start, end);
  if (selection.empty()) return {};
  if (selection.pieces.size() == 1) {
    const DevicePiece& piece = selection.pieces.front();
    QImage image = snapshots_[piece.screen].copy(piece.source).toImage();
    if (image.size() == selection.size) return image;
  }
  // Across monitors: each piece at its place; what lies on no monitor stays black.
  QImage image(selection.size, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  for (const DevicePiece& piece : selection.pieces) {
    QImage part = snapshots_[piece.screen].copy(piece.source).toImage();
    part.setDevicePixelRatio(1.0);
    painter.drawImage(piece.target, part);
  }
  return image;
}

void ScreenShotsWin::screenshots(QPoint start, QPoint end) {
  // A line-shaped selection has no pixels to recognise: it cancels like a click.
  if (start.x() == end.x() || start.y() == end.y()) {
    close();
    return;
  }
  QDesktopWidget* desktop = QApplication::desktop();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (desktop == nullptr || screen == nullptr) {
    close();
    return;
  }
  setWindowOpacity(0.0);
  for (auto& pane : panes_) pane->setWindowOpacity(0.0);
  // The selection comes from the pictures taken before the overlay covered the screen: a grab
  // now would show the overlay itself (no compositor) or race the compositor's repaint.
  if (snapshots_.front().isNull()) snapshots_.front() = grab_screen(screen);
  const QImage selected = cut_selection(start, end);
  if (selected.isNull()) {  // wholly off the screen
    close();
    return;
  }
  // Held once, as the recogniser takes it: the encoder's array is freed here instead of lying
  // beside its copy for the whole exchange (6 MB for a full screen).
  const std::optional<std::string> png = QPixmap2QByteArray()(selected).toStdString();
  content = QString::fromStdString(recognize(png));
  content_single();
  close();
}

std::string ScreenShotsWin::recognize(const std::optional<std::string>& png) {
  // An exception must not unwind through Qt's event handling and leave a transparent overlay
  // over the screen: it is shown as a failed recognition.
  try {
    return recognizer(APP_ID.toStdString(), API_KEY.toStdString(), SECRET_KEY.toStdString(),
                      std::nullopt, png, is_precision);
  } catch (...) {
    return orc::kErrorMessage;
  }
}
