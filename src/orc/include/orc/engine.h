#pragma once

#include <functional>
#include <string>
#include <vector>

#include "orc/area.h"
#include "orc/layout.h"
#include "orc/recognition.h"

namespace orc {

enum class Quality {
  kStandard,  // 普通识别: the fast path
  kAccurate,  // 精度识别: slower, more accurate
};

// One image to recognise.
struct Job {
  std::string png;  // one complete PNG file
  Quality quality = Quality::kStandard;
  Layout layout = Layout::kParagraphs;
  // Polled while the job runs; once it returns true the engine gives up as soon as it can
  // (an exchange in flight is aborted) and returns Outcome::kCancelled. Empty: never.
  std::function<bool()> cancelled;
  // Whether QR codes and barcodes in the image are read too (engine_with_codes): their contents
  // come first, and the text recognised inside them is left out.
  bool codes = true;
  // The areas of the image, in its pixels, whose recognised text is left out; an engine that
  // knows where its words are asks once it has them, and may be kept waiting. Empty: none.
  std::function<std::vector<Area>()> left_out;
};

// Turns PNG bytes into a recognition. Implementations are safe to call from several threads at
// once and never throw: every failure is a Recognition with its outcome.
class Engine {
 public:
  virtual ~Engine() = default;
  virtual Recognition recognise(const Job& job) = 0;
  // Starts loading what recognition needs in the background and returns at once, so that the
  // first capture does not pay for it. Engines with nothing to load do nothing.
  virtual void warm() {}
};

}  // namespace orc
