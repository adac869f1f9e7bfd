#pragma once

// The part of ONNX Runtime's C interface this engine calls, declared here because no header of
// it is packaged anywhere we fetch from. The library exports one function, OrtGetApiBase; every
// other call is a pointer in the function table it hands out for an API version. That table only
// ever grows at its end between releases, so a position below stays valid in every later release
// as long as we ask for the version these positions were read against.

#include <cstddef>
#include <cstdint>

namespace orc::ort {

// The table version whose layout the positions below follow (every later library serves it).
inline constexpr std::uint32_t kApiVersion = 1;

// Opaque objects of the runtime.
struct Env;
struct Status;  // null means success
struct Session;
struct SessionOptions;
struct Value;
struct MemoryInfo;
struct TensorTypeAndShapeInfo;
struct Allocator;
struct Api;  // the function table, read through ApiTable below

struct ApiBase {
  const Api* (*GetApi)(std::uint32_t version);
  const char* (*GetVersionString)();
};
using GetApiBaseFn = const ApiBase* (*)();
inline constexpr char kGetApiBaseSymbol[] = "OrtGetApiBase";

// Enumerations as the runtime numbers them.
inline constexpr int kLoggingLevelError = 3;
inline constexpr int kGraphOptimizationAll = 99;
inline constexpr int kArenaAllocator = 1;
inline constexpr int kMemTypeDefault = 0;
inline constexpr int kElementFloat = 1;

// Signatures of the entries used, and their positions in the table (pointer-sized slots).
namespace fn {
using GetErrorMessage = const char* (*)(const Status*);
using CreateEnv = Status* (*)(int level, const char* log_id, Env** out);
using DisableTelemetryEvents = Status* (*)(const Env* env);
using CreateSession = Status* (*)(const Env*, const char* model_path, const SessionOptions*,
                                  Session** out);
using Run = Status* (*)(Session*, const void* run_options, const char* const* input_names,
                        const Value* const* inputs, std::size_t input_count,
                        const char* const* output_names, std::size_t output_count, Value** outputs);
using CreateSessionOptions = Status* (*)(SessionOptions** out);
using SetGraphOptimizationLevel = Status* (*)(SessionOptions*, int level);
using SetNumThreads = Status* (*)(SessionOptions*, int threads);
using DisableCpuMemArena = Status* (*)(SessionOptions*);
using SessionGetName = Status* (*)(const Session*, std::size_t index, Allocator*, char** out);
using CreateTensorWithData = Status* (*)(const MemoryInfo*, void* data, std::size_t bytes,
                                         const std::int64_t* shape, std::size_t rank,
                                         int element_type, Value** out);
using GetTensorMutableData = Status* (*)(Value*, void** out);
using GetDimensionsCount = Status* (*)(const TensorTypeAndShapeInfo*, std::size_t* out);
using GetDimensions = Status* (*)(const TensorTypeAndShapeInfo*, std::int64_t* out,
                                  std::size_t count);
using GetTensorTypeAndShape = Status* (*)(const Value*, TensorTypeAndShapeInfo** out);
using CreateCpuMemoryInfo = Status* (*)(int allocator_type, int mem_type, MemoryInfo** out);
using AllocatorFree = Status* (*)(Allocator*, void* p);
using GetAllocatorWithDefaultOptions = Status* (*)(Allocator** out);
template <typename T>
using Release = void (*)(T*);
}  // namespace fn

enum Slot : std::size_t {
  kGetErrorMessage = 2,
  kCreateEnv = 3,
  kDisableTelemetryEvents = 6,
  kCreateSession = 7,
  kRun = 9,
  kCreateSessionOptions = 10,
  kDisableCpuMemArena = 19,
  kSetSessionGraphOptimizationLevel = 23,
  kSetIntraOpNumThreads = 24,
  kSetInterOpNumThreads = 25,
  kSessionGetInputName = 36,
  kSessionGetOutputName = 37,
  kCreateTensorWithDataAsOrtValue = 49,
  kGetTensorMutableData = 51,
  kGetDimensionsCount = 61,
  kGetDimensions = 62,
  kGetTensorTypeAndShape = 65,
  kCreateCpuMemoryInfo = 69,
  kAllocatorFree = 76,
  kGetAllocatorWithDefaultOptions = 78,
  kReleaseEnv = 92,
  kReleaseStatus = 93,
  kReleaseMemoryInfo = 94,
  kReleaseSession = 95,
  kReleaseValue = 96,
  kReleaseTensorTypeAndShapeInfo = 99,
  kReleaseSessionOptions = 100,
};

// The entry at `slot` of the table, as the function type F.
template <typename F>
F entry(const Api* api, Slot slot) {
  return reinterpret_cast<F const*>(api)[slot];
}

}  // namespace orc::ort
