// The engines' module (kesto-engines.so): make_engine behind one C entry point, for programs
// that load it only when a recognition needs it (engine_module.h). Every engine reads codes too.
#include <exception>
#include <string>

#include "orc/engine_module.h"
#include "orc/engine_with_codes.h"
#include "orc/make_engine.h"

extern "C" __attribute__((visibility("default"))) void kesto_engines_make_v2(
    const KestoEngineSettings* settings, std::shared_ptr<orc::Engine>* engine) {
  // Nothing may unwind into the loader's C frame; a module that makes nothing is reported by it.
  try {
    settings::SettingsDocument doc;
    // The loader sends what a parsed document writes; a text that does not parse leaves the
    // document empty, as a file that does not load leaves the program's.
    doc.parse(std::string(settings->text, settings->text_size));
    *engine = orc::engine_with_codes(
        orc::make_engine(doc, std::string(settings->path, settings->path_size)).engine);
  } catch (const std::exception&) {
    engine->reset();
  }
}
