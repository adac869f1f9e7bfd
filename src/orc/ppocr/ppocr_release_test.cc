// The PP-OCR engine letting its models and the runtime go when idle, in a process of its own:
// nothing else here may hold the runtime.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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

// The runtime's official build records usage events under the user's home and sends them to its
// maker unless told not to: a recognition here leaves nothing there, the engine tells it itself.
TEST(PpocrRelease, RuntimeRecordsNothingOfItsOwn) {
  if (!parts_staged()) GTEST_SKIP() << "ONNX Runtime or the models are not staged in this build";
  unsetenv("ORT_DISABLE_TELEMETRY");  // as a program that never heard of it
  namespace fs = std::filesystem;
  const fs::path home = fs::temp_directory_path() / ("ppocr-home-" + std::to_string(getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  {
    PpocrEngine engine(shipped_ppocr_files(), PpocrLimits{});
    Job job;
    job.png =
        text_crops::png(text_crops::render({"Home"}, {"DejaVu Sans", 16, false})).toStdString();
    job.layout = Layout::kLines;
    EXPECT_EQ(engine.recognise(job).text, "Home");
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(home)) left.push_back(entry.path());
  EXPECT_TRUE(left.empty()) << left.front();
  fs::remove_all(home);
}

}  // namespace
}  // namespace orc
