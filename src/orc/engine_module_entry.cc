// The engines' module (kesto-engines.so): make_engine behind one C entry point, for programs
// that load it only when a recognition needs it (engine_module.h). Every engine reads codes too.
#include "orc/engine_module.h"
#include "orc/engine_with_codes.h"
#include "orc/make_engine.h"

extern "C" __attribute__((visibility("default"))) void kesto_engines_make_v1(
    const settings::SettingsDocument* doc, const std::string* settings_path,
    std::shared_ptr<orc::Engine>* engine) {
  *engine = orc::engine_with_codes(orc::make_engine(*doc, *settings_path).engine);
}
