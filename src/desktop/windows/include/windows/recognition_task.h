#pragma once

#include <functional>
#include <memory>

#include <QImage>

#include "orc/engine.h"

// One recognition on a thread of its own, so the GUI thread never waits on an engine or the
// network; the picture is encoded as PNG there too. `done` runs on the GUI thread, at most once,
// and never after cancel() or the task's destruction: a result that comes too late is dropped.
class RecognitionTask {
 public:
  RecognitionTask(std::shared_ptr<orc::Engine> engine, QImage image, orc::Quality quality,
                  orc::Layout layout, std::function<void(const orc::Recognition&)> done);
  // Cancels without waiting: the engine abandons its exchange on its own thread.
  ~RecognitionTask();
  RecognitionTask(const RecognitionTask&) = delete;
  RecognitionTask& operator=(const RecognitionTask&) = delete;

  void cancel();
  // Until `done` has run or the task was cancelled.
  bool pending() const;

  // Waits until the threads of all tasks, cancelled ones included, have ended, or `timeout_ms`
  // ran out; true when none is left. Called before the application object goes: the threads
  // post their results to it.
  static bool wait_for_all(int timeout_ms);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};
