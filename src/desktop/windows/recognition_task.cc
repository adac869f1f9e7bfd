#include "windows/recognition_task.h"

#include <string>
#include <utility>

#include <QThreadPool>
#include <QtConcurrent>

#include "capture/pixmap_to_png.h"

RecognitionTask::RecognitionTask(std::shared_ptr<orc::Engine> engine, QImage image,
                                 orc::Quality quality, orc::Layout layout,
                                 std::function<void(const orc::Recognition&)> done)
    : cancelled_(std::make_shared<std::atomic<bool>>(false)), done_(std::move(done)) {
  QObject::connect(&watcher_, &QFutureWatcherBase::finished, [this] {
    const std::optional<orc::Recognition> result = watcher_.result();
    if (!result || !pending()) return;
    auto done = std::move(done_);
    done_ = nullptr;
    done(*result);
  });
  watcher_.setFuture(QtConcurrent::run(
      QThreadPool::globalInstance(),
      [cancelled = cancelled_, engine = std::move(engine), image = std::move(image), quality,
       layout]() mutable -> std::optional<orc::Recognition> {
        if (*cancelled) return std::nullopt;
        orc::Job job;
        job.png = QPixmap2QByteArray()(image).toStdString();
        image = QImage();  // the pixels are not needed during the exchange
        job.quality = quality;
        job.layout = layout;
        job.cancelled = [cancelled] { return cancelled->load(); };
        std::optional<orc::Recognition> result = engine->recognise(job);
        engine.reset();  // here, not in the task's destruction on some later thread
        return result;
      }));
}

RecognitionTask::~RecognitionTask() { cancel(); }

void RecognitionTask::cancel() {
  *cancelled_ = true;
  done_ = nullptr;
}

bool RecognitionTask::pending() const { return !*cancelled_ && done_ != nullptr; }

bool RecognitionTask::wait_for_all(int timeout_ms) {
  return QThreadPool::globalInstance()->waitForDone(timeout_ms);
}
