#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ppocr/ort_abi.h"

namespace orc::ppocr {

inline constexpr char kRuntimeLibraryName[] = "libonnxruntime.so.1";

// A dense float tensor, row-major.
struct Tensor {
  std::vector<std::int64_t> shape;
  std::vector<float> data;
};

// ONNX Runtime, loaded from a file this program ships, with the one environment a process has.
// Shared by the sessions made with it; once the last owner lets go, the environment is released
// and the library unloaded (25 MB of code the process keeps resident otherwise), and the next
// load maps it afresh. A process has at most one loaded at a time.
class OnnxRuntime {
 public:
  struct Load {
    std::shared_ptr<const OnnxRuntime> runtime;  // null: see missing / problem
    bool missing = false;                        // none of the paths holds the library
    std::string problem;                         // found but refused or not loadable, and why

    static Load loaded(std::shared_ptr<const OnnxRuntime> runtime) {
      return {std::move(runtime), false, {}};
    }
    static Load not_found() { return {nullptr, true, {}}; }
    static Load failed(std::string why) { return {nullptr, false, std::move(why)}; }
  };
  // The first of `paths` that exists is loaded, after the same ownership checks as the engines'
  // module, unless a runtime is loaded already; a failed load is tried again on the next call.
  static Load load(const std::vector<std::string>& paths);
  // Whether the library is mapped into this process now (read from /proc/self/maps).
  static bool mapped();

  OnnxRuntime() = default;
  ~OnnxRuntime();
  OnnxRuntime(const OnnxRuntime&) = delete;
  OnnxRuntime& operator=(const OnnxRuntime&) = delete;

  const ort::Api* api() const { return api_; }
  ort::Env* env() const { return env_; }
  const ort::MemoryInfo* cpu() const { return cpu_; }
  // The runtime's message of a failed call; releases `status`.
  std::string take_error(ort::Status* status) const;

 private:
  void* library_ = nullptr;
  const ort::Api* api_ = nullptr;
  ort::Env* env_ = nullptr;
  ort::MemoryInfo* cpu_ = nullptr;
};

// One model, run on the calling thread only (one intra-op thread): the same input gives the same
// output every run, and a busy two-core machine is not made busier. Run may be called from
// several threads at once.
class OnnxSession {
 public:
  ~OnnxSession();
  OnnxSession(const OnnxSession&) = delete;
  OnnxSession& operator=(const OnnxSession&) = delete;

  // Null with `why` set when the model cannot be read.
  static std::unique_ptr<OnnxSession> open(std::shared_ptr<const OnnxRuntime> runtime,
                                           const std::string& path, std::string* why);
  // The model's first output for `input` as its first input; false with `why` on failure.
  bool run(Tensor& input, Tensor* output, std::string* why) const;

 private:
  explicit OnnxSession(std::shared_ptr<const OnnxRuntime> runtime)
      : owner_(std::move(runtime)), runtime_(*owner_) {}
  const std::shared_ptr<const OnnxRuntime> owner_;  // kept loaded while the session lives
  const OnnxRuntime& runtime_;
  ort::Session* session_ = nullptr;
  std::string input_name_;
  std::string output_name_;
};

}  // namespace orc::ppocr
