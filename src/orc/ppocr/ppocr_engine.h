#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "image/image_reading.h"
#include "orc/engine.h"

namespace orc {

// The files PP-OCR needs, as the package ships them.
inline constexpr char kDetectionModel[] = "ch_PP-OCRv4_det_infer.onnx";
inline constexpr char kRecognitionModel[] = "ch_PP-OCRv4_rec_infer.onnx";
inline constexpr char kOrientationModel[] = "ch_ppocr_mobile_v2.0_cls_infer.onnx";
inline constexpr char kCharacterKeys[] = "ppocr_keys_v1.txt";

// Where the engine finds ONNX Runtime (the first of runtime_paths that exists) and its models.
struct PpocrFiles {
  std::vector<std::string> runtime_paths;
  std::string models_directory;
};
// The files of the running program: lib/kesto-grab and share/kesto-grab/models, or beside it.
PpocrFiles shipped_ppocr_files();

// Display texts of the engine's own failures, each saying what is missing and how to mend it.
// `runtime_paths`: where the runtime was looked for in vain, empty when it was found; `models`:
// the files missing from `models_directory`, empty when none is.
std::string missing_parts_text(const std::vector<std::string>& runtime_paths,
                               const std::string& models_directory,
                               const std::vector<std::string>& models);
std::string unusable_runtime_text(const std::string& why);
std::string unusable_model_text(const std::string& path, const std::string& why);

struct PpocrLimits {
  ImageLimits image;
  // The engine stops between lines once this has passed since the image was read.
  std::chrono::milliseconds time_limit{30'000};
  // The models, and ONNX Runtime with them, are let go after this long without a recognition;
  // the next one loads them again.
  std::chrono::milliseconds idle_release{120'000};
};

// Recognition on this machine with PaddleOCR's PP-OCRv4 models run by ONNX Runtime: text lines
// found by the detector, each read by the recogniser, in reading order, laid out by the job's
// layout. Nothing leaves the machine, and a missing part is a failure that says so: it never
// stands in another engine. Safe to call from several threads; the same image gives the same
// text on every run.
class PpocrEngine : public Engine {
 public:
  explicit PpocrEngine(PpocrFiles files = shipped_ppocr_files(), PpocrLimits limits = {});
  ~PpocrEngine() override;

  // Starts loading the models on a thread of their own; a recognition that comes first waits.
  void warm() override;
  Recognition recognise(const Job& job) override;
  // Whether the models are in memory now (for the tests of their release).
  bool holds_models() const;

  class Models;

 private:
  std::unique_ptr<Models> models_;
  PpocrLimits limits_;
};

}  // namespace orc
