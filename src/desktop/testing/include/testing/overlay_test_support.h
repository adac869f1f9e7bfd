#pragma once

// Shared by the front end's tests: a recording engine in place of the service, a screen picture
// whose every pixel tells where it came from, and mouse drags that Qt delivers like real ones.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QWidget>
#include <QWindow>
#include <QtTest>

#include "orc/engine.h"

// Stands in for an engine; records every job and answers with `reply`. Runs on the recognition
// thread: read the records through jobs() on the GUI thread once the text has arrived.
class FakeEngine : public orc::Engine {
 public:
  struct Seen {
    std::string png;
    orc::Quality quality;
    orc::Layout layout;
    bool codes;
  };

  orc::Recognition recognise(const orc::Job& job) override {
    int index;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      index = static_cast<int>(jobs_.size());
      jobs_.push_back({job.png, job.quality, job.layout, job.codes});
    }
    // The held job answers only when released, cancelled or not: a reply that comes too late.
    while (held_ == index && !released_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Hanging: as a service that never answers, until the job is cancelled.
    while (hang_ && !(job.cancelled && job.cancelled())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (job.cancelled && job.cancelled()) return orc::Recognition::cancelled();
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string text = index < static_cast<int>(replies_.size()) ? replies_[index] : reply_;
    return outcome_ == orc::Recognition::Outcome::kText ? orc::Recognition::recognised(text)
                                                        : orc::Recognition::failure(outcome_, text);
  }

  void set_reply(std::string reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    reply_ = std::move(reply);
  }
  // The reply of the n-th job, in order; later jobs get set_reply's.
  void set_replies(std::vector<std::string> replies) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_ = std::move(replies);
  }
  // Every reply from now on a failure (outcome) or a text (kText, the default).
  void set_outcome(orc::Recognition::Outcome outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    outcome_ = outcome;
  }
  // Where the last warm() ran: the window must never wait for an engine's load.
  void warm() override {
    std::lock_guard<std::mutex> lock(mutex_);
    warmed_on_ = std::this_thread::get_id();
  }
  std::optional<std::thread::id> warmed_on() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return warmed_on_;
  }

  void hold(int job) { held_ = job; }
  void release() { released_ = true; }
  void hang(bool on) { hang_ = on; }
  std::vector<Seen> jobs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Seen> jobs_;
  std::string reply_ = "recognised";
  std::vector<std::string> replies_;
  orc::Recognition::Outcome outcome_ = orc::Recognition::Outcome::kText;
  std::atomic<int> held_{-1};
  std::atomic<bool> released_{false};
  std::atomic<bool> hang_{false};
  std::optional<std::thread::id> warmed_on_;
};

// A screen picture of `logical` size at `ratio` whose pixels encode their own device position.
inline QPixmap position_pattern(QSize logical, qreal ratio = 1.0) {
  QImage image(logical * ratio, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      image.setPixel(x, y, qRgb(x & 0xff, y & 0xff, ((x >> 8) << 4) | (y >> 8)));
    }
  }
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

inline QImage decode_png(const std::string& bytes) {
  QImage image;
  image.loadFromData(QByteArray::fromStdString(bytes), "PNG");
  return image.convertToFormat(QImage::Format_RGB32);
}

inline QImage cut(const QPixmap& pixmap, QRect device_rect) {
  QImage image = pixmap.toImage().copy(device_rect).convertToFormat(QImage::Format_RGB32);
  image.setDevicePixelRatio(1.0);  // PNG files carry no ratio
  return image;
}

// QTest's QWidget overloads deliver no moves; the QWindow ones do, with the button held.
inline void drag(QWidget* widget, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
  QWindow* window = widget->windowHandle();
  QTest::mousePress(window, button, Qt::NoModifier, from);
  QTest::mouseMove(window, (from + to) / 2);
  QTest::mouseMove(window, to);
  QTest::mouseRelease(window, button, Qt::NoModifier, to);
}
