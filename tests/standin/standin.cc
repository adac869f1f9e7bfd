#include "standin.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace standin {
namespace {

constexpr int kStartTimeoutMs = 30000;

std::runtime_error failure(const std::string& what) {
  return std::runtime_error("stand-in: " + what);
}

// Reads the server's first stdout line, which it prints once it listens.
std::string readFirstLine(int fd) {
  std::string line;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  for (;;) {
    // Worked out anew on each pass, so interrupted or partial reads do not extend the 30 seconds;
    // a poll that times out comes back here to throw.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) throw failure("server did not start within 30 s");
    pollfd p{fd, POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    char buf[512];
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw failure("server exited before it listened (see its stderr)");
    // A read may bring only part of the line, so pieces gather until a newline; what follows the
    // newline is dropped.
    line.append(buf, static_cast<std::size_t>(got));
    auto nl = line.find('\n');
    if (nl != std::string::npos) return line.substr(0, nl);
  }
}

size_t appendBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

}  // namespace

StandIn::StandIn() {
  // A function-local static: libcurl's global set-up runs once per process, however many servers
  // are started.
  static const bool curl_ready = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  if (!curl_ready) throw failure("libcurl did not initialise");

  std::string tmpl = (std::filesystem::temp_directory_path() / "kesto-standin-XXXXXX").string();
  // mkdtemp puts the folder's real name into the string in place of the X's.
  if (!::mkdtemp(tmpl.data())) throw failure("cannot make a temporary folder");
  workdir_ = tmpl;

  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) {
    // A constructor that throws gets no destructor call, so what exists by now is cleared here.
    stop();
    throw failure("pipe failed");
  }
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    stop();
    throw failure("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 as 0 and 1 lose close-on-exec, while the pipe's original descriptors
  // keep it and vanish in the child.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string script = KESTO_STANDIN_SCRIPT;
  std::string python = KESTO_STANDIN_PYTHON;
  std::string workdir_flag = "--workdir";
  char* argv[] = {python.data(), script.data(), workdir_flag.data(), workdir_.data(), nullptr};
  int rc = ::posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // With the child's ends closed here, a server that dies early gives end of file on its stdout
  // instead of a wait until the deadline.
  stdin_fd_ = in[1];
  if (rc != 0) {
    pid_ = -1;
    ::close(out[0]);
    stop();
    throw failure("cannot start " + python);
  }

  try {
    std::string line = readFirstLine(out[0]);
    ::close(out[0]);
    Json hello = Json::parse(line);
    port_ = hello.at("port").get<int>();
    ca_file_ = hello.at("ca_file").get<std::string>();
  } catch (const std::exception& e) {
    ::close(out[0]);
    stop();
    throw failure(std::string("bad start: ") + e.what());
  }
  base_url_ = "https://127.0.0.1:" + std::to_string(port_);
}

StandIn::~StandIn() { stop(); }

// Each part resets its member once released, so a second call does nothing.
void StandIn::stop() {
  if (stdin_fd_ >= 0) {
    ::close(stdin_fd_);
    stdin_fd_ = -1;
  }
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    bool reaped = false;
    // Up to 100 waits of 20 ms, about two seconds, for the server to end by itself; after that it
    // is killed. Either way it is reaped, leaving no zombie.
    for (int i = 0; i < 100 && !reaped; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped = true;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    if (!reaped) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  // Last, when the server no longer runs and cannot write into the folder.
  if (!workdir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(workdir_, ignored);
    workdir_.clear();
  }
}

Json StandIn::admin(const std::string& method, const std::string& action, const Json& body) const {
  CURL* curl = curl_easy_init();
  if (!curl) throw failure("curl_easy_init failed");
  std::string url = base_url_ + "/__standin/" + action;
  // A null body means no payload, as records() passes for its GET.
  std::string payload = body.is_null() ? std::string() : body.dump();
  std::string reply;
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file_.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (method == "POST") {
    // libcurl keeps only the pointer, so `payload` must outlive the transfer.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
  }
  CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) throw failure(action + ": " + (error[0] ? error : curl_easy_strerror(rc)));
  // Parsing without exceptions gives a discarded value for bad JSON, so the error below can quote
  // the reply itself.
  Json parsed = Json::parse(reply, nullptr, false);
  if (status != 200 || parsed.is_discarded()) throw failure(action + " refused: " + reply);
  return parsed;
}

void StandIn::configure(const Json& settings) { admin("POST", "configure", settings); }

void StandIn::reset() { admin("POST", "reset", Json::object()); }

Json StandIn::records() const { return admin("GET", "records", nullptr).at("exchanges"); }

Json StandIn::records(const std::string& path) const {
  Json all = records();
  Json picked = Json::array();
  for (const auto& e : all) {
    if (e.value("path", "") == path) picked.push_back(e);
  }
  return picked;
}

}  // namespace standin
