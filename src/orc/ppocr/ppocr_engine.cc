#include "ppocr/ppocr_engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>

#include "common/free_memory.h"
#include "line_joining.h"
#include "local/local_messages.h"
#include "local/unread_image.h"
#include "ppocr/mark_widths.h"
#include "ppocr/onnx_runtime.h"
#include "ppocr/plane.h"
#include "ppocr/text_detection.h"
#include "ppocr/text_lines.h"
#include "ppocr/text_recognition.h"
#include "settings/resource_path.h"
#include "shipped/library_paths.h"

namespace orc {

using namespace ppocr;

namespace {

constexpr char kHowToInstall[] =
    "请重新安装本程序（从源码构建时先运行 scripts/deps.sh 再重新构建）";

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : "、") + items[i];
  return text;
}

bool exists(const std::string& path) {
  struct stat seen;
  return stat(path.c_str(), &seen) == 0;
}

// What a quality asks of the stages. The detector looks at the capture at twice its size (screen
// text is smaller than what it was trained on: at its own size it loses whole lines of 11-13 px
// text), within a limit on the longer side that keeps large regions affordable. A capture of a
// window or a screen is mostly blank, and shrunk whole its small text would be lost: the detector
// then sees only the part with anything on it. 精度识别 allows a larger side and a budget of
// pixels, so that a large capture full of text is seen sharper: the detector's time grows faster
// than its pixels (four times the pixels took about ten times as long here), and the budget keeps
// 精度识别 near twice 普通识别's time on a full screen of text. What those limits would shrink
// further (a whole large screen of text, a long screenshot) is seen in tiles instead, no smaller
// than `least_scale`: below three quarters the detector loses lines of small text, or all of it.
// The orientation classifier, measured on screen text, turned more right lines over than it
// mended: it is not used for screen captures, whose text is upright.
struct Pass {
  int side_limit;
  float upscale;
  bool orientation;
  long pixel_limit;  // 0: none
  float least_scale;
};
Pass pass_for(Quality quality) {
  if (quality == Quality::kAccurate) return {2560, 2.0f, false, 1'600'000, 1.0f};
  return {1280, 2.0f, false, 0, 0.75f};
}

// The detector's side in a tile. Tiles overlap by more than a line of large text is high, so
// that each such line lies whole in one of them.
constexpr int kTileSide = 1280;
constexpr int kTileOverlap = 96;

// Blank pixels kept around the inked part of a capture, so that the detector sees the edges of
// its text as it sees them in a crop.
constexpr int kTrimMargin = 16;

// Lines read with less mean confidence than this are noise the detector took for text.
constexpr float kDropConfidence = 0.5f;
// Lines read with less mean confidence than this are read a second time.
constexpr float kDoubtfulConfidence = 0.6f;

// The models were trained mostly on dark text over light paper: a dark theme's capture is read
// turned to that.
Plane dark_on_light(Plane picture) {
  int histogram[256] = {};
  for (std::uint8_t v : picture.pixels) ++histogram[v];
  const int background = int(std::max_element(histogram, histogram + 256) - histogram);
  if (background < 128) {
    for (std::uint8_t& v : picture.pixels) v = static_cast<std::uint8_t>(255 - v);
  }
  return picture;
}

}  // namespace

PpocrFiles shipped_ppocr_files() {
  const auto program = settings::running_program_directory();
  return {library_paths(program, kRuntimeLibraryName), shipped_data_directory(program, "models")};
}

std::string missing_parts_text(const std::vector<std::string>& runtime_paths,
                               const std::string& models_directory,
                               const std::vector<std::string>& models) {
  std::string text = "本地识别失败：找不到";
  if (!runtime_paths.empty()) {
    text += " ONNX Runtime 库 " + std::string(kRuntimeLibraryName) + "（查找过：" +
            joined(runtime_paths) + "）";
  }
  if (!models.empty()) {
    text += std::string(runtime_paths.empty() ? "" : "和") + "识别模型 " + joined(models) +
            "（在 " + models_directory + " 中）";
  }
  return text + "，" + kHowToInstall;
}

std::string unusable_runtime_text(const std::string& why) {
  return "本地识别失败：无法载入 ONNX Runtime 库（" + why + "），" + kHowToInstall;
}

std::string unusable_model_text(const std::string& path, const std::string& why) {
  return "本地识别失败：无法读取识别模型 " + path + "（" + why + "），" + kHowToInstall;
}

