#pragma once

#include <string>
#include <vector>

// A program run to its end with its standard output, when each piece of that output arrived, and
// its peak memory: how the benchmark times a recogniser it can only reach as a process.
namespace bench {

struct ChildRun {
  bool started = false;
  int exit_code = -1;
  std::string out;
  // For each read of the output: the length of out after it, and the milliseconds since start.
  std::vector<std::pair<size_t, double>> arrivals;
  double ms = 0;         // start to exit
  long peak_rss_kb = 0;  // the child's own, from wait4
  // Milliseconds from start until out held at least `length` bytes.
  double arrived(size_t length) const;
};

// Runs argv[0] found on the PATH (or a path), its standard error written to errors.
ChildRun run_child(const std::vector<std::string>& argv, const std::string& errors = "/dev/null");

}  // namespace bench
