#include "windows/screen_shots_win.h"

#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QColor>
#include <QCursor>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QRegion>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include "capture/capture_geometry.h"
#include "capture/desktop_geometry.h"
#include "capture/screen_grab.h"
#include "common/free_memory.h"
#include "overlay_hint.h"

namespace {

// Outside the selection the screen is shown darker; the selection itself as it is.
const QColor kDim(0, 0, 0, 110);
const QColor kBorder(0, 160, 255);
const QColor kLabelBackground(0, 0, 0, 190);
constexpr int kLabelPadding = 4;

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
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_QuitOnClose, false);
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

ScreenShotsWin::ScreenShotsWin(std::function<void()> content_single, bool is_precision)
    : QWidget(nullptr), content_single(std::move(content_single)), is_precision(is_precision) {
  initUI();
  start = QPoint(0, 0);
  end = QPoint(0, 0);
  content.reset();
  setCursor(QCursor(Qt::CrossCursor));
}

ScreenShotsWin::~ScreenShotsWin() = default;

void ScreenShotsWin::initUI() {
  setWindowFlags(Qt::WindowStaysOnTopHint);
  // Every pixel is painted from the snapshot: nothing of the window system's background shows.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Closing the overlay never ends the program, also when it was the one window on the screen
  // (the main window withdrawn on a desktop without a window manager).
  setAttribute(Qt::WA_QuitOnClose, false);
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
  update();
  for (auto& pane : panes_) pane->update();
}

void ScreenShotsWin::showEvent(QShowEvent* event) {
  // Show events come before the window is mapped, so the screen is still uncovered here.
  if (!event->spontaneous() && screen_geometry_.empty()) {
    const QList<QScreen*> screens = screens_primary_first();
    // Pictures handed in by the creator serve only for the same monitors.
    const size_t count = std::max(1, screens.size());
    if (snapshots_.size() != count || snapshots_.front().isNull()) {
      snapshots_ = grab_screens(screens);
      if (snapshots_.empty()) snapshots_.assign(1, QPixmap());
    }
    for (QScreen* screen : screens) screen_geometry_.push_back(screen->geometry());
    if (!screens.isEmpty()) cover(this, screens.front());
    // Every snapshot is taken before any of the overlay's windows covers its monitor.
    for (int i = 1; i < screens.size(); ++i) {
      panes_.push_back(std::make_unique<Pane>(this, i));
      cover(panes_.back().get(), screens[i]);
      panes_.back()->showFullScreen();
    }
  }
  QWidget::showEvent(event);
  activateWindow();
}

void ScreenShotsWin::hideEvent(QHideEvent* event) {
  // Closing the overlay on one monitor closes it on all of them.
  if (!event->spontaneous()) {
    for (auto& pane : panes_) pane->hide();
  }
  QWidget::hideEvent(event);
}

void ScreenShotsWin::closeEvent(QCloseEvent* event) {
  // A closed overlay keeps its text, not the pictures of the screen (8 MB each at 1080p), nor
  // the other monitors' windows: shown again, it starts afresh. A window may be closing itself.
  snapshots_.assign(1, QPixmap());
  screen_geometry_.clear();
  for (auto& pane : panes_) {
    pane->hide();
    pane.release()->deleteLater();
  }
  panes_.clear();
  // The pictures were the largest blocks of the heap; glibc keeps such blocks once freed. Given
  // back off the GUI thread, as it walks the whole heap.
  QThreadPool::globalInstance()->start([] { common::give_back_free_memory(); });
  // The window's backing store is a screen's worth of memory shared with the X server, kept
  // while the window exists, hidden or not; shown again, the window sizes it afresh. One pixel,
  // not an empty size: xcb takes QSize()'s -1 as 65535 and asks the server for 16 GiB.
  QTimer::singleShot(0, this, [this] {
    if (!isVisible() && backingStore() != nullptr) backingStore()->resize(QSize(1, 1));
  });
  event->accept();
}

QWidget* ScreenShotsWin::surface(int screen) {
  if (screen == 0) return this;
  return screen > 0 && static_cast<size_t>(screen) <= panes_.size() ? panes_[screen - 1].get()
                                                                    : nullptr;
}

void ScreenShotsWin::mousePressEvent(QMouseEvent* event) { press(0, event); }
void ScreenShotsWin::mouseReleaseEvent(QMouseEvent* event) { release(0, event); }
void ScreenShotsWin::mouseMoveEvent(QMouseEvent* event) { move(0, event); }
void ScreenShotsWin::paintEvent(QPaintEvent*) { paint(0, this); }

void ScreenShotsWin::press(int screen, QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || surface(screen) == nullptr) return;
  drag_screen_ = screen;
  start = event->pos();
}

void ScreenShotsWin::release(int screen, QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || screen != drag_screen_) return;
  end = event->pos();
  const int w = end.x() - start.x();
  const int h = end.y() - start.y();
  if (w == 0 && h == 0) {
    cancel();
  } else {
    emit oksignal();
  }
  update();
  for (auto& pane : panes_) pane->update();
}

