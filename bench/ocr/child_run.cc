/*
 * Runs a child process with its output on a pipe and stamps each read with the time since just
 * before the spawn. The pipe is drained to its end before the child is reaped, and arrived() later
 * answers from the stamps.
 */
#include "child_run.h"

#include <cerrno>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace bench {

// With arrivals (100, 5.0) and (250, 9.0), arrived(120) is 9.0; a length never reached, such as
// 300, falls through to the member ms, the whole run's time.
double ChildRun::arrived(size_t length) const {
  for (const auto& [end, ms] : arrivals) {
    if (end >= length) return ms;
  }
  return ms;
}

ChildRun run_child(const std::vector<std::string>& argv, const std::string& errors) {
  ChildRun run;
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const auto since = [&start] {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds a write end, read would never report the end of the output.
  close(pipe_ends[1]);
  if (spawned != 0) {
    close(pipe_ends[0]);
    return run;
  }
  run.started = true;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(pipe_ends[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.out.append(buffer, static_cast<size_t>(n));
    run.arrivals.emplace_back(run.out.size(), since());
  }
  close(pipe_ends[0]);
  int status = 0;
  struct rusage usage {};
  // Waiting before the drain could hang: a child blocked on a full pipe does not exit.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.ms = since();
  run.peak_rss_kb = usage.ru_maxrss;
  // A child killed by a signal gives -1, with started still true.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace bench
