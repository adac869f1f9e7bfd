// kesto-ocr run as a child process, with a settings file whose [service] points at the stand-in.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "standin_suite.h"

namespace {

namespace fs = std::filesystem;
using Json = standin::Json;

constexpr char kSecret[] = "standin-secret-key";
constexpr char kErrorMessage[] = "Kesto配置出错 或者 未扫描到内容";
constexpr char kTokenPath[] = "/oauth/2.0/token";
constexpr char kGeneral[] = "/rest/2.0/ocr/v1/general_basic";
constexpr char kAccurate[] = "/rest/2.0/ocr/v1/accurate_basic";
// Base64 of the test images' contents.
constexpr char kFileA[] = "ZmlsZS1h";          // "file-a"
constexpr char kFileB[] = "ZmlsZS1i";          // "file-b"
constexpr char kStdin[] = "ZnJvbSBzdGRpbg==";  // "from stdin"

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class KestoOcr : public standin::StandInSuite {
 protected:
  void SetUp() override {
    StandInSuite::SetUp();
    if (HasFatalFailure()) return;
    std::string pattern = ::testing::TempDir() + "kesto_ocr_cli_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    config_ = dir_ + "/config.ini";
    write_file(config_, settings_text());
    write_file(dir_ + "/a.png", "file-a");
    write_file(dir_ + "/b.png", "file-b");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string service_lines() const {
    return "[service]\nbase_url = " + server_->base_url() + "\nca_file = " + server_->ca_file() +
           "\n";
  }
  std::string settings_text() const {
    return "[kesto]\napp_id = standin-app\napi_key = standin-api-key\nsecret_key = " +
           std::string(kSecret) + "\n\n" + service_lines();
  }

  // "$DIR" and "$CONFIG" in the arguments stand for the test's folder and settings file.
  std::string expand(std::string arg) const {
    for (const auto& [token, value] :
         {std::pair<std::string, std::string>{"$DIR", dir_}, {"$CONFIG", config_}}) {
      for (auto at = arg.find(token); at != std::string::npos; at = arg.find(token)) {
        arg.replace(at, token.size(), value);
      }
    }
    return arg;
  }

  // Runs the program with exactly these arguments and `input` on its standard input.
  Outcome run(const std::vector<std::string>& args, const std::string& input = "") {
    const std::string in = dir_ + "/.stdin", out = dir_ + "/.stdout", err = dir_ + "/.stderr";
    write_file(in, input);
    std::vector<std::string> argv_text = {KESTO_OCR};
    for (const auto& a : args) argv_text.push_back(expand(a));
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
      const int fds[] = {::open(in.c_str(), O_RDONLY),
                         ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                         ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
      for (int i = 0; i < 3; ++i) ::dup2(fds[i], i);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    Outcome r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = read_file(out);
    r.err = read_file(err);
    // Whatever happened: no secret on standard error, and one line exactly when it failed.
    EXPECT_EQ(r.err.find(kSecret), std::string::npos) << r.err;
    if (r.status == 0) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.err.rfind("kesto-ocr: ", 0), 0u) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    return r;
  }
  // With "--config" pointing at the test's settings file.
  Outcome kesto_ocr(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--config", "$CONFIG"});
    return run(args, input);
  }

  // The exchanges other than token requests.
  static std::vector<Json> calls() {
    std::vector<Json> out;
    for (const Json& r : server_->records()) {
      if (r["path"] != kTokenPath) out.push_back(r);
    }
    return out;
  }
  static void queue(const std::string& path, const Json& json) {
    server_->configure({{"queue", {{path, Json::array({{{"json", json}}})}}}});
  }

  std::string dir_;
  std::string config_;
};

struct FileCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  Json reply;  // null: the stand-in's default, one line "standin"
  int status;
  std::string out;
  const char* path;
  std::vector<std::string> images;  // image fields sent, in order
};

TEST_F(KestoOcr, RecognisesFilesAndStandardInput) {
  const Json lines = {
      {"words_result", {{{"words", "Hello"}}, {{"words", "World."}}, {{"words", "Next line"}}}}};
  const Json error = {
      {"error_code", 17}, {"error_msg", "daily limit"}, {"words_result", {{{"words", "Hello"}}}}};
  const std::string err_out = std::string(kErrorMessage) + "\n";
  const std::vector<FileCase> cases = {
      {"a file", {"$DIR/a.png"}, "", lines, 0, "HelloWorld.\nNext line\n", kGeneral, {kFileA}},
      {"lines as recognised",
       {"--lines", "$DIR/a.png"},
       "",
       lines,
       0,
       "Hello\nWorld.\nNext line\n",
       kGeneral,
       {kFileA}},
      {"standard input", {"-"}, "from stdin", nullptr, 0, "standin\n", kGeneral, {kStdin}},
      {"accurate", {"--accurate", "$DIR/a.png"}, "", nullptr, 0, "standin\n", kAccurate, {kFileA}},
      {"several, headed",
       {"$DIR/a.png", "-", "$DIR/b.png"},
       "from stdin",
       nullptr,
       0,
       "==> " + dir_ + "/a.png <==\nstandin\n\n==> standard input <==\nstandin\n\n==> " + dir_ +
           "/b.png <==\nstandin\n",
       kGeneral,
       {kFileA, kStdin, kFileB}},
      {"nothing recognised",
       {"$DIR/a.png"},
       "",
       {{"words_result", Json::array()}},
       0,
       "\n",
       kGeneral,
       {kFileA}},
      {"service error", {"$DIR/a.png"}, "", error, 1, err_out, kGeneral, {kFileA}},
      {"unreadable file", {"$DIR/missing.png"}, "", nullptr, 2, "", kGeneral, {}},
      {"empty standard input", {"-"}, "", nullptr, 2, "", kGeneral, {}},
      {"one of two unreadable",
       {"$DIR/a.png", "$DIR/missing.png"},
       "",
       nullptr,
       2,
       "==> " + dir_ + "/a.png <==\nstandin\n",
       kGeneral,
       {kFileA}},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    server_->reset();
    if (!c.reply.is_null()) queue(c.path, c.reply);
    const Outcome r = kesto_ocr(c.args, c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    const std::vector<Json> sent = calls();
    ASSERT_EQ(sent.size(), c.images.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i]["path"], c.path);
      EXPECT_EQ(sent[i]["form"], Json::array({{"image", c.images[i]}}));
    }
  }
}

