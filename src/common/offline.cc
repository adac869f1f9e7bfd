#include "common/offline.h"

#include <cstdlib>
#include <cstring>

namespace common {

void keep_libraries_offline() {
  // Set only when not already: the environment is not changed under running threads needlessly.
  const char* set = std::getenv("ORT_DISABLE_TELEMETRY");
  if (set != nullptr && std::strcmp(set, "1") == 0) return;
  setenv("ORT_DISABLE_TELEMETRY", "1", 1);
}

}  // namespace common
