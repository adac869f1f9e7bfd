/*
 * Loads ONNX Runtime with dlopen, calls it through the numbered slots of its function table, and
 * runs models with it. OnnxRuntime::load hands out a shared runtime holding the library, its
 * environment and a CPU memory description; a session keeps a share of it, so the library stays
 * mapped until the session is released. Fallible calls return a status, which take_error turns
 * into text and releases; an empty text lets the next step go on. OnnxSession::open reads a model
 * and its input and output names, which run then uses.
 */
#include "ppocr/onnx_runtime.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <utility>

#include "common/offline.h"
#include "shipped/module_trust.h"

namespace orc::ppocr {
namespace {

using ort::entry;
namespace fn = ort::fn;

}  // namespace

// The message belongs to the status, so it is copied before the release. A null status, meaning
// success, gives an empty string, and callers test for that.
std::string OnnxRuntime::take_error(ort::Status* status) const {
  if (status == nullptr) return {};
  const char* message = entry<fn::GetErrorMessage>(api_, ort::kGetErrorMessage)(status);
  std::string text = message != nullptr ? message : "";
  entry<fn::Release<ort::Status>>(api_, ort::kReleaseStatus)(status);
  return text;
}

OnnxRuntime::Load OnnxRuntime::load(const std::vector<std::string>& paths) {
  static std::mutex mutex;
  // Weak, so that this does not itself keep the library loaded: once the last owner is gone,
  // lock() gives null and the next call loads again. The mutex makes a second thread wait for a
  // load in progress and then share the runtime it made.
  static std::weak_ptr<const OnnxRuntime> current;
  std::lock_guard<std::mutex> lock(mutex);
  for (const std::string& path : paths) {
    struct stat seen;
    // Only a path that stat fails on moves the search to the next; a file that exists but is
    // refused or fails to load ends it.
    if (stat(path.c_str(), &seen) != 0) continue;
    // A process has one runtime: the one loaded is the one, wherever it is asked for again.
    if (std::shared_ptr<const OnnxRuntime> kept = current.lock()) return Load::loaded(kept);
    const ModuleTrust trust = check_module_trust(path);
    if (!trust.trusted) return Load::failed(path + "：" + trust.reason);
    // Told before it starts, which is when it would begin to record.
    common::keep_libraries_offline();
    auto runtime = std::make_shared<OnnxRuntime>();
    // RTLD_NOW makes unresolved symbols fail here, with a message, instead of at a later call.
    // From here on an early return drops the only owner, and the destructor undoes whatever has
    // been made so far.
    runtime->library_ = dlopen(trust.real_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (runtime->library_ == nullptr) {
      const char* reason = dlerror();
      return Load::failed(path + "：" + (reason != nullptr ? reason : "无法载入"));
    }
    auto get_base =
        reinterpret_cast<ort::GetApiBaseFn>(dlsym(runtime->library_, ort::kGetApiBaseSymbol));
    const ort::ApiBase* base = get_base != nullptr ? get_base() : nullptr;
    const ort::Api* api = base != nullptr ? base->GetApi(ort::kApiVersion) : nullptr;
    if (api == nullptr) return Load::failed(path + "：不是可用的 ONNX Runtime 库");
    runtime->api_ = api;
    std::string why = runtime->take_error(entry<fn::CreateEnv>(api, ort::kCreateEnv)(
        ort::kLoggingLevelError, "kesto-grab", &runtime->env_));
    if (why.empty()) {
      // As well, should a build not heed the environment.
      why = runtime->take_error(
          entry<fn::DisableTelemetryEvents>(api, ort::kDisableTelemetryEvents)(runtime->env_));
    }
    if (why.empty()) {
      why = runtime->take_error(entry<fn::CreateCpuMemoryInfo>(api, ort::kCreateCpuMemoryInfo)(
          ort::kArenaAllocator, ort::kMemTypeDefault, &runtime->cpu_));
    }
    if (!why.empty()) return Load::failed(path + "：" + why);
    current = runtime;
    return Load::loaded(std::move(runtime));
  }
  return Load::not_found();
}

// Objects go before the library, since the functions that release them live in it. Members still
// null after a failed load are skipped, so the table is not read when it was never obtained.
OnnxRuntime::~OnnxRuntime() {
  if (cpu_ != nullptr) entry<fn::Release<ort::MemoryInfo>>(api_, ort::kReleaseMemoryInfo)(cpu_);
  if (env_ != nullptr) entry<fn::Release<ort::Env>>(api_, ort::kReleaseEnv)(env_);
  // With one thread per session the runtime has started no threads of its own, so nothing of
  // it runs once its last session is gone. glibc keeps the library mapped while a live thread
  // still has its thread-local objects to destroy; it goes when that thread has ended.
  if (library_ != nullptr) dlclose(library_);
}

bool OnnxRuntime::mapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    // A substring match, so a longer file name containing the library's name counts too.
    if (line.find(kRuntimeLibraryName) != std::string::npos) return true;
  }
  return false;
}

OnnxSession::~OnnxSession() {
  // This runs before the members are destroyed, so owner_ still keeps the library mapped for the
  // call.
  if (session_ != nullptr) {
    entry<fn::Release<ort::Session>>(runtime_.api(), ort::kReleaseSession)(session_);
  }
}

