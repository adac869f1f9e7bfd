#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "orc/engine.h"
#include "settings/settings_document.h"

namespace orc {

// The engines' module: make_engine with Tesseract, libcurl, OpenSSL and all they bring. Beside
// the program in a build, in <prefix>/lib/kesto-grab once installed.
inline constexpr char kEngineModuleName[] = "kesto-engines.so";

// Where the module of a program in `program_directory` is looked for, in order: beside it, then
// in ../lib/kesto-grab. A program that cannot tell its own folder (nullopt, or not an absolute
// path) looks only in the installed library folder of the prefix the build was configured with.
std::vector<std::string> engine_module_paths(const std::optional<std::string>& program_directory);
// engine_module_paths of the running program (settings::running_program_directory).
std::vector<std::string> engine_module_paths_of_this_program();

// The text of every recognition when the module is nowhere; names the files looked for.
std::string missing_module_text(const std::vector<std::string>& paths);
// The text when the module at `path` is there but cannot be loaded (a library it needs is
// missing, a damaged file), with the loader's `reason`.
std::string unloadable_module_text(const std::string& path, const std::string& reason);
// The text when the module at `path` is not loaded because someone besides root and the user
// could have changed it; `reason` names the file or folder and what is wrong with it.
std::string refused_module_text(const std::string& path, const std::string& reason);

// The engine make_engine gives for `doc`, made inside the engines' module, which is loaded only
// when the first recognition needs it (or a warm-up, for the local engine): a program that is
// only started keeps those libraries out of its memory. When the module cannot be loaded every
// recognition fails with refused_module_text or unloadable_module_text for the first one found,
// else missing_module_text. `module_paths`: where to look, in order.
std::shared_ptr<Engine> make_engine_on_demand(const settings::SettingsDocument& doc,
                                              const std::string& settings_path,
                                              std::vector<std::string> module_paths);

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
