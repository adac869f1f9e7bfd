#include "windows/recognition_task.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>

#include "capture/pixmap_to_png.h"

struct RecognitionTask::Shared {
  std::atomic<bool> cancelled{false};
  // Touched on the GUI thread only.
  std::function<void(const orc::Recognition&)> done;
};

namespace {

// The worker threads still running, and whether the application object they post to is gone.
struct Workers {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
  bool app_gone = false;
  const QCoreApplication* watched = nullptr;
};

Workers& workers() {
  static Workers* all = new Workers;  // outlives every thread: never destroyed
  return *all;
}

// A thread that outlived wait_for_all must not post to a destroyed application object.
void watch_application() {
  Workers& w = workers();
  std::lock_guard<std::mutex> lock(w.mutex);
  if (w.watched == QCoreApplication::instance()) return;
  w.watched = QCoreApplication::instance();
  w.app_gone = false;
  qAddPostRoutine([] {
    Workers& w = workers();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.app_gone = true;
  });
}

}  // namespace

RecognitionTask::RecognitionTask(std::shared_ptr<orc::Engine> engine, QImage image,
                                 orc::Quality quality, orc::Layout layout,
                                 std::function<void(const orc::Recognition&)> done)
    : shared_(std::make_shared<Shared>()) {
  shared_->done = std::move(done);
  watch_application();
  {
    std::lock_guard<std::mutex> lock(workers().mutex);
    ++workers().running;
  }
  std::thread([shared = shared_, engine = std::move(engine), image = std::move(image), quality,
               layout]() mutable {
    {
      orc::Job job;
      job.png = QPixmap2QByteArray()(image).toStdString();
      image = QImage();  // the pixels are not needed during the exchange
      job.quality = quality;
      job.layout = layout;
      job.cancelled = [shared] { return shared->cancelled.load(); };
      orc::Recognition result =
          shared->cancelled ? orc::Recognition{orc::Recognition::Outcome::kCancelled, {}, {}, {}}
                            : engine->recognise(job);
      engine.reset();
      std::lock_guard<std::mutex> lock(workers().mutex);
      if (!shared->cancelled && !workers().app_gone) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [shared, result = std::move(result)] {
              if (shared->cancelled || !shared->done) return;
              auto done = std::move(shared->done);
              shared->done = nullptr;
              done(result);
            },
            Qt::QueuedConnection);
      }
    }
    shared.reset();
    Workers& w = workers();
    std::lock_guard<std::mutex> lock(w.mutex);
    --w.running;
    w.ended.notify_all();
  }).detach();
}

RecognitionTask::~RecognitionTask() { cancel(); }

void RecognitionTask::cancel() {
  shared_->cancelled = true;
  shared_->done = nullptr;
}

bool RecognitionTask::pending() const { return !shared_->cancelled && shared_->done != nullptr; }

bool RecognitionTask::wait_for_all(int timeout_ms) {
  Workers& w = workers();
  std::unique_lock<std::mutex> lock(w.mutex);
  return w.ended.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [&w] { return w.running == 0; });
}
