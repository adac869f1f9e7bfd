#include "tesseract/local_engine.h"

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "image/pix_ptr.h"
#include "line_joining.h"
#include "local/screen_text.h"
#include "local/unread_image.h"
#include "orc/language_data.h"
#include "tesseract/picture_load.h"
#include "tesseract/screen_picture.h"

namespace orc {

std::string no_language_data_text(const std::string& languages, const std::string& data_dir) {
  std::vector<std::string> missing = missing_languages(languages, data_dir);
  // No folder to look in: every named language may be the one missing.
  if (missing.empty()) missing = missing_languages(languages, "/");
  std::string packages;
  for (const std::string& language : missing) {
    packages += (packages.empty() ? "" : " ") + language_package(language);
  }
  return "本地识别失败：找不到语言数据 " + languages + "，请安装 " + packages +
         "（或在设置的 languages 中只列已安装的语言）";
}

// The loaded language data. Loading takes a good part of a second, so it happens once, on a
// thread of its own, and every recognition after it reuses the model.
class LocalEngine::Model {
 public:
  Model(std::string languages, std::string data_dir)
      : languages_(std::move(languages)), data_dir_(std::move(data_dir)) {}

  ~Model() {
    // The loading thread writes into the model: it must be done before the model goes. Then the
    // two recognisers are ended, which lets go of their share of Tesseract's dictionary cache.
    if (done_.valid()) done_.wait();
  }

  void start() {
    std::lock_guard<std::mutex> lock(start_mutex_);
    if (done_.valid()) return;
    auto loaded = std::make_shared<std::promise<void>>();
    done_ = loaded->get_future().share();
    const auto run = [this, loaded] {
      load();
      loaded->set_value();
    };
    try {
      // Detached, and the model's destructor waits for the promise: after set_value the thread
      // touches nothing of the model, and no future is left to own (and never join) it.
      std::thread(run).detach();
    } catch (const std::exception&) {
      // No thread to spare: load here and now.
      run();
    }
  }

  // Waits for the load to finish; false when `cancelled` said so first.
  bool wait(const std::function<bool()>& cancelled) {
    start();
    std::shared_future<void> done;
    {
      std::lock_guard<std::mutex> lock(start_mutex_);
      done = done_;
    }
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      if (cancelled && cancelled()) return false;
    }
    return true;
  }

  bool ok() const { return ok_; }
  const std::string& languages() const { return languages_; }
  const std::string& data_dir() const { return data_dir_; }
  // The first of several languages, loaded on its own; empty for a single language.
  const std::string& primary_language() const { return primary_language_; }

  // One recognition at a time uses the model.
  std::mutex use;
  tesseract::TessBaseAPI api;
  // The first language alone, to read again the words that the others claimed without
  // conviction (see reread_doubtful_words).
  tesseract::TessBaseAPI primary;

 private:
  // Whether the folder Tesseract will read lacks a named language. Checked first, so that a
  // missing language is an outcome rather than Tesseract's own lines on standard error.
  bool languages_missing() const { return !missing_languages(languages_, data_dir_).empty(); }

  void load() {
    if (languages_missing()) return;
    // Some of Tesseract's settings are the whole process's, not one model's (debug_file among
    // them), and loading writes them: models load one at a time, and the first one loaded sets
    // debug_file, before any model can recognise and read it.
    static std::mutex loading;
    static bool quiet = false;
    std::lock_guard<std::mutex> lock(loading);
    ok_ = api.Init(data_dir_.empty() ? nullptr : data_dir_.c_str(), languages_.c_str(),
                   tesseract::OEM_LSTM_ONLY) == 0;
    if (!ok_) return;
    if (!quiet) {
      // The recogniser's own messages about a missing resolution are noise for screen captures.
      api.SetVariable("debug_file", "/dev/null");
      quiet = true;
    }
    const std::size_t plus = languages_.find('+');
    if (plus != std::string::npos && plus > 0) {
      const std::string first = languages_.substr(0, plus);
      if (primary.Init(data_dir_.empty() ? nullptr : data_dir_.c_str(), first.c_str(),
                       tesseract::OEM_LSTM_ONLY) == 0) {
        primary_language_ = first;
      }
    }
  }

