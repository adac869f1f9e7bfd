#pragma once

#include <functional>
#include <memory>

#include <QFutureWatcher>
#include <QImage>

#include "orc/engine.h"

// One recognition on Qt's thread pool (QtConcurrent::run), so the GUI thread never waits on an
// engine or the network; the picture is encoded as PNG there too. `done` runs on the GUI thread,
// at most once, and never after cancel() or the task's destruction: the end of the work comes
// through a watcher the task owns, and goes with it.
class RecognitionTask {
 public:
  RecognitionTask(std::shared_ptr<orc::Engine> engine, QImage image, orc::Quality quality,
                  orc::Layout layout, bool codes,
                  std::function<void(const orc::Recognition&)> done);
  // Cancels without waiting: the engine abandons its exchange on its own thread.
  ~RecognitionTask();
  RecognitionTask(const RecognitionTask&) = delete;
  RecognitionTask& operator=(const RecognitionTask&) = delete;

  void cancel();
  // Until `done` has run or the task was cancelled.
  bool pending() const;

  // Waits until the pool's recognitions, cancelled ones included, have ended, or `timeout_ms`
  // ran out; true when none is left. The application object waits for them too as it goes;
  // this bounds the wait where an engine may not notice a cancel at once.
  static bool wait_for_all(int timeout_ms);

 private:
  // What the pool's thread works on, which may outlive the task.
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::function<void(const orc::Recognition&)> done_;
  QFutureWatcher<void> watcher_;
};