// The loaded models, what they need to run, or why they are not there.
struct Loaded {
  std::unique_ptr<OnnxSession> detector;
  std::unique_ptr<OnnxSession> recogniser;
  std::unique_ptr<OnnxSession> orientation;
  std::vector<std::string> keys;
  std::string failure;  // set: nothing above is usable, and this is what to show
};

namespace {

std::shared_ptr<Loaded> load(const PpocrFiles& files) {
  auto loaded = std::make_shared<Loaded>();
  // Every missing part is named at once: one reinstall mends them all.
  std::vector<std::string> missing;
  for (const char* name : {kDetectionModel, kRecognitionModel, kOrientationModel, kCharacterKeys}) {
    if (!exists(files.models_directory + "/" + name)) missing.push_back(name);
  }
  const OnnxRuntime::Load runtime = OnnxRuntime::load(files.runtime_paths);
  if (runtime.missing || !missing.empty()) {
    loaded->failure =
        missing_parts_text(runtime.missing ? files.runtime_paths : std::vector<std::string>{},
                           files.models_directory, missing);
    return loaded;
  }
  if (runtime.runtime == nullptr) {
    loaded->failure = unusable_runtime_text(runtime.problem);
    return loaded;
  }
  for (auto [name, session] : {std::pair{kDetectionModel, &loaded->detector},
                               std::pair{kRecognitionModel, &loaded->recogniser},
                               std::pair{kOrientationModel, &loaded->orientation}}) {
    const std::string path = files.models_directory + "/" + name;
    std::string why;
    *session = OnnxSession::open(runtime.runtime, path, &why);
    if (!*session) {
      loaded->failure = unusable_model_text(path, why);
      return loaded;
    }
  }
  std::ifstream keys(files.models_directory + "/" + kCharacterKeys);
  for (std::string line; std::getline(keys, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    loaded->keys.push_back(line);
  }
  if (loaded->keys.empty()) {
    loaded->failure = unusable_model_text(files.models_directory + "/" + kCharacterKeys, "空文件");
  }
  return loaded;
}

}  // namespace

// Loads the models on a thread of its own, hands them to recognitions, and lets them go when
// none has come for a while. A recognition keeps what it was handed until it ends, so a release
// never pulls models from under a running one.
class PpocrEngine::Models {
 public:
  Models(PpocrFiles files, std::chrono::milliseconds idle)
      : files_(std::move(files)), idle_(idle) {}

  ~Models() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    if (loader_.joinable()) loader_.join();
    if (keeper_.joinable()) keeper_.join();
  }

  void start() {
    std::lock_guard<std::mutex> lock(mutex_);
    start_locked();
  }

  // The loaded models, waiting for a load in progress; null when `cancelled` said so first.
  std::shared_ptr<const Loaded> take(const std::function<bool()>& cancelled) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Started again each time round: models let go while this waited come back.
    for (start_locked(); !loaded_; start_locked()) {
      changed_.wait_for(lock, std::chrono::milliseconds(50));
      if (cancelled && cancelled()) return nullptr;
    }
    last_use_ = Clock::now();
    std::shared_ptr<const Loaded> loaded = loaded_;
    // A failed load is tried again by the next recognition: the user may have installed since.
    if (!loaded->failure.empty()) loaded_.reset();
    return loaded;
  }

  void used() {
    std::lock_guard<std::mutex> lock(mutex_);
    last_use_ = Clock::now();
  }

  bool holds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return loaded_ && loaded_->failure.empty();
  }

 private:
  using Clock = std::chrono::steady_clock;

  void start_locked() {
    if (loading_ || loaded_) return;
    loading_ = true;
    last_use_ = Clock::now();
    // Threads that have ended or are ending: the loader once it handed over, the keeper once it
    // let go of the models.
    if (loader_.joinable()) loader_.join();
    if (keeper_.joinable()) keeper_.join();
    try {
      loader_ = std::thread([this] { load_models(); });
    } catch (const std::exception&) {
      loading_ = false;
      loaded_ = std::make_shared<Loaded>();
      loaded_->failure = unusable_runtime_text("无法启动载入线程");
    }
  }

  void load_models() {
    std::shared_ptr<Loaded> loaded = load(files_);
    std::lock_guard<std::mutex> lock(mutex_);
    const bool failed = !loaded->failure.empty();
    loaded_ = std::move(loaded);  // none left here: the models never go on this thread
    loading_ = false;
    last_use_ = Clock::now();  // the wait for the first recognition starts now
    changed_.notify_all();
    if (failed) return;
    // The models are let go on another thread: the runtime made thread-local objects on this
    // one, and glibc unloads no library while a live thread still has such objects of it.
    try {
      keeper_ = std::thread([this] { keep_while_used(); });
    } catch (const std::exception&) {
      // Kept until the engine goes.
    }
  }

  // Idle: the models go once nothing has used them for `idle_`.
  void keep_while_used() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!ending_) {
      const Clock::time_point due = last_use_ + idle_;
      if (Clock::now() >= due) {
        loaded_.reset();
        lock.unlock();
        // The models' buffers are freed; the program idles from here.
        common::give_back_free_memory();
        return;
      }
      changed_.wait_until(lock, due);
    }
  }

  const PpocrFiles files_;
  const std::chrono::milliseconds idle_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::thread loader_;
  std::thread keeper_;
  bool loading_ = false;
  bool ending_ = false;
  std::shared_ptr<Loaded> loaded_;
  Clock::time_point last_use_;
};