  const std::string languages_;
  const std::string data_dir_;
  std::mutex start_mutex_;
  std::shared_future<void> done_;
  // Written by the loader before done_ is ready, read only after it.
  bool ok_ = false;
  std::string primary_language_;
};

namespace {

using Model = LocalEngine::Model;

// A model is ended with the last engine that uses it, which its program lets go before it exits:
// Tesseract keeps the models' dictionaries in a cache of its own that goes at exit, complaining
// of every model still alive then, and a model ended after it corrupts the heap.
std::shared_ptr<Model> shared_model(const std::string& languages, const std::string& data_dir) {
  static std::mutex mutex;
  // Never destroyed: an engine may still be made while the program exits.
  static auto* models = new std::map<std::pair<std::string, std::string>, std::weak_ptr<Model>>;
  std::lock_guard<std::mutex> lock(mutex);
  std::weak_ptr<Model>& known = (*models)[{languages, data_dir}];
  std::shared_ptr<Model> model = known.lock();
  if (!model) {
    model = std::make_shared<Model>(languages, data_dir);
    known = model;
  }
  return model;
}

struct Word {
  std::string text;
  float confidence = 0;  // 0-100
  std::string language;
  int left = 0, top = 0, right = 0, bottom = 0;  // in the prepared picture
};

struct Pass {
  std::vector<std::vector<Word>> lines;
  float scale = 1;       // of the prepared picture the words' boxes are in
  float confidence = 0;  // mean word confidence, 0-100
  bool cancelled = false;
};

// Decides, while the recogniser works, whether it is to stop: the caller gave up, or the time
// is up.
class Watch {
 public:
  using Clock = std::chrono::steady_clock;
  Watch(const Job& job, Clock::time_point deadline) : job_(job), deadline_(deadline) {}

  // Polled between words; true stops the recogniser, and is remembered.
  bool stop() {
    if (cancelled()) return stopped_ = true;
    if (Clock::now() >= deadline_) return stopped_ = timed_out_ = true;
    return false;
  }
  bool cancelled() const { return job_.cancelled && job_.cancelled(); }
  // Whether the recogniser was stopped, or the caller has given up since.
  bool stopped() const { return stopped_ || cancelled(); }
  bool timed_out() const { return timed_out_ && !cancelled(); }

 private:
  const Job& job_;
  const Clock::time_point deadline_;
  bool stopped_ = false;
  bool timed_out_ = false;
};

bool stop_requested(void* watch, int /*words*/) { return static_cast<Watch*>(watch)->stop(); }

// Runs the recogniser on what `api` holds; false when it failed or was stopped.
bool recognise_image(tesseract::TessBaseAPI& api, Watch& watch) {
  tesseract::ETEXT_DESC monitor;
  monitor.cancel = stop_requested;
  monitor.cancel_this = &watch;
  // On a busy machine a team of spinning threads costs more than it gains: let the OpenMP runtime
  // size the team by the free cores.
  omp_set_dynamic(1);
  return api.Recognize(&monitor) == 0 && !watch.stopped();
}

// One run of the recogniser over the prepared picture, word by word; the caller holds model.use.
Pass run_pass(tesseract::TessBaseAPI& api, Pix* picture, tesseract::PageSegMode mode,
              Watch& watch) {
  Pass pass;
  api.SetPageSegMode(mode);
  api.SetImage(picture);
  api.SetSourceResolution(300);
  if (recognise_image(api, watch)) {
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it && !it->Empty(tesseract::RIL_WORD)) {
      do {
        if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || pass.lines.empty()) {
          pass.lines.emplace_back();
        }
        std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
        if (!text) continue;
        Word word;
        word.text = text.get();
        word.confidence = it->Confidence(tesseract::RIL_WORD);
        const char* language = it->WordRecognitionLanguage();
        word.language = language != nullptr ? language : "";
        it->BoundingBox(tesseract::RIL_WORD, &word.left, &word.top, &word.right, &word.bottom);
        pass.lines.back().push_back(std::move(word));
      } while (it->Next(tesseract::RIL_WORD));
    }
    pass.confidence = static_cast<float>(api.MeanTextConf());
  }
  pass.cancelled = watch.stopped();
  api.Clear();
  return pass;
}

