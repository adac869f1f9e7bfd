/*
 * Switches the process's dumpable flag off and on through prctl.
 */
#include "common/private_memory.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace common {

bool keep_memory_private() { return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; }

bool let_portal_identify_process() {
  const rlimit no_core{0, 0};
  // Limit first: if that fails, the flag stays untouched.
  return setrlimit(RLIMIT_CORE, &no_core) == 0 && prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0;
}

}  // namespace common
