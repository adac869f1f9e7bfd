#include "windows/recognition_task.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <QThreadPool>
#include <QtConcurrent>

#include "capture/pixmap_to_png.h"
#include "common/free_memory.h"

// The job and its result cross between the GUI thread and the pool's under `mutex`, a lock the
// thread sanitizer sees (Qt's own are futexes it does not).
struct RecognitionTask::Shared {
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  std::shared_ptr<orc::Engine> engine;
  QImage image;
  orc::Quality quality = orc::Quality::kStandard;
  orc::Layout layout = orc::Layout::kParagraphs;
  bool codes = true;
  std::optional<orc::Recognition> result;  // nothing when cancelled before it began
};

RecognitionTask::RecognitionTask(std::shared_ptr<orc::Engine> engine, QImage image,
                                 orc::Quality quality, orc::Layout layout, bool codes,
                                 std::function<void(const orc::Recognition&)> done)
    : shared_(std::make_shared<Shared>()), done_(std::move(done)) {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->engine = std::move(engine);
    shared_->image = std::move(image);
    shared_->quality = quality;
    shared_->layout = layout;
    shared_->codes = codes;
  }
  QObject::connect(&watcher_, &QFutureWatcherBase::finished, [this] {
    std::optional<orc::Recognition> result;
    {
      std::lock_guard<std::mutex> lock(shared_->mutex);
      result = std::move(shared_->result);
    }
    if (!result || !pending()) return;
    auto done = std::move(done_);
    done_ = nullptr;
    done(*result);
  });
  watcher_.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [shared = shared_] {
    std::unique_lock<std::mutex> lock(shared->mutex);
    std::shared_ptr<orc::Engine> engine = std::move(shared->engine);
    QImage image = std::move(shared->image);
    orc::Job job;
    job.quality = shared->quality;
    job.layout = shared->layout;
    job.codes = shared->codes;
    lock.unlock();
    if (shared->cancelled) return;
    job.png = QPixmap2QByteArray()(image).toStdString();
    image = QImage();  // the pixels are not needed during the exchange
    job.cancelled = [shared] { return shared->cancelled.load(); };
    std::optional<orc::Recognition> result = engine->recognise(job);
    engine.reset();  // here, not in the task's destruction on some later thread
    job = orc::Job();
    // The picture, its PNG and the engine's buffers are freed: the program may idle from here.
    common::give_back_free_memory();
    lock.lock();
    shared->result = std::move(result);
  }));
}

RecognitionTask::~RecognitionTask() { cancel(); }

void RecognitionTask::cancel() {
  shared_->cancelled = true;
  done_ = nullptr;
}

bool RecognitionTask::pending() const { return !shared_->cancelled && done_ != nullptr; }

bool RecognitionTask::wait_for_all(int timeout_ms) {
  return QThreadPool::globalInstance()->waitForDone(timeout_ms);
}