namespace {

// Reads one picture with the loaded models; fails with the runtime's words only if a model does.
class Reader {
 public:
  using Clock = std::chrono::steady_clock;
  Reader(const Loaded& models, const Job& job, Clock::time_point deadline)
      : models_(models), job_(job), deadline_(deadline) {}

  // Whether to stop before the next stage: the caller gave up, or the time is up.
  bool stop() {
    if (job_.cancelled && job_.cancelled()) return cancelled_ = true;
    if (Clock::now() >= deadline_) return timed_out_ = true;
    return false;
  }
  bool cancelled() const { return cancelled_; }
  bool timed_out() const { return timed_out_; }
  const std::string& failure() const { return failure_; }

  // The text boxes in `picture`, those of one row that overlap joined (and so a line two tiles
  // both saw, or each saw part of, made one); empty on a failure or when stopped.
  std::vector<Quad> detect(const Plane& picture, const Pass& pass) {
    const Window window =
        detection_window(picture, pass.side_limit, pass.upscale, pass.pixel_limit, kTrimMargin);
    std::vector<Quad> boxes;
    for (const Tile& tile : detection_tiles(window, pass.side_limit, pass.upscale, pass.pixel_limit,
                                            pass.least_scale, kTileSide, kTileOverlap)) {
      if (stop()) return {};
      const Window& w = tile.window;
      const bool whole = w.width == picture.width && w.height == picture.height;
      const Plane part = whole ? Plane() : cut(picture, w);
      const Plane& seen = whole ? picture : part;
      const DetectionSize size = detection_size(seen.width, seen.height, tile.scale);
      Tensor input = detection_input(seen, size);
      Tensor map;
      if (!models_.detector->run(input, &map, &failure_)) return {};
      if (map.shape.size() != 4 || map.shape[2] != size.height || map.shape[3] != size.width) {
        failure_ = "检测模型的输出不合预期";
        return {};
      }
      for (Quad box :
           boxes_from_map(map.data.data(), size.width, size.height, seen.width, seen.height)) {
        for (Point& p : box) p = {p.x + w.x, p.y + w.y};
        boxes.push_back(box);
      }
    }
    return joined_overlaps(std::move(boxes));
  }

  // The text of one line, with the spaces its characters' positions show; empty when unsure.
  std::string read(Plane line, const Pass& pass) {
    if (pass.orientation) {
      Tensor input = orientation_input(line);
      Tensor scores;
      if (!models_.orientation->run(input, &scores, &failure_)) return {};
      if (scores.data.size() == 2 && scores.data[1] > scores.data[0] && scores.data[1] > 0.9f) {
        line = turned_over(line);
      }
    }
    Reading reading = recognise(std::move(line));
    if (!failure_.empty()) return {};
    // A box drawn tight round a lone character ("}") leaves the recogniser too little of the
    // blank it learnt to see around text, and it reads it doubtfully ("1" for "}"): such a
    // doubtful line is read again with blank margins, and the surer reading kept. Lines read with
    // fair confidence keep their first reading (margins made it lose or add letters there), and
    // a box it finds nothing in is no text.
    if (!reading.characters.empty() && reading.confidence < kDoubtfulConfidence) {
      Reading again = recognise(with_margins(reading.line));
      if (!failure_.empty()) return {};
      if (again.confidence > reading.confidence) reading = std::move(again);
    }
    if (reading.characters.empty() || reading.confidence < kDropConfidence) return {};
    auto characters = with_mark_widths(std::move(reading.characters), reading.ink, reading.columns);
    characters = with_ellipses(std::move(characters));
    return with_spaces(characters, line_gaps(reading.line, characters, reading.columns));
  }

