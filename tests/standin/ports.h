#pragma once

#include <vector>

namespace standin {

// A port on 127.0.0.1 where nothing listens: connecting is refused at once.
int closedPort();

// A port on 127.0.0.1 that never completes a connection: a listening socket that never
// accepts, its queue filled up, so the kernel drops every further SYN as a silent far host
// would. For connect time-outs without leaving this machine.
class SilentPort {
 public:
  SilentPort();
  ~SilentPort();
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;

  int port() const { return port_; }
  // False when the queue could not be filled: the port would answer after all.
  bool ready() const { return ready_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  bool ready_ = false;
  std::vector<int> clients_;
};

}  // namespace standin
