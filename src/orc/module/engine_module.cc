/*
 * Finds, checks and loads an engine module at the first call that needs it, then passes
 * recognitions on to the engine the module made. The settings are kept as text beside the list of
 * paths; loaded() walks that list once, and both warm and recognise go through it. A path that is
 * refused or will not load is noted and the next one tried, so a recognition ends either in the
 * engine or in a text saying why there is none.
 */
#include "orc/engine_module.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <mutex>
#include <utility>

#include "settings/engine_settings.h"
#include "settings/resource_path.h"
#include "shipped/library_paths.h"
#include "shipped/module_trust.h"

namespace orc {

std::vector<std::string> engine_module_paths(const std::optional<std::string>& program_directory,
                                             const std::string& module_name) {
  return library_paths(program_directory, module_name);
}

std::vector<std::string> engine_module_paths_of_this_program(const std::string& module_name) {
  return engine_module_paths(settings::running_program_directory(), module_name);
}

// Names the module by the first path's file name: "/opt/k/bin/a.so" gives "a.so". Without a slash
// rfind returns npos, and npos + 1 wraps to 0, so the whole path is kept. An empty list falls back
// to kEngineModuleName.
std::string missing_module_text(const std::vector<std::string>& paths) {
  const std::string name =
      paths.empty() ? kEngineModuleName : paths.front().substr(paths.front().rfind('/') + 1);
  std::string text = "识别失败：找不到识别模块 " + name + "（查找过：";
  for (size_t i = 0; i < paths.size(); ++i) text += (i == 0 ? "" : "、") + paths[i];
  return text + "），请重新安装本程序";
}

std::string unloadable_module_text(const std::string& path, const std::string& reason) {
  return "识别失败：无法载入识别模块 " + path + "（" + reason + "），请重新安装本程序";
}

std::string refused_module_text(const std::string& path, const std::string& reason) {
  return "识别失败：拒绝载入识别模块 " + path + "（" + reason +
         "；只载入仅 root 或当前用户可以改动的模块），请重新安装本程序";
}

namespace {

using MakeEngine = void (*)(const KestoEngineSettings*, std::shared_ptr<Engine>*);

class OnDemandEngine : public Engine {
 public:
  // Writes `doc` out as text, so later changes to it do not reach this engine.
  OnDemandEngine(const settings::SettingsDocument& doc, std::string settings_path,
                 std::vector<std::string> module_paths)
      : settings_text_(doc.to_string()),
        settings_path_(std::move(settings_path)),
        module_paths_(std::move(module_paths)),
        local_(settings::read_engine_settings(doc).engine != settings::EngineKind::kKesto) {}

  // Only the local engines have data to load ahead; the service's engine would load libcurl and
  // OpenSSL for nothing.
  void warm() override {
    if (!local_) return;
    if (Engine* engine = loaded()) engine->warm();
  }

  Recognition recognise(const Job& job) override {
    if (Engine* engine = loaded()) return engine->recognise(job);
    // Read only after loaded(): its call_once makes the text written by another thread visible
    // here.
    return Recognition::no_module(unloadable_.empty() ? missing_module_text(module_paths_)
                                                      : unloadable_);
  }

 private:
  Engine* loaded() {
    // Concurrent first callers wait here until the search is done. Its result stands for this
    // object's life, failure included: a module installed later is found only by a new engine.
    std::call_once(once_, [this] {
      for (const std::string& path : module_paths_) {
        struct stat seen;
        if (stat(path.c_str(), &seen) != 0) continue;  // not here: the next place
        // Found but refused or not loadable says more than "not found".
        const ModuleTrust trust = check_module_trust(path);
        // Asked before dlopen, because opening a module already runs its initialisers.
        if (!trust.trusted) {
          if (unloadable_.empty()) unloadable_ = refused_module_text(path, trust.reason);
          continue;
        }
        // Kept for the life of the process: the engine's code and Tesseract's caches live there.
        void* module = dlopen(trust.real_path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
          // dlerror clears the message as it returns it, so it is called once and the result kept.
          const char* reason = dlerror();
          if (unloadable_.empty()) {
            unloadable_ = unloadable_module_text(path, reason != nullptr ? reason : "");
          }
          continue;
        }
        // dlsym knows no types: the entry's signature must match MakeEngine, and a change to one
        // needs the other.
        auto make = reinterpret_cast<MakeEngine>(dlsym(module, kEngineModuleEntry));
        if (make == nullptr) {
          if (unloadable_.empty()) unloadable_ = unloadable_module_text(path, "no entry point");
          continue;
        }
        // Points into the members without copying; they are const and outlive the call.
        const KestoEngineSettings settings{settings_text_.data(), settings_text_.size(),
                                           settings_path_.data(), settings_path_.size()};
        make(&settings, &engine_);
        // A module that made nothing leaves engine_ null, and the search goes on.
        if (engine_) return;
      }
    });
    return engine_.get();
  }

  const std::string settings_text_;
  const std::string settings_path_;
  const std::vector<std::string> module_paths_;
  const bool local_;
  std::once_flag once_;
  std::shared_ptr<Engine> engine_;
  std::string unloadable_;  // the first module found but refused or not loadable; inside once_
};

}  // namespace

std::shared_ptr<Engine> make_engine_on_demand(const settings::SettingsDocument& doc,
                                              const std::string& settings_path,
                                              std::vector<std::string> module_paths) {
  return std::make_shared<OnDemandEngine>(doc, settings_path, std::move(module_paths));
}

std::shared_ptr<Engine> make_engine_on_demand(const settings::SettingsDocument& doc,
                                              const std::string& settings_path) {
  return make_engine_on_demand(doc, settings_path,
                               engine_module_paths_of_this_program(
                                   engine_module_name(settings::read_engine_settings(doc).engine)));
}

}  // namespace orc
