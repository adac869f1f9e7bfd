#include "common/private_memory.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace common {
namespace {

// Who owns /proc/self: the kernel gives a process that is not dumpable to root, which is what
// hides it from the user's other programs (and from the desktop portal).
uid_t proc_owner() {
  struct stat info;
  return stat(("/proc/" + std::to_string(getpid())).c_str(), &info) == 0 ? info.st_uid : 0;
}

// Each step in a child of its own: the core limit, once lowered, stays lowered.
TEST(PrivateMemory, PrivateThenSeenByThePortalButStillNoCoreDump) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!keep_memory_private() || prctl(PR_GET_DUMPABLE) != 0) _exit(1);
    if (getuid() != 0 && proc_owner() != 0) _exit(2);
    if (!let_portal_identify_process() || prctl(PR_GET_DUMPABLE) != 1) _exit(3);
    if (proc_owner() != getuid()) _exit(4);
    rlimit core{};
    if (getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0) _exit(5);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace common
