// The PP-OCR engine letting its models and the runtime go when idle, in a process of its own:
// nothing else here may hold the runtime.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "onnx_runtime.h"
#include "ppocr_engine.h"
#include "text_crops.h"

namespace orc {
namespace {

bool parts_staged() {
  const PpocrFiles files = shipped_ppocr_files();
  struct stat seen;
  return stat(files.runtime_paths.front().c_str(), &seen) == 0 &&
         stat((files.models_directory + "/" + kRecognitionModel).c_str(), &seen) == 0;
}

bool let_go_within(const PpocrEngine& engine, std::chrono::seconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while ((engine.holds_models() || ppocr::OnnxRuntime::mapped()) &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return !engine.holds_models() && !ppocr::OnnxRuntime::mapped();
}

// Warmed, the models are there for the first capture; unused, they are let go with the runtime
// itself (its library unmapped), and the next recognition loads both again.
TEST(PpocrRelease, ModelsAndRuntimeGoWhenIdleAndComeBack) {
  if (!parts_staged()) GTEST_SKIP() << "ONNX Runtime or the models are not staged in this build";
  PpocrLimits limits;
  limits.idle_release = std::chrono::milliseconds(300);
  PpocrEngine idle(shipped_ppocr_files(), limits);
  EXPECT_FALSE(idle.holds_models());
  EXPECT_FALSE(ppocr::OnnxRuntime::mapped());
  idle.warm();
  Job job;
  job.png =
      text_crops::png(text_crops::render({"Again"}, {"DejaVu Sans", 16, false})).toStdString();
  job.layout = Layout::kLines;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(idle.recognise(job).text, "Again");
    EXPECT_TRUE(ppocr::OnnxRuntime::mapped());
    EXPECT_TRUE(let_go_within(idle, std::chrono::seconds(20)));
  }
}

}  // namespace
}  // namespace orc