TEST_F(KestoOcr, CallSendsOptionsAndPrintsTheResultInOrder) {
  const Json reply = {{"words_result_num", 1},
                      {"log_id", 9},
                      {"words_result", {{"姓名", {{"words", "张三"}}}}},
                      {"direction", 0}};
  queue("/rest/2.0/ocr/v1/idcard", reply);
  const Outcome r = kesto_ocr({"call", "idcard", "--option", "detect_direction=true", "--option",
                               "id_card_side=back", "$DIR/a.png", "front"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, reply.dump(2) + "\n");
  const std::vector<Json> sent = calls();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["path"], "/rest/2.0/ocr/v1/idcard");
  EXPECT_EQ(sent[0]["form"], Json::parse(R"([["image","ZmlsZS1h"],["id_card_side","back"],
                                             ["detect_direction","true"]])"));
}

TEST_F(KestoOcr, TableRecognitionPollsWithTheOptionsAndItsBudget) {
  queue("/rest/2.0/solution/v1/form_ocr/request", {{"result", {{{"request_id", "rq-7"}}}}});
  // Unfinished: the budget of 1000 ms allows one query (the default would make ten).
  const Json running = {{"result", {{"ret_code", 1}, {"ret_msg", "running"}}}, {"log_id", 2}};
  for (int i = 0; i < 2; ++i) queue("/rest/2.0/solution/v1/form_ocr/get_request_result", running);
  const Outcome r = kesto_ocr(
      {"call", "tableRecognition", "--timeout-ms", "1000", "--option", "result_type=json", "-"},
      "from stdin");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, running.dump(2) + "\n");
  const std::vector<Json> sent = calls();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["form"], Json::array({{"image", kStdin}}));
  EXPECT_EQ(sent[1]["form"], Json::parse(R"([["request_id","rq-7"],["result_type","json"]])"));
}

struct StatusCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out_start;  // what standard output begins with
};