void ScreenShotsWin::move(int screen, QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || screen != drag_screen_) return;
  QWidget* here = surface(screen);
  if (here == nullptr) return;
  const QRect before = drawn_area();
  const QRect hint_before = overlay_hint_rect(fontMetrics(), rect(), shown_selection(0));
  end = event->pos();
  here->update(QRegion(before).united(drawn_area()));
  // The hint gets out of the selection's way: both places it held are repainted.
  const QRect hint_after = overlay_hint_rect(fontMetrics(), rect(), shown_selection(0));
  if (hint_after != hint_before) update(QRegion(hint_before).united(hint_after));
  // A selection may reach into the other monitors: they are repainted whole.
  if (screen != 0) update();
  for (size_t i = 0; i < panes_.size(); ++i) {
    if (static_cast<int>(i) + 1 != screen) panes_[i]->update();
  }
}

void ScreenShotsWin::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    cancel();  // as a click without a drag, on whichever monitor has the focus
    return;
  }
  QWidget::keyPressEvent(event);
}

std::vector<ScreenArea> ScreenShotsWin::areas() const {
  std::vector<ScreenArea> areas;
  for (size_t i = 0; i < snapshots_.size(); ++i) {
    const QPoint origin = i < screen_geometry_.size() ? screen_geometry_[i].topLeft() : QPoint();
    // Qt keeps each monitor's top left corner in device pixels as its logical position.
    const qreal ratio =
        snapshots_[i].isNull() ? devicePixelRatioF() : snapshots_[i].devicePixelRatio();
    areas.push_back({QRect(origin, snapshots_[i].size()), ratio});
  }
  return areas;
}

QRect ScreenShotsWin::shown_selection(int screen) const {
  const std::vector<ScreenArea> all = areas();
  const QPoint reach = selection_end(all, drag_screen_, start, end);
  if (screen == drag_screen_) return selection_rect(start, reach);
  if (static_cast<size_t>(std::max(screen, drag_screen_)) >= all.size()) return {};
  // Through device pixels: the monitors may differ in scale.
  const ScreenArea& from = all[drag_screen_];
  const ScreenArea& here = all[screen];
  const auto local = [&](QPoint p) {
    const QPointF device = QPointF(from.device.topLeft()) + QPointF(p) * from.ratio;
    return ((device - QPointF(here.device.topLeft())) / here.ratio).toPoint();
  };
  return selection_rect(local(start), local(reach));
}

QRect ScreenShotsWin::drawn_area() const {
  const QRect selection = shown_selection(drag_screen_);
  const QWidget* here = const_cast<ScreenShotsWin*>(this)->surface(drag_screen_);
  const QRect screen = here != nullptr ? here->rect() : rect();
  const QSize label = fontMetrics().size(0, size_label(QSize(99999, 99999))) +
                      QSize(2 * kLabelPadding, 2 * kLabelPadding);
  return selection.adjusted(-2, -2, 2, 2)
      .united(QRect(label_position(selection, label, screen), label));
}

void ScreenShotsWin::paint(int screen, QWidget* window) {
  QPainter painter(window);
  if (static_cast<size_t>(screen) < snapshots_.size()) {
    painter.drawPixmap(0, 0, snapshots_[screen]);
  }
  const QRect selection = shown_selection(screen);
  for (const QRect& part : QRegion(window->rect()).subtracted(QRegion(selection))) {
    painter.fillRect(part, kDim);
  }
  // How to select and cancel, once, on the primary monitor.
  if (screen == 0) paint_overlay_hint(painter, window->rect(), selection);
  if (selection.isEmpty()) return;

  painter.setPen(QPen(kBorder, 1, Qt::SolidLine));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(selection.adjusted(-1, -1, 0, 0));  // just outside the selected pixels
  if (screen != drag_screen_) return;                  // the size shows once, where the drag began

  const QSize device = snapshots_[std::min<size_t>(drag_screen_, snapshots_.size() - 1)].isNull()
                           ? selection.size() * window->devicePixelRatioF()
                           : device_selection(areas(), drag_screen_, start, end).size;
  const QString text = size_label(device);
  const QSize label =
      painter.fontMetrics().size(0, text) + QSize(2 * kLabelPadding, 2 * kLabelPadding);
  const QRect box(label_position(selection, label, window->rect()), label);
  painter.fillRect(box, kLabelBackground);
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, text);
}

QImage ScreenShotsWin::cut_selection(QPoint start, QPoint end) const {
  const DeviceSelection selection = device_selection(areas(), drag_screen_, start, end);
  if (selection.empty()) return {};
  if (selection.pieces.size() == 1) {
    const DevicePiece& piece = selection.pieces.front();
    return snapshots_[piece.screen].copy(piece.source).toImage();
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
  // Lines, selections wholly off the screen and a missing picture have no pixels to recognise:
  // they end like a click.
  // The selection comes from the pictures taken before the overlay covered the screen.
  QImage selected = engine != nullptr ? cut_selection(start, end) : QImage();
  if (selected.isNull()) {
    cancel();
    return;
  }
  close();  // off the screen now, whatever the engine does
  task_ = std::make_unique<RecognitionTask>(
      engine, std::move(selected), is_precision ? orc::Quality::kAccurate : orc::Quality::kStandard,
      layout, codes, [this](const orc::Recognition& result) { deliver(result); });
  if (recognition_started) recognition_started();
}

void ScreenShotsWin::cancel() {
  close();
  if (cancelled) cancelled();
}

void ScreenShotsWin::deliver(const orc::Recognition& result) {
  content = QString::fromStdString(result.text);
  content_failed = !result.ok();
  content_single();
  close();
}
