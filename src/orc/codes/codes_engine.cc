#include "orc/engine_with_codes.h"

#include <exception>
#include <future>
#include <optional>
#include <utility>

#include "codes/code_placing.h"
#include "codes/code_reading.h"
#include "image/image_reading.h"

namespace orc {
namespace {

class CodesEngine : public Engine {
 public:
  explicit CodesEngine(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}

  void warm() override { engine_->warm(); }

  Recognition recognise(const Job& job) override {
    if (!job.codes) return engine_->recognise(job);
    std::shared_future<std::vector<Code>> found;
    try {
      found = std::async(std::launch::async, read_codes, std::cref(job.png), limits_).share();
    } catch (const std::exception&) {
      // No thread to spare: the codes are read after the recognition.
    }
    std::optional<std::vector<Code>> read_after;
    const auto codes = [&]() -> const std::vector<Code>& {
      if (found.valid()) return found.get();
      if (!read_after) read_after = read_codes(job.png, limits_);
      return *read_after;
    };
    Job inner = job;
    inner.left_out = [&codes] { return code_areas(codes()); };
    Recognition recognition = engine_->recognise(inner);
    return with_codes(codes(), std::move(recognition));
  }

 private:
  const std::shared_ptr<Engine> engine_;
  // Both local engines' own (the defaults): an image they would refuse is not read for codes
  // either.
  const ImageLimits limits_;
};

}  // namespace

std::shared_ptr<Engine> engine_with_codes(std::shared_ptr<Engine> engine) {
  return std::make_shared<CodesEngine>(std::move(engine));
}

}  // namespace orc