std::unique_ptr<OnnxSession> OnnxSession::open(std::shared_ptr<const OnnxRuntime> owner,
                                               const std::string& path, std::string* why) {
  const OnnxRuntime& runtime = *owner;
  const ort::Api* api = runtime.api();
  ort::SessionOptions* options = nullptr;
  std::string error = runtime.take_error(
      entry<fn::CreateSessionOptions>(api, ort::kCreateSessionOptions)(&options));
  if (!error.empty()) {
    *why = error;
    return nullptr;
  }
  // One thread each way: deterministic sums, and no pool of spinning threads on a desktop. No
  // arena: inputs change size with every capture, and an arena keeps its largest size for good.
  for (ort::Status* status :
       {entry<fn::SetNumThreads>(api, ort::kSetIntraOpNumThreads)(options, 1),
        entry<fn::SetNumThreads>(api, ort::kSetInterOpNumThreads)(options, 1),
        entry<fn::DisableCpuMemArena>(api, ort::kDisableCpuMemArena)(options),
        entry<fn::SetGraphOptimizationLevel>(api, ort::kSetSessionGraphOptimizationLevel)(
            options, ort::kGraphOptimizationAll)}) {
    // All four calls have already been made when the loop begins, so each status must be taken to
    // release it; only the first error's text is kept.
    if (error.empty())
      error = runtime.take_error(status);
    else
      runtime.take_error(status);
  }
  std::unique_ptr<OnnxSession> session(new OnnxSession(std::move(owner)));
  if (error.empty()) {
    error = runtime.take_error(entry<fn::CreateSession>(api, ort::kCreateSession)(
        runtime.env(), path.c_str(), options, &session->session_));
  }
  entry<fn::Release<ort::SessionOptions>>(api, ort::kReleaseSessionOptions)(options);
  ort::Allocator* allocator = nullptr;
  if (error.empty()) {
    error = runtime.take_error(entry<fn::GetAllocatorWithDefaultOptions>(
        api, ort::kGetAllocatorWithDefaultOptions)(&allocator));
  }
  for (auto [slot, name] : {std::pair{ort::kSessionGetInputName, &session->input_name_},
                            std::pair{ort::kSessionGetOutputName, &session->output_name_}}) {
    if (!error.empty()) break;
    char* text = nullptr;
    error = runtime.take_error(
        entry<fn::SessionGetName>(api, slot)(session->session_, 0, allocator, &text));
    // The runtime allocated this text, so it is copied and then freed through the same allocator.
    if (text != nullptr) {
      *name = text;
      runtime.take_error(entry<fn::AllocatorFree>(api, ort::kAllocatorFree)(allocator, text));
    }
  }
  if (!error.empty()) {
    *why = error;
    return nullptr;
  }
  return session;
}

// Each step runs only while error is empty, and whatever was made is released on success and
// failure alike.
bool OnnxSession::run(Tensor& input, Tensor* output, std::string* why) const {
  const ort::Api* api = runtime_.api();
  ort::Value* in = nullptr;
  // The tensor wraps input.data without copying it, so the buffer must stay put until the run
  // ends. The size is in bytes: a shape of 1×3×32×100 has 9600 floats, which is 38400 bytes.
  std::string error = runtime_.take_error(
      entry<fn::CreateTensorWithData>(api, ort::kCreateTensorWithDataAsOrtValue)(
          runtime_.cpu(), input.data.data(), input.data.size() * sizeof(float), input.shape.data(),
          input.shape.size(), ort::kElementFloat, &in));
  ort::Value* out = nullptr;
  if (error.empty()) {
    const char* in_name = input_name_.c_str();
    const char* out_name = output_name_.c_str();
    const ort::Value* inputs[] = {in};
    error = runtime_.take_error(
        entry<fn::Run>(api, ort::kRun)(session_, nullptr, &in_name, inputs, 1, &out_name, 1, &out));
  }
  if (in != nullptr) entry<fn::Release<ort::Value>>(api, ort::kReleaseValue)(in);
  ort::TensorTypeAndShapeInfo* info = nullptr;
  if (error.empty()) {
    error = runtime_.take_error(
        entry<fn::GetTensorTypeAndShape>(api, ort::kGetTensorTypeAndShape)(out, &info));
  }
  std::size_t rank = 0;
  if (error.empty()) {
    error = runtime_.take_error(
        entry<fn::GetDimensionsCount>(api, ort::kGetDimensionsCount)(info, &rank));
  }
  if (error.empty()) {
    output->shape.assign(rank, 0);
    error = runtime_.take_error(
        entry<fn::GetDimensions>(api, ort::kGetDimensions)(info, output->shape.data(), rank));
  }
  if (info != nullptr) {
    entry<fn::Release<ort::TensorTypeAndShapeInfo>>(api, ort::kReleaseTensorTypeAndShapeInfo)(info);
  }
  void* data = nullptr;
  if (error.empty()) {
    error = runtime_.take_error(
        entry<fn::GetTensorMutableData>(api, ort::kGetTensorMutableData)(out, &data));
  }
  if (error.empty()) {
    std::size_t count = 1;
    // A shape of 1×40×10 gives 400 values; a zero or negative dimension makes the count 0, and
    // nothing is copied.
    for (std::int64_t d : output->shape) count *= d > 0 ? static_cast<std::size_t>(d) : 0;
    const float* values = static_cast<const float*>(data);
    // Copied because data points into out, which is released just below.
    output->data.assign(values, values + count);
  }
  if (out != nullptr) entry<fn::Release<ort::Value>>(api, ort::kReleaseValue)(out);
  if (!error.empty()) *why = error;
  return error.empty();
}

}  // namespace orc::ppocr