// Below this confidence a word that a later language claimed is read again in the first one.
constexpr float kDoubtfulConfidence = 90;

// Tesseract tries a word first in the language that read the word before it and stops there when
// the reading is passable: a Chinese word right after Latin text then comes out as a few Latin
// letters. Each word that a language other than the first one read without conviction is read
// again in the first language alone, and the surer reading stays.
void reread_doubtful_words(Model& model, Pix* picture, Pass& pass, Watch& watch) {
  const std::string& primary = model.primary_language();
  if (primary.empty()) return;
  bool image_set = false;
  for (auto& line : pass.lines) {
    if (pass.cancelled) break;
    for (Word& word : line) {
      if (word.language == primary || word.confidence >= kDoubtfulConfidence) continue;
      if (watch.stop()) {
        pass.cancelled = true;
        break;
      }
      if (!image_set) {
        model.primary.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
        model.primary.SetImage(picture);
        model.primary.SetSourceResolution(300);
        image_set = true;
      }
      // A little of the background around the word, none of its neighbours.
      const int height = word.bottom - word.top;
      const int pad_x = 2, pad_y = height / 4;
      const int left = std::max(0, word.left - pad_x);
      const int top = std::max(0, word.top - pad_y);
      model.primary.SetRectangle(left, top, word.right + pad_x - left, word.bottom + pad_y - top);
      if (!recognise_image(model.primary, watch)) {
        if (watch.stopped()) {
          pass.cancelled = true;
          break;
        }
        continue;
      }
      std::unique_ptr<char[]> text(model.primary.GetUTF8Text());
      const std::string again = text ? tidy_line(text.get()) : std::string();
      const float confidence = static_cast<float>(model.primary.MeanTextConf());
      // The first language is trusted to find Chinese words, not to read Latin ones better.
      if (has_chinese_character(again) && confidence > word.confidence) {
        word.text = again;
        word.confidence = confidence;
        word.language = primary;
      }
    }
  }
  if (image_set) model.primary.Clear();
}

// Whether the middle of `word` lies in one of `areas` of the image the picture was prepared from.
bool in_areas(const Word& word, const Pass& pass, const std::vector<Area>& areas, int border) {
  const auto x = static_cast<int>(((word.left + word.right) / 2.0f - border) / pass.scale);
  const auto y = static_cast<int>(((word.top + word.bottom) / 2.0f - border) / pass.scale);
  for (const Area& area : areas) {
    if (area.holds(x, y)) return true;
  }
  return false;
}