 private:
  struct Reading {
    Plane line;
    std::vector<ReadCharacter> characters;
    InkColumns ink;
    float columns = 0;
    float confidence = 0;  // the characters' mean probability; 0 for none
  };

  Reading recognise(Plane line) {
    Reading reading;
    reading.line = std::move(line);
    Tensor input = recognition_input(reading.line);
    Tensor probabilities;
    if (!models_.recogniser->run(input, &probabilities, &failure_)) return reading;
    if (probabilities.shape.size() != 3) {
      failure_ = "识别模型的输出不合预期";
      return reading;
    }
    const int steps = int(probabilities.shape[1]), classes = int(probabilities.shape[2]);
    reading.characters = decode_ctc(probabilities.data.data(), steps, classes, models_.keys);
    reading.ink = ink_columns(reading.line);
    reading.characters = without_slivers(std::move(reading.characters), reading.ink);
    reading.columns = columns_per_step(reading.line, steps);
    float sum = 0;
    for (const ReadCharacter& c : reading.characters) sum += c.probability;
    if (!reading.characters.empty()) reading.confidence = sum / reading.characters.size();
    return reading;
  }

  const Loaded& models_;
  const Job& job_;
  const Clock::time_point deadline_;
  bool cancelled_ = false;
  bool timed_out_ = false;
  std::string failure_;
};

}  // namespace

PpocrEngine::PpocrEngine(PpocrFiles files, PpocrLimits limits)
    : models_(std::make_unique<Models>(std::move(files), limits.idle_release)), limits_(limits) {}

PpocrEngine::~PpocrEngine() = default;

void PpocrEngine::warm() { models_->start(); }

bool PpocrEngine::holds_models() const { return models_->holds(); }

Recognition PpocrEngine::recognise(const Job& job) {
  const auto cancelled = [&] { return job.cancelled && job.cancelled(); };
  try {
    if (cancelled()) return Recognition::cancelled();
    const std::shared_ptr<const Loaded> models = models_->take(job.cancelled);
    if (!models) return Recognition::cancelled();
    if (!models->failure.empty()) {
      return Recognition::failure(Recognition::Outcome::kNoLanguageData, models->failure);
    }
    const Reader::Clock::time_point deadline = Reader::Clock::now() + limits_.time_limit;
    GreyImage image = read_grey_image(job.png, limits_.image);
    if (image.status != GreyImage::Status::kRead) return unread_image(image);
    // Fewer pixels than a stroke of the smallest text hold no text.
    if (image.width < 3 || image.height < 3) {
      return Recognition::failure(Recognition::Outcome::kNoText, kNoTextMessage);
    }
    const Plane picture = dark_on_light(plane_from_grey(std::move(image)));

    Reader reader(*models, job, deadline);
    const Recognition timed_out =
        Recognition::failure(Recognition::Outcome::kTimedOut, timed_out_text(limits_.time_limit));
    const auto stopped = [&] { return reader.cancelled() ? Recognition::cancelled() : timed_out; };
    const Pass pass = pass_for(job.quality);
    const std::vector<Quad> boxes = reader.detect(picture, pass);
    if (reader.cancelled() || reader.timed_out()) return stopped();
    std::vector<ReadBox> read;
    for (const Quad& box : boxes) {
      if (!reader.failure().empty()) break;
      if (reader.stop()) return stopped();
      std::string text = reader.read(crop_box(picture, box), pass);
      if (!text.empty()) read.push_back({box, std::move(text)});
    }
    models_->used();
    if (!reader.failure().empty()) {
      return Recognition::failure(Recognition::Outcome::kUnreadableImage,
                                  "本地识别失败：" + reader.failure());
    }
    // Asked only now: the codes are read meanwhile, and a wait for them costs least here.
    if (job.left_out && !read.empty()) read = outside(std::move(read), job.left_out());
    std::string text = lay_out(lines_of(std::move(read)), job.layout);
    if (text.empty()) return Recognition::failure(Recognition::Outcome::kNoText, kNoTextMessage);
    return Recognition::recognised(std::move(text));
  } catch (const std::exception&) {
    // The display path must not take the program down.
    return Recognition::failure(Recognition::Outcome::kUnreadableImage, kUnreadableImageMessage);
  }
}

}  // namespace orc