TEST_F(KestoOcr, ExitStatuses) {
  write_file(dir_ + "/no-kesto.ini", service_lines());
  queue(kGeneral, {{"error_code", 17}, {"error_msg", "Open api daily request limit reached"}});
  const std::vector<StatusCase> cases = {
      {"help", {"--help"}, 0, "Recognises"},
      {"version", {"--version"}, 0, "kesto-ocr "},
      {"call answered with error_code",
       {"--config", "$CONFIG", "call", "basicGeneral", "-"},
       1,
       "{\n  \"error_code\": 17"},
      {"no arguments", {}, 2, ""},
      {"unknown option", {"--frobnicate", "$DIR/a.png"}, 2, ""},
      {"unknown call", {"call", "generalBasic", "$DIR/a.png"}, 2, ""},
      {"too few arguments", {"call", "idcard", "$DIR/a.png"}, 2, ""},
      {"--timeout-ms outside tableRecognition",
       {"call", "general", "--timeout-ms", "5", "$DIR/a.png"},
       2,
       ""},
      {"--option without =", {"call", "general", "--option", "flag", "$DIR/a.png"}, 2, ""},
      {"--lines with a subcommand", {"--lines", "call", "general", "$DIR/a.png"}, 2, ""},
      {"unreadable image in a call",
       {"--config", "$CONFIG", "call", "general", "$DIR/missing.png"},
       2,
       ""},
      {"missing settings file", {"--config", "$DIR/none.ini", "$DIR/a.png"}, 2, ""},
      {"settings without [kesto]", {"--config", "$DIR/no-kesto.ini", "$DIR/a.png"}, 2, ""},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run(c.args, "from stdin");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out.rfind(c.out_start, 0), 0u) << r.out;
  }
  // Only the one call that was meant to go out reached the service.
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(KestoOcr, ConfigSetRewritesTheFileAndGetReadsItBack) {
  write_file(config_, "# mine\n[kesto]\nAPP_ID: standin-app\nAPI_KEY = old\nSECRET_KEY = " +
                          std::string(kSecret) + "\n" + service_lines());
  EXPECT_EQ(kesto_ocr({"config", "set", "kesto", "API_KEY", "standin-api-key"}).status, 0);
  EXPECT_EQ(kesto_ocr({"config", "set", "kesto", "extra", "100%% (%(app_id)s)"}).status, 0);
  EXPECT_EQ(read_file(config_),
            "[kesto]\napp_id = standin-app\napi_key = standin-api-key\nsecret_key = " +
                std::string(kSecret) + "\nextra = 100%% (%(app_id)s)\n\n[service]\nbase_url = " +
                server_->base_url() + "\nca_file = " + server_->ca_file() + "\n\n");
  struct stat st {};
  ASSERT_EQ(::stat(config_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(kesto_ocr({"config", "get", "kesto", "extra"}).out, "100% (standin-app)\n");
  const Outcome secret = kesto_ocr({"config", "get", "kesto", "Secret_Key"});
  EXPECT_EQ(secret.status, 0);
  EXPECT_EQ(secret.out, std::string(kSecret) + "\n");
  // The rewritten file still serves a recognition.
  EXPECT_EQ(kesto_ocr({"$DIR/a.png"}).out, "standin\n");
}

// The program's own optional section is made by the first value set in it.
TEST_F(KestoOcr, ConfigSetMakesTheDisplaySection) {
  EXPECT_EQ(kesto_ocr({"config", "set", "display", "Layout", "lines"}).status, 0);
  EXPECT_EQ(kesto_ocr({"config", "set", "display", "auto_copy", "TRUE"}).status, 0);
  EXPECT_EQ(read_file(config_),
            settings_text() + "\n[display]\nlayout = lines\nauto_copy = TRUE\n\n");
  EXPECT_EQ(kesto_ocr({"config", "get", "display", "layout"}).out, "lines\n");
}

struct RefusalCase {
  const char* name;
  std::optional<std::string> file;  // settings file content; nullopt: no file
  std::vector<std::string> args;
};

TEST_F(KestoOcr, ConfigRefusalsLeaveTheFileAlone) {
  const std::string good = settings_text();
  const std::vector<RefusalCase> cases = {
      {"stray percent", good, {"config", "set", "kesto", "secret_key", "new%secret"}},
      {"no such section", good, {"config", "set", "Kesto", "api_key", "v"}},
      {"file that does not parse",
       good + "not a key line\n",
       {"config", "set", "kesto", "api_key", "v"}},
      {"get of a missing key", good, {"config", "get", "kesto", "nothing"}},
      {"get of a stray percent", good + "odd = 5%\n", {"config", "get", "service", "odd"}},
      {"missing file", std::nullopt, {"config", "set", "kesto", "api_key", "v"}},
      {"unknown layout", good, {"config", "set", "display", "layout", "columns"}},
      {"unknown layout in an existing section",
       good + "[display]\nlayout = lines\n",
       {"config", "set", "display", "layout", "line"}},
      {"unknown auto_copy", good, {"config", "set", "display", "AUTO_COPY", "yes"}},
      {"unknown once expanded", good, {"config", "set", "display", "layout", "lines%%"}},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(config_);
    if (c.file) write_file(config_, *c.file);
    const Outcome r = kesto_ocr(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find("new%secret"), std::string::npos) << r.err;
    if (c.file) {
      EXPECT_EQ(read_file(config_), *c.file);
    } else {
      EXPECT_FALSE(fs::exists(config_));
    }
  }
}

}  // namespace
