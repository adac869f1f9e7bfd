#pragma once

#include <memory>
#include <string>

#include "orc/engine.h"

namespace orc {

inline constexpr char kDefaultLanguages[] = "chi_sim+eng";

// Display texts of the local engine's failures: each says what went wrong.
inline constexpr char kUnreadableImageMessage[] = "本地识别失败：截图不是可读取的图像";
inline constexpr char kNoTextMessage[] = "本地识别：所选区域中未找到文字";
// Names the languages whose data is missing, and the packages that bring it.
std::string no_language_data_text(const std::string& languages);

// Recognition on this machine with Tesseract: nothing leaves it. The language data for each
// (languages, data folder) is loaded once and shared by every engine made for it while any of
// them lives; concurrent recognitions take turns on the loaded model. The last engine to go ends
// the model (waiting for a load in progress): a program lets go of its engines before it exits.
class LocalEngine : public Engine {
 public:
  // `languages`: Tesseract's language names joined by "+"; `data_dir`: the folder of the
  // .traineddata files, empty for Tesseract's own.
  explicit LocalEngine(std::string languages = kDefaultLanguages, std::string data_dir = {});

  // Starts the load on a thread of its own; a recognition that comes first waits for it.
  void warm() override;
  Recognition recognise(const Job& job) override;

  class Model;

 private:
  std::shared_ptr<Model> model_;
};

}  // namespace orc
