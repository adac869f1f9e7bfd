#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "image/image_reading.h"
#include "local/local_messages.h"
#include "orc/engine.h"

namespace orc {

inline constexpr char kDefaultLanguages[] = "chi_sim+eng";

// Names the languages, and the packages that bring those missing from `data_dir` (as
// missing_languages finds it; all of them when it finds none missing).
std::string no_language_data_text(const std::string& languages, const std::string& data_dir = {});

// What one recognition may cost, whatever the image: its memory and its time stay bounded.
struct LocalLimits {
  ImageLimits image;
  // A prepared picture that would be larger is made at a smaller scale (a large image is brought
  // down to it): the recogniser's memory, and its layout analysis, which nothing interrupts,
  // grow with the picture.
  std::uint64_t max_prepared_pixels = 10'000'000;
  // A prepared picture with more dark shapes or a longer outline is not read at all: the layout
  // analysis alone would take too long, or too much memory (see picture_load.h).
  std::size_t max_dark_shapes = 40'000;
  std::uint64_t max_outline = 2'000'000;
  // The recogniser is stopped between words once this has passed since the image was read.
  std::chrono::milliseconds time_limit{30'000};
};

// Recognition on this machine with Tesseract: nothing leaves it. The language data for each
// (languages, data folder) is loaded once and shared by every engine made for it while any of
// them lives; concurrent recognitions take turns on the loaded model. The last engine to go ends
// the model (waiting for a load in progress): a program lets go of its engines before it exits.
class LocalEngine : public Engine {
 public:
  // `languages`: Tesseract's language names joined by "+"; `data_dir`: the folder of the
  // .traineddata files, empty for Tesseract's own.
  explicit LocalEngine(std::string languages = kDefaultLanguages, std::string data_dir = {},
                       LocalLimits limits = {});

  // Starts the load on a thread of its own; a recognition that comes first waits for it.
  void warm() override;
  Recognition recognise(const Job& job) override;

  class Model;

 private:
  std::shared_ptr<Model> model_;
  LocalLimits limits_;
};

}  // namespace orc
