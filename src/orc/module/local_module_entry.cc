// The local engine's module (kesto-engine-local.so): the PP-OCR engine, reading codes too, behind
// the same entry point as kesto-engines.so, for programs that load it when a recognition with
// `engine = local` needs it (engine_module.h). It links neither Tesseract nor the service's
// client: a program that recognises locally maps none of their libraries.
#include <exception>
#include <memory>
#include <string>

#include "orc/engine_module.h"
#include "orc/engine_with_codes.h"
#include "ppocr/ppocr_engine.h"
#include "settings/engine_settings.h"

extern "C" __attribute__((visibility("default"))) void kesto_engines_make_v2(
    const KestoEngineSettings* settings, std::shared_ptr<orc::Engine>* engine) {
  // Nothing may unwind into the loader's C frame; a module that makes nothing is reported by it.
  try {
    settings::SettingsDocument doc;
    doc.parse(std::string(settings->text, settings->text_size));
    // Settings for another engine were sent to the wrong module: it makes nothing rather than an
    // engine they did not ask for.
    if (orc::engine_module_name(settings::read_engine_settings(doc).engine) !=
        orc::kLocalEngineModuleName) {
      engine->reset();
      return;
    }
    *engine = orc::engine_with_codes(std::make_shared<orc::PpocrEngine>());
  } catch (const std::exception&) {
    engine->reset();
  }
}
