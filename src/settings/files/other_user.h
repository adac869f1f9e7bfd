#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace settings {

// The tests' second user: "nobody", which every Debian system has. Only root can act as it.
inline std::optional<uid_t> nobody_uid() {
  const passwd* entry = getpwnam("nobody");
  if (entry == nullptr || geteuid() != 0) return std::nullopt;
  return entry->pw_uid;
}

// Runs `act` in a child process that is "nobody" and returns what it returned (a failure's
// message, empty for success). The child does nothing but `act`: no test assertions there.
inline std::string as_nobody(const std::function<std::string()>& act) {
  const passwd* entry = getpwnam("nobody");
  int out[2];
  if (entry == nullptr || pipe(out) != 0) return "no user nobody, or no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    std::string said = "cannot become nobody";
    if (setgroups(0, nullptr) == 0 && setgid(entry->pw_gid) == 0 && setuid(entry->pw_uid) == 0) {
      said = act();
    }
    if (write(out[1], said.data(), said.size()) < 0) _exit(2);
    _exit(0);
  }
  close(out[1]);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed: " + said;
  return said;
}

}  // namespace settings
