#pragma once

#include <sys/types.h>
#include <string>

#include <nlohmann/json.hpp>

namespace standin {

using Json = nlohmann::ordered_json;

// Test-side handle of the local HTTPS stand-in of the recognition service (standin.py).
//
// The constructor starts the server as a child process on 127.0.0.1 at a free port, with a
// throw-away CA and certificate made for this run, and returns once it listens; it throws
// std::runtime_error when that fails. The destructor stops the server and removes its files.
// The server also exits on its own when this process dies, however it dies.
//
//   standin::StandIn server;
//   server.configure({{"token", {{"expires_in", 100}, {"scope", "other"}}}});
//   ... point the client at server.base_url(), trusting server.ca_file() ...
//   Json exchanges = server.records();
//
// What configure() takes and what records() holds is described in tests/standin/README.md.
// Admin calls throw std::runtime_error when the server refuses them (a malformed script).
class StandIn {
 public:
  StandIn();
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  // "https://127.0.0.1:<port>", no trailing slash.
  const std::string& base_url() const { return base_url_; }
  int port() const { return port_; }
  // PEM file of the CA that signed the server's certificate; no system store knows it.
  const std::string& ca_file() const { return ca_file_; }

  // Merges settings into the server's script: "queue" entries are appended to each path's
  // queue, "default" entries replace that path's default, every other key replaces its value.
  void configure(const Json& settings);
  // Back to the start: default script, no records; stalled replies are released.
  void reset();
  // Every exchange so far (admin calls excluded), oldest first: a JSON array.
  Json records() const;
  // The exchanges whose path is `path`.
  Json records(const std::string& path) const;

 private:
  void stop();
  Json admin(const std::string& method, const std::string& action, const Json& body) const;

  pid_t pid_ = -1;
  int stdin_fd_ = -1;  // our end of the server's stdin: its closing stops the server
  std::string workdir_;
  std::string base_url_;
  std::string ca_file_;
  int port_ = 0;
};

}  // namespace standin