// The pass's lines, without the words that lie in `left_out`.
std::vector<std::string> line_texts(const Pass& pass, const std::vector<Area>& left_out,
                                    int border) {
  std::vector<std::string> lines;
  for (const auto& words : pass.lines) {
    std::string line;
    for (const Word& word : words) {
      if (in_areas(word, pass, left_out, border)) continue;
      if (!line.empty()) line += ' ';
      line += word.text;
    }
    line = tidy_line(line);
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

// The scale nearest `wanted` at which `image` makes a prepared picture of at most `max_pixels`.
float scale_within(const GreyImage& image, float wanted, std::uint64_t max_pixels) {
  const double pixels = double(image.width) * image.height;
  if (pixels * wanted * wanted <= double(max_pixels)) return wanted;
  return static_cast<float>(std::sqrt(double(max_pixels) / pixels));
}

}  // namespace

LocalEngine::LocalEngine(std::string languages, std::string data_dir, LocalLimits limits)
    : model_(shared_model(languages.empty() ? kDefaultLanguages : languages, data_dir)),
      limits_(limits) {
  quiet_image_libraries();
}

void LocalEngine::warm() { model_->start(); }

Recognition LocalEngine::recognise(const Job& job) {
  const auto cancelled = [&] { return job.cancelled && job.cancelled(); };
  try {
    if (cancelled()) return Recognition::cancelled();
    GreyImage image = read_grey_image(job.png, limits_.image);
    if (image.status != GreyImage::Status::kRead) return unread_image(image);
    if (!model_->wait(job.cancelled)) return Recognition::cancelled();
    if (!model_->ok()) {
      return Recognition::failure(Recognition::Outcome::kNoLanguageData,
                                  no_language_data_text(model_->languages(), model_->data_dir()));
    }
    // Fewer pixels than a stroke of the smallest text hold no text.
    if (image.width < 3 || image.height < 3) {
      return Recognition::failure(Recognition::Outcome::kNoText, kNoTextMessage);
    }

    // 普通识别 reads the capture once; 精度识别 reads it at that size and a larger one and keeps
    // the reading the recogniser is surer of, which mends most of the characters a single size gets
    // wrong. A large image reaches the size limit at both: one reading is all there is then.
    std::vector<float> scales;
    for (float wanted : {2.5f, 3.5f}) {
      const float scale = scale_within(image, wanted, limits_.max_prepared_pixels);
      if (!scales.empty() && scale == scales.back()) break;
      scales.push_back(scale);
      if (job.quality == Quality::kStandard) break;
    }
    const Recognition timed_out =
        Recognition::failure(Recognition::Outcome::kTimedOut, timed_out_text(limits_.time_limit));
    Watch watch(job, Watch::Clock::now() + limits_.time_limit);
    constexpr int kBorder = 12;
    Pass best;
    {
      std::lock_guard<std::mutex> lock(model_->use);
      for (std::size_t i = 0; i < scales.size(); ++i) {
        const PixPtr picture =
            prepare_screen_text(image, ScreenTextPreparation{scales[i], kBorder});
        if (!picture) {
          return Recognition::failure(Recognition::Outcome::kUnreadableImage,
                                      kUnreadableImageMessage);
        }
        // The image is not looked at again after its last preparation: its memory is the
        // recogniser's now.
        if (i + 1 == scales.size()) std::vector<std::uint8_t>().swap(image.pixels);
        // What the recogniser could not get through in time is not started at all.
        const PictureLoad load = picture_load(picture.get());
        if (load.dark_shapes > limits_.max_dark_shapes || load.outline > limits_.max_outline) {
          return timed_out;
        }
        Pass pass = run_pass(model_->api, picture.get(), tesseract::PSM_SINGLE_BLOCK, watch);
        pass.scale = scales[i];
        if (!pass.cancelled) reread_doubtful_words(*model_, picture.get(), pass, watch);
        if (pass.cancelled) {
          return watch.timed_out() ? timed_out : Recognition::cancelled();
        }
        if (best.lines.empty() || (!pass.lines.empty() && pass.confidence > best.confidence)) {
          best = std::move(pass);
        }
      }
    }
    const std::vector<Area> left_out = job.left_out ? job.left_out() : std::vector<Area>();
    std::string text = lay_out(line_texts(best, left_out, kBorder), job.layout);
    if (text.empty()) return Recognition::failure(Recognition::Outcome::kNoText, kNoTextMessage);
    return Recognition::recognised(std::move(text));
  } catch (const std::exception&) {
    // The display path must not take the program down.
    return Recognition::failure(Recognition::Outcome::kUnreadableImage, kUnreadableImageMessage);
  }
}

}  // namespace orc
