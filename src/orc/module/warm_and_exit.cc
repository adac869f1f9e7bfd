// For the tests: the local engine made through the engines' module as the desktop program makes
// it, its load started, and the program ended after MS milliseconds, as a user who closes the
// window soon after starting it does. Usage: warm_and_exit MODULE MS
#include <chrono>
#include <cstdlib>
#include <thread>

#include "orc/engine_module.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  settings::SettingsDocument doc;
  doc.parse("[service]\nengine = local\n");
  auto engine = orc::make_engine_on_demand(doc, "", {argv[1]});
  engine->warm();
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
  return 0;
}
