// For the tests: the engine KIND (local, tesseract, kesto) made through MODULE as the desktop
// program makes it, one recognition of a blank 32x32 picture (the local engines load their data
// for it), then the recognition's outcome on the first line of standard output and the process's
// mappings after it. A process of its own: nothing else here may have loaded a library.
// Usage: module_maps KIND MODULE
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "orc/engine_module.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  settings::SettingsDocument doc;
  doc.parse(std::string("[kesto]\napp_id = a\napi_key = b\nsecret_key = c\n[service]\n") +
            "base_url = http://127.0.0.1:9\nengine = " + argv[1] + "\n");
  auto engine = orc::make_engine_on_demand(doc, "", {argv[2]});
  orc::Job job;
  // A white 8-bit grey PNG, 32x32.
  static const char kBlank[] =
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x20\x00\x00"
      "\x00\x20\x08\x00\x00\x00\x00\x56\x11\x25\x28\x00\x00\x00\x16\x49\x44\x41\x54\x78\xda\x63"
      "\xf8\x4f\x00\x30\x8c\x2a\x18\x55\x30\xaa\x60\xa4\x2a\x00\x00\x3f\x68\xfc\x2e\xa9\x44\xd0"
      "\xc8\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";
  job.png.assign(kBlank, sizeof kBlank - 1);
  const orc::Recognition result = engine->recognise(job);
  std::cout << static_cast<int>(result.outcome) << "\n";
  std::ifstream maps("/proc/self/maps");
  std::cout << maps.rdbuf();
  return 0;
}
