#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orc/engine.h"
#include "settings/engine_settings.h"
#include "settings/settings_document.h"

namespace orc {

// The engines' modules, beside the program in a build, in <prefix>/lib/kesto-grab once
// installed. kesto-engines.so: make_engine with Tesseract, libcurl, OpenSSL and all they bring;
// kesto-engine-local.so: the local engine alone (PP-OCR and the code reader), so that the shipped
// engine maps none of those libraries, some of which glibc never unloads.
inline constexpr char kEngineModuleName[] = "kesto-engines.so";
inline constexpr char kLocalEngineModuleName[] = "kesto-engine-local.so";

// The module that makes the engine `kind`.
inline std::string engine_module_name(settings::EngineKind kind) {
  return kind == settings::EngineKind::kLocal ? kLocalEngineModuleName : kEngineModuleName;
}

// Where the module `module_name` of a program in `program_directory` is looked for, in order:
// beside it, then in ../lib/kesto-grab. A program that cannot tell its own folder (nullopt, or
// not an absolute path) looks only in the installed library folder of the prefix the build was
// configured with.
std::vector<std::string> engine_module_paths(const std::optional<std::string>& program_directory,
                                             const std::string& module_name = kEngineModuleName);
// engine_module_paths of the running program (settings::running_program_directory).
std::vector<std::string> engine_module_paths_of_this_program(
    const std::string& module_name = kEngineModuleName);

// The text of every recognition when the module is nowhere; names the module (the file of the
// first path) and the files looked for.
std::string missing_module_text(const std::vector<std::string>& paths);
// The text when the module at `path` is there but cannot be loaded (a library it needs is
// missing, a damaged file), with the loader's `reason`.
std::string unloadable_module_text(const std::string& path, const std::string& reason);
// The text when the module at `path` is not loaded because someone besides root and the user
// could have changed it; `reason` names the file or folder and what is wrong with it.
std::string refused_module_text(const std::string& path, const std::string& reason);

// The engine make_engine gives for `doc`, made inside an engines' module, which is loaded only
// when the first recognition needs it (or a warm-up, for the local engines): a program that is
// only started keeps those libraries out of its memory. When the module cannot be loaded every
// recognition fails with refused_module_text or unloadable_module_text for the first one found,
// else missing_module_text. `module_paths`: where to look, in order.
std::shared_ptr<Engine> make_engine_on_demand(const settings::SettingsDocument& doc,
                                              const std::string& settings_path,
                                              std::vector<std::string> module_paths);
// The same with the module of the engine `doc` chooses (engine_module_name), looked for from
// the running program's folder.
std::shared_ptr<Engine> make_engine_on_demand(const settings::SettingsDocument& doc,
                                              const std::string& settings_path);

// The module's one entry point, looked up by this name: the version is in the name, so a
// program and a module of different builds refuse each other ("no entry point") instead of
// passing data the other reads differently. The settings cross as plain bytes, which the module
// parses itself: the document's layout in memory is no part of the interface.
inline constexpr char kEngineModuleEntry[] = "kesto_engines_make_v2";

}  // namespace orc

extern "C" {

// Borrowed by the entry for the length of the call; neither text need end in NUL.
struct KestoEngineSettings {
  const char* text;  // the settings file's contents, as SettingsDocument::to_string writes them
  size_t text_size;
  const char* path;  // the file's path, which anchors a relative CA bundle; may be empty
  size_t path_size;
};

// make_engine for those settings into *engine (which the caller owns); *engine stays null if
// the engine cannot be made.
void kesto_engines_make_v2(const KestoEngineSettings* settings,
                           std::shared_ptr<orc::Engine>* engine);
}
