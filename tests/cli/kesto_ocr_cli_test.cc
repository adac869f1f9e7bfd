// kesto-ocr run as a child process, with a settings file whose [service] points at the stand-in.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ports.h"
#include "standin_suite.h"

namespace {

namespace fs = std::filesystem;
using Json = standin::Json;

// settings_text() puts this value into the settings file and finish() searches standard error for
// it after each run, so a message that quotes the key fails whichever test caused it.
constexpr char kSecret[] = "standin-secret-key";
constexpr char kErrorMessage[] = "Kesto配置出错 或者 未扫描到内容";
// calls() leaves out exchanges with this path. Tests count recognitions, and how many token
// requests come with them is not their concern.
constexpr char kTokenPath[] = "/oauth/2.0/token";
constexpr char kGeneral[] = "/rest/2.0/ocr/v1/general_basic";
// The path a recognition must use when --accurate is given; without the option it is kGeneral.
constexpr char kAccurate[] = "/rest/2.0/ocr/v1/accurate_basic";
// Base64 of the test images' contents.
constexpr char kFileA[] = "ZmlsZS1h";          // "file-a"
// Six bytes are two whole triples, so the text has eight characters and no padding. The ten bytes
// of the next one need sixteen, the last two being "=".
constexpr char kFileB[] = "ZmlsZS1i";          // "file-b"
constexpr char kStdin[] = "ZnJvbSBzdGRpbg==";  // "from stdin"

// Returns the whole file as bytes. A file that cannot be opened gives an empty string, not an
// error, so compare with fs::exists where the difference matters.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so a program
// started next reads the complete content. Earlier content is cut off first.
void write_file(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// What one finished run left behind. A status of -1 means the process did not exit by itself but
// was ended by a signal.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class KestoOcr : public standin::StandInSuite {
 protected:
  void SetUp() override {
    StandInSuite::SetUp();
    // A fatal failure in the base class only returns from its own SetUp, so it has to be asked for
    // here. settings_text() below needs a running server_.
    if (HasFatalFailure()) return;
    // mkdtemp overwrites the six X in place, so it needs a writable buffer, and the name is taken
    // over into dir_ only after the call. TempDir() already ends with a slash.
    std::string pattern = ::testing::TempDir() + "kesto_ocr_cli_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    config_ = dir_ + "/config.ini";
    write_file(config_, settings_text());
    write_file(dir_ + "/a.png", "file-a");
    write_file(dir_ + "/b.png", "file-b");
  }
  void TearDown() override {
    // With an error_code remove_all does not throw, so a folder that cannot be removed does not
    // turn a passed test into a failed one.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Kept apart from the credentials so that a test can write a file with [service] alone, or put
  // its own [kesto] in front. It ends with a line feed, so text can be appended directly.
  std::string service_lines() const {
    return "[service]\nbase_url = " + server_->base_url() + "\nca_file = " + server_->ca_file() +
           "\n";
  }
  // Spacing, lower-case keys and the blank line between the sections follow the form in which
  // "config set" writes a file. ConfigSetMakesTheDisplaySection compares a rewritten file with
  // this text byte for byte, so a change of layout here breaks it.
  std::string settings_text() const {
    return "[kesto]\napp_id = standin-app\napi_key = standin-api-key\nsecret_key = " +
           std::string(kSecret) + "\n\n" + service_lines();
  }

  // "$DIR" and "$CONFIG" in the arguments stand for the test's folder and settings file.
  std::string expand(std::string arg) const {
    // The first pair is spelled out so that the type of the braced list can be deduced.
    // "$DIR/a.png" becomes dir_ followed by "/a.png"; text without a token is returned unchanged.
    for (const auto& [token, value] :
         {std::pair<std::string, std::string>{"$DIR", dir_}, {"$CONFIG", config_}}) {
      // The search starts again from the beginning after each replacement, so a value must not
      // contain its own token or the loop would not end.
      for (auto at = arg.find(token); at != std::string::npos; at = arg.find(token)) {
        arg.replace(at, token.size(), value);
      }
    }
    return arg;
  }

  // A run of the program under way: its process and where its output goes.
  struct Started {
    // Stays -1 until fork() has returned; finish() needs the real process id to wait for.
    pid_t pid = -1;
    std::string out, err;
  };

  // Starts the program with exactly these arguments, `input` on its standard input and `env`
  // ("NAME=value") added to the environment; `tag` keeps the files of runs at once apart.
  Started start(const std::vector<std::string>& args, const std::string& input = "",
                const std::string& tag = "", const std::vector<std::string>& env = {}) {
    Started started;
    // Streams are files and not pipes: the child cannot block on a full pipe while finish() merely
    // polls for its end. Runs with the same tag reuse the same three files, so only one of them
    // may be under way.
    const std::string in = dir_ + "/.stdin" + tag;
    started.out = dir_ + "/.stdout" + tag;
    started.err = dir_ + "/.stderr" + tag;
    write_file(in, input);
    std::vector<std::string> argv_text = {program_};
    for (const auto& a : args) argv_text.push_back(expand(a));
    // Pointers are taken only once argv_text is complete. A later push_back could move the strings
    // and leave the earlier pointers dangling. The closing null pointer is what execve needs to
    // find the end; envp is built the same way.
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The additions come before the inherited variables. If a name occurs twice, a lookup that
    // takes the first match, as getenv does, finds the test's value.
    std::vector<std::string> env_text = env;
    // The environment is copied at the time of the start, so a setenv() made earlier by a test
    // reaches the child too.
    for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    // Everything that allocates memory is done before the fork. Between fork and execve the child
    // makes only plain system calls, which is safe even if the test process has other threads.
    started.pid = ::fork();
    if (started.pid == 0) {
      const int fds[] = {::open(in.c_str(), O_RDONLY),
                         ::open(started.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                         ::open(started.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
      // Puts the three files on descriptors 0, 1 and 2 in the order of the array. Should execve
      // fail, the child exits with 127 and an empty standard error, which finish() reports because
      // the "kesto-ocr: " line is not there.
      for (int i = 0; i < 3; ++i) ::dup2(fds[i], i);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    return started;
  }

  // Waits for a started run to end and checks what every run must do.
  Outcome finish(const Started& started) {
    // A hang is a failure, not a stuck test run: far beyond every deadline the program has.
    int wstatus = 0;
    // A steady clock, so that setting the system time during a run neither shortens nor extends
    // the limit.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // With WNOHANG waitpid returns 0 as long as the child runs. Once it has ended the call returns
    // its id and fills wstatus, which also removes the zombie. Between two looks the loop sleeps
    // 10 ms.
    while (::waitpid(started.pid, &wstatus, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > give_up) {
        // This function returns a value, so the fatal ASSERT macros cannot be used in it. The
        // failure is recorded, the child is killed and reaped, and the output written so far is
        // still collected.
        ADD_FAILURE() << "kesto-ocr still running after 120 s";
        ::kill(started.pid, SIGKILL);
        ::waitpid(started.pid, &wstatus, 0);
        break;
      }
      ::usleep(10000);
    }
    Outcome r;
    // The exit code may be read only after a normal exit: exit(2) gives 2, while a child ended by
    // SIGSEGV gives -1 and a failure of its own on the next line, even where a test does not look
    // at the status.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    if (WIFSIGNALED(wstatus)) ADD_FAILURE() << "kesto-ocr died of signal " << WTERMSIG(wstatus);
    // Read only after the process has ended, so the files hold its whole output.
    r.out = read_file(started.out);
    r.err = read_file(started.err);
    // Whatever happened: no secret on standard error, and one line exactly when it failed.
    EXPECT_EQ(r.err.find(kSecret), std::string::npos) << r.err;
    // These checks hold for each run of each test. Cases therefore state only the status and the
    // words they expect, and a success that prints a warning fails here.
    if (r.status == 0) {
      EXPECT_EQ(r.err, "");
    } else {
      // rfind with position 0 can match only at the very start, so a result of 0 means "begins
      // with". The count below makes a message of two lines fail, as well as one without its line
      // feed.
      EXPECT_EQ(r.err.rfind("kesto-ocr: ", 0), 0u) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    return r;
  }

  // Runs the program with exactly these arguments and `input` on its standard input.
  Outcome run(const std::vector<std::string>& args, const std::string& input = "") {
    // Waits before it returns, so successive runs may share the files of the empty tag.
    return finish(start(args, input));
  }
  // With "--config" pointing at the test's settings file.
  Outcome kesto_ocr(std::vector<std::string> args, const std::string& input = "") {
    // The option goes in front because "config" and "call" are subcommands with arguments of their
    // own. start() later turns "$CONFIG" into the real path.
    args.insert(args.begin(), {"--config", "$CONFIG"});
    return run(args, input);
  }

  // The exchanges other than token requests.
  static std::vector<Json> calls() {
    std::vector<Json> out;
    for (const Json& r : server_->records()) {
      // Order is kept, so tests may index the result by the sequence in which requests were sent.
      if (r["path"] != kTokenPath) out.push_back(r);
    }
    return out;
  }
  static void queue(const std::string& path, const Json& json) {
    // Json::array is needed around the single reply: replies for a path form a list, and plain
    // nested braces could be taken for an object instead. Call it again to script another reply
    // for the same path.
    server_->configure({{"queue", {{path, Json::array({{{"json", json}}})}}}});
  }

  std::string dir_;
  std::string config_;
  // The path of the program under test, used by start() both to execute it and as argv[0]. A test
  // may point it at another copy before its first run.
  std::string program_ = KESTO_OCR;
};

// One recognition and what must come of it. `path` serves twice: the reply is queued for it and
// the requests sent must name it. An empty `images` means that no recognition may be sent at all.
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
  // One reply shows both layouts. By default "Hello" and "World." are joined by a space and "Next
  // line" starts a new line; with --lines the three entries stay three lines.
  const Json lines = {
      {"words_result", {{{"words", "Hello"}}, {{"words", "World."}}, {{"words", "Next line"}}}}};
  // Carries an error code and recognised words at once. The error has to win: the fixed message is
  // printed with status 1, and "Hello" does not appear.
  const Json error = {
      {"error_code", 17}, {"error_msg", "daily limit"}, {"words_result", {{{"words", "Hello"}}}}};
  const std::string err_out = std::string(kErrorMessage) + "\n";
  // Built inside the test because the expected headings contain dir_, which is known only after
  // SetUp. Headings appear when several images are named. In the last case the first image is
  // recognised and printed, yet the unreadable second one makes the status 2.
  const std::vector<FileCase> cases = {
      {"a file", {"$DIR/a.png"}, "", lines, 0, "Hello World.\nNext line\n", kGeneral, {kFileA}},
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
    // Must come before queue(): it drops the exchanges recorded for the previous case, which would
    // otherwise be counted in this one.
    server_->reset();
    if (!c.reply.is_null()) queue(c.path, c.reply);
    const Outcome r = kesto_ocr(c.args, c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    const std::vector<Json> sent = calls();
    // Fatal, because the loop below uses the same index for both lists.
    ASSERT_EQ(sent.size(), c.images.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(sent[i]["path"], c.path);
      // A form is recorded as a list of name and value pairs. Comparing the whole list also shows
      // that no second field was sent.
      EXPECT_EQ(sent[i]["form"], Json::array({{"image", c.images[i]}}));
    }
  }
}

// A QR code is read on this machine: its content comes before the service's text, and the
// service gets the one image it always gets, nothing more.
TEST_F(KestoOcr, CodesAreReadHereBesideTheService) {
  // Contains "?", "=" and "&" to show that the content is printed whole. In the shell command
  // below it stands in single quotes, since a bare "&" would end the command there.
  const std::string url = "https://example.com/join?c=K7&lang=zh";
  const std::string png = dir_ + "/qr.png";
  // Any status other than 0 skips the test, so a machine without the generator does not report a
  // failure.
  if (std::system(("qrencode -s 4 -o " + png + " '" + url + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "qrencode is not installed";
  }
  // The image is made by a tool and its bytes are not fixed here, so the request is checked by its
  // length further down.
  const std::size_t size = fs::file_size(png);
  const Json reply = {{"words_result", {{{"words", "扫码加入"}}}}};
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"codes first", {"$DIR/qr.png"}, url + "\n扫码加入\n"},
      {"--no-codes", {"--no-codes", "$DIR/qr.png"}, "扫码加入\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_->reset();
    queue(kGeneral, reply);
    const Outcome r = kesto_ocr(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    const std::vector<Json> sent = calls();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0]["form"].size(), 1u);
    EXPECT_EQ(sent[0]["form"][0][0], "image");
    // Base64 turns each started group of three bytes into four characters. 100 bytes make (100 +
    // 2) / 3 = 34 groups and 136 characters; the division has to come before the multiplication.
    EXPECT_EQ(sent[0]["form"][0][1].get<std::string>().size(), (size + 2) / 3 * 4);
  }
}

TEST_F(KestoOcr, CallSendsOptionsAndPrintsTheResultInOrder) {
  const Json reply = {{"words_result_num", 1},
                      {"log_id", 9},
                      {"words_result", {{"姓名", {{"words", "张三"}}}}},
                      {"direction", 0}};
  queue("/rest/2.0/ocr/v1/idcard", reply);
  // The side is given twice, as the argument "front" and as an option with "back". The form
  // expected below shows that the option wins but keeps the argument's place, directly after the
  // image, and that the remaining option follows.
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
  // The first request only returns an id. The query that follows has to send back "rq-7", which is
  // checked in the second form below.
  queue("/rest/2.0/solution/v1/form_ocr/request", {{"result", {{{"request_id", "rq-7"}}}}});
  // Unfinished: the budget of 1000 ms allows one query (the default would make ten).
  const Json running = {{"result", {{"ret_code", 1}, {"ret_msg", "running"}}}, {"log_id", 2}};
  // Two replies are ready although one query is expected, so a second query would be answered
  // normally and show up in the count below.
  for (int i = 0; i < 2; ++i) queue("/rest/2.0/solution/v1/form_ocr/get_request_result", running);
  const Outcome r = kesto_ocr(
      {"call", "tableRecognition", "--timeout-ms", "1000", "--option", "result_type=json", "-"},
      "from stdin");
  // A table still in progress when the budget is used up is not an error: the last reply is
  // printed as it came, with status 0.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, running.dump(2) + "\n");
  const std::vector<Json> sent = calls();
  ASSERT_EQ(sent.size(), 2u);
  // The image goes only with the first request, and the option only with the query. The submission
  // must not carry result_type.
  EXPECT_EQ(sent[0]["form"], Json::array({{"image", kStdin}}));
  EXPECT_EQ(sent[1]["form"], Json::parse(R"([["request_id","rq-7"],["result_type","json"]])"));
}

// A start of "" fits any output, so such a case checks the status and, through finish(), the
// single line on standard error.
struct StatusCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string out_start;  // what standard output begins with
};

TEST_F(KestoOcr, ExitStatuses) {
  // Holds [service] only: a reachable service without credentials still has to be refused.
  write_file(dir_ + "/no-kesto.ini", service_lines());
  // An address that cannot be read (a stray "%") must not turn into the production service's.
  write_file(dir_ + "/bad-address.ini",
             "[kesto]\napp_id = a\napi_key = b\nsecret_key = c\n[service]\nbase_url = " +
                 server_->base_url() + "/100%\n");
  // Queued once for the whole table. The one case with a "call" that reaches the service uses it
  // up and must print it as JSON with status 1.
  queue(kGeneral, {{"error_code", 17}, {"error_msg", "Open api daily request limit reached"}});
  // Status 1 means that the service answered with an error, 2 that the program refused by itself.
  // Without arguments the usage goes to standard output although the status is 2, and finish()
  // still expects its one line on standard error.
  const std::vector<StatusCase> cases = {
      {"help", {"--help"}, 0, "Recognises"},
      {"version", {"--version"}, 0, "kesto-ocr "},
      {"call answered with error_code",
       {"--config", "$CONFIG", "call", "basicGeneral", "-"},
       1,
       "{\n  \"error_code\": 17"},
      {"no arguments: the usage", {}, 2, "Recognises"},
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
      {"unreadable service address", {"--config", "$DIR/bad-address.ini", "$DIR/a.png"}, 2, ""},
      {"unreadable service address in a call",
       {"--config", "$DIR/bad-address.ini", "call", "general", "$DIR/a.png"},
       2,
       ""},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    // run() and not kesto_ocr(), since several cases need another settings file or none. Each case
    // gets the same input, but only those with "-" among their arguments name it as an image.
    const Outcome r = run(c.args, "from stdin");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out.rfind(c.out_start, 0), 0u) << r.out;
  }
  // Only the one call that was meant to go out reached the service.
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(KestoOcr, ConfigSetRewritesTheFileAndGetReadsItBack) {
  // Written in a form the program accepts but does not produce: a comment, upper-case keys and a
  // colon. The expected text below has lower-case keys with " = " and no comment.
  write_file(config_, "# mine\n[kesto]\nAPP_ID: standin-app\nAPI_KEY = old\nSECRET_KEY = " +
                          std::string(kSecret) + "\n" + service_lines());
  // The line feed that ends the input is not part of the value, as the rewritten file shows.
  EXPECT_EQ(kesto_ocr({"config", "set", "kesto", "API_KEY", "-"}, "standin-api-key\n").status, 0);
  // The value is stored as typed and expanded only when read: "%%" becomes "%" and "%(app_id)s"
  // the value of that key, which gives "100% (standin-app)" further down.
  EXPECT_EQ(kesto_ocr({"config", "set", "kesto", "extra", "100%% (%(app_id)s)"}).status, 0);
  EXPECT_EQ(read_file(config_),
            "[kesto]\napp_id = standin-app\napi_key = standin-api-key\nsecret_key = " +
                std::string(kSecret) + "\nextra = 100%% (%(app_id)s)\n\n[service]\nbase_url = " +
                server_->base_url() + "\nca_file = " + server_->ca_file() + "\n\n");
  struct stat st {};
  ASSERT_EQ(::stat(config_.c_str(), &st), 0);
  // The file holds the secret key, so only its owner may read it after a save. write_file() leaves
  // the mode to the umask, so the program has to set this itself.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_EQ(kesto_ocr({"config", "get", "kesto", "extra"}).out, "100% (standin-app)\n");
  // Key names are matched without regard to case. Here the secret is wanted on standard output;
  // the check in finish() covers standard error alone.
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
  // The key is stored in lower case but the value as typed, so "TRUE" stays. What was in the file
  // before must come through unchanged, with the new section at its end.
  EXPECT_EQ(read_file(config_),
            settings_text() + "\n[display]\nlayout = lines\nauto_copy = TRUE\n\n");
  EXPECT_EQ(kesto_ocr({"config", "get", "display", "layout"}).out, "lines\n");
}

// The triple is stored by the dialog's rules: what the window could not read is refused, and
// a missing [kesto] is made.
TEST_F(KestoOcr, ConfigSetStoresCredentialsAsTheWindowReadsThem) {
  // Refers to a key that does not exist, so the value could be stored but not expanded again. The
  // message has to name the key and the reason.
  const Outcome refused = kesto_ocr({"config", "set", "kesto", "APP_ID", "%(nope)s"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("app_id"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("read it back"), std::string::npos) << refused.err;

  // There is no [kesto] here, and the app_id in [default] must stay as it is. The first "set"
  // makes the section, although the credentials are then still incomplete.
  write_file(config_, "[default]\napp_id = f\n");
  EXPECT_EQ(kesto_ocr({"config", "set", "kesto", "api_key", "-"}, "k\n").status, 0);
  // A reference to another key of the section is allowed because it can be resolved: api_key is
  // "k", so "%(api_key)s-1" reads back as "k-1".
  EXPECT_EQ(kesto_ocr({"config", "set", "kesto", "app_id", "%(api_key)s-1"}).status, 0);
  EXPECT_EQ(read_file(config_),
            "[default]\napp_id = f\n\n[kesto]\napi_key = k\napp_id = %(api_key)s-1\n\n");
  EXPECT_EQ(kesto_ocr({"config", "get", "kesto", "app_id"}).out, "k-1\n");
}

// The token request carries the secret key in its query: a plain-http address of another
// machine is refused before anything is sent, naming the key; one of this machine is used.
TEST_F(KestoOcr, PlainHttpAddressElsewhereIsRefusedUnsent) {
  // No name is looked up for the address: were anything sent, it would go to this proxy, which
  // refuses the connection (status 1).
  const std::string proxy = "http://127.0.0.1:" + std::to_string(standin::closedPort());
  ::setenv("http_proxy", proxy.c_str(), 1);
  // The proxy was set in this process because start() hands its environment on to the child. It
  // has to be removed again after the last run, or the runs of later tests would inherit it.
  const std::string triple =
      "[kesto]\napp_id = a\napi_key = b\nsecret_key = " + std::string(kSecret) +
      "\n[service]\nbase_url = ";
  write_file(config_, triple + "http://svc.example\n");
  // Recognition and "call" are separate ways into the client, so both have to refuse the address.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"$DIR/a.png"}, {"call", "general", "$DIR/a.png"}}) {
    SCOPED_TRACE(args.front());
    const Outcome r = kesto_ocr(args);
    // The status tells the two outcomes apart: 2 is a refusal before sending, while an attempt
    // through the proxy would have ended with 1.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("base_url is not an https address"), std::string::npos) << r.err;
  }
  // The same scheme on the loopback address is accepted. SDK101 shows that the program went on to
  // connect and failed only because the port is closed.
  write_file(config_, triple + "http://127.0.0.1:" + std::to_string(standin::closedPort()) + "\n");
  const Outcome local = kesto_ocr({"$DIR/a.png"});
  ::unsetenv("http_proxy");
  EXPECT_EQ(local.status, 1);
  EXPECT_NE(local.err.find("SDK101"), std::string::npos) << local.err;
}

// A command that must be refused with status 2 and nothing on standard output. Without a `file`
// the settings file is absent, and the refusal must not create it.
struct RefusalCase {
  const char* name;
  std::optional<std::string> file;  // settings file content; nullopt: no file
  std::vector<std::string> args;
  std::string input = "";  // standard input: the value of a secret given as -
};

TEST_F(KestoOcr, ConfigRefusalsLeaveTheFileAlone) {
  const std::string good = settings_text();
  // Section names are matched with their case, so "Kesto" is unknown although keys may be typed in
  // any case. Text appended to `good` falls into [service], its last section, which is why "odd"
  // is read from there. A value is judged after expansion: "lines%%" means "lines%", which is no
  // layout.
  const std::vector<RefusalCase> cases = {
      {"stray percent", good, {"config", "set", "kesto", "secret_key", "-"}, "new%secret"},
      {"no such section", good, {"config", "set", "Kesto", "api_key", "-"}, "v"},
      {"a credential that would not read back",
       good,
       {"config", "set", "kesto", "app_id", "%(nope)s"}},
      {"file that does not parse",
       good + "not a key line\n",
       {"config", "set", "kesto", "api_key", "-"},
       "v"},
      {"get of a missing key", good, {"config", "get", "kesto", "nothing"}},
      {"get of a stray percent", good + "odd = 5%\n", {"config", "get", "service", "odd"}},
      {"missing file", std::nullopt, {"config", "set", "kesto", "api_key", "-"}, "v"},
      {"unknown layout", good, {"config", "set", "display", "layout", "columns"}},
      {"unknown layout in an existing section",
       good + "[display]\nlayout = lines\n",
       {"config", "set", "display", "layout", "line"}},
      {"unknown auto_copy", good, {"config", "set", "display", "AUTO_COPY", "yes"}},
      {"unknown once expanded", good, {"config", "set", "display", "layout", "lines%%"}},
      {"plain http address elsewhere",
       good,
       {"config", "set", "service", "base_url", "http://svc.example"}},
      // Outside the key table: written, it would have sent captures to the service.
      {"engine outside the table", good, {"config", "set", "service", "engine", "cloud"}},
      {"misspelt key", good, {"config", "set", "service", "engin", "local"}},
      {"engine that does not read back", good, {"config", "set", "service", "engine", "%(x)s"}},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed first, so that the case without a file does not find the one left by the case before
    // it.
    fs::remove(config_);
    if (c.file) write_file(config_, *c.file);
    const Outcome r = kesto_ocr(c.args, c.input);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // finish() looks only for kSecret. This is the refused new value of the first case, which must
    // not be quoted in the message either.
    EXPECT_EQ(r.err.find("new%secret"), std::string::npos) << r.err;
    if (c.file) {
      // Compared byte for byte: a refusal may not even rewrite the file in another form.
      EXPECT_EQ(read_file(config_), *c.file);
    } else {
      EXPECT_FALSE(fs::exists(config_));
    }
  }
}

// config --help lists every key of the table with what it takes.
TEST_F(KestoOcr, ConfigHelpListsEveryKey) {
  const Outcome r = kesto_ocr({"config", "--help"});
  EXPECT_EQ(r.status, 0);
  // Each entry is searched as a substring. Where a default or the permitted values stand in it, a
  // change of that wording in the program must be repeated here.
  for (const char* line : {"[service] engine  kesto, local or tesseract (default kesto)",
                           "[service] languages  Tesseract language names joined by +",
                           "[display] layout  paragraphs or lines (default paragraphs)",
                           "[display] auto_copy  false or true (default false)",
                           "[display] codes  true or false (default true)", "[kesto] secret_key",
                           "[default] app_id", "[service] base_url", "[service] ca_file"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
}

// Nothing answered: the line says what happened here, with the client's code in brackets.
TEST_F(KestoOcr, ServiceDownSaysNothingAnswered) {
  write_file(config_, "[kesto]\napp_id = a\napi_key = b\nsecret_key = " + std::string(kSecret) +
                          "\n[service]\nbase_url = http://127.0.0.1:" +
                          std::to_string(standin::closedPort()) + "\n");
  const Outcome r = kesto_ocr({"$DIR/a.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("could not connect to the service"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[SDK101]"), std::string::npos) << r.err;
  // No reply came, so the message must not claim that the service answered something.
  EXPECT_EQ(r.err.find("answered"), std::string::npos) << r.err;
}

// Replies and files of the kind a broken proxy, a hostile endpoint or a shared settings file
// can produce: each ends in an error result or a clear refusal, never a crash or a hang.
std::string nested(int depth, const std::string& inner = "1") {
  // nested(2) gives "[[1]]". The text grows by only two bytes a level, so a small reply can reach
  // a depth that would exhaust the stack of a recursive reader.
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Keys each referring `refs` times to the one before.
std::string reference_bomb(int keys, int refs) {
  // The text stays short while its expansion grows as a power: the last of `keys` keys stands for
  // refs^(keys - 1) characters. With 10 and 8, k9 would expand to 8^9 = 134,217,728 characters;
  // with 10 and 6 it is 10,077,696.
  std::string text = "k0 = x\n";
  // Starts at 1 because k0 is the plain value at the bottom. With refs = 2 the first line made is
  // "k1 = %(k0)s%(k0)s".
  for (int i = 1; i < keys; ++i) {
    text += "k" + std::to_string(i) + " = ";
    for (int j = 0; j < refs; ++j) text += "%(k" + std::to_string(i - 1) + ")s";
    text += "\n";
  }
  return text;
}

// One bad reply, settings file or argument, with the status and the words that must come of it.
// `max_out` keeps a huge reply from being passed on to standard output; only a case that prints a
// longer error result raises it.
struct HostileCase {
  const char* name;
  Json script;                          // stand-in settings; null: the default
  std::vector<std::string> args;        // with --config $CONFIG in front
  std::string input;                    // standard input
  std::optional<std::string> settings;  // replaces the settings file
  int status;
  std::vector<std::string> err_has;  // what standard error must name
  std::size_t max_out = 200;         // bytes of standard output at most
};

TEST_F(KestoOcr, HostileRepliesAndFilesEndInAnErrorNeverASignal) {
  // Sends the text as it stands. The nested replies are made as strings so that the test does not
  // have to build them as JSON values itself.
  const auto body = [](const std::string& text) {
    return Json{{"body", text}, {"content_type", "application/json"}};
  };
  // Like queue(), but it takes any kind of reply, such as a fault or a raw body, and returns the
  // script so that it can stand in the table.
  const auto on = [](const std::string& path, const Json& reply) {
    return Json{{"queue", {{path, Json::array({reply})}}}};
  };
  // Written with "=", while the trickling case gives its time-outs as separate words; both
  // spellings have to work.
  const std::string fast = "--connect-timeout=2";
  const std::string good = settings_text();
  std::string many_keys =
      "[kesto]\napp_id = a\napi_key = standin-api-key\nsecret_key = " + std::string(kSecret) + "\n";
  // All keys land in [kesto], which is still the open section, and the empty sections follow. The
  // case reads k39999, the last of them, and has to succeed.
  for (int i = 0; i < 40000; ++i) many_keys += "k" + std::to_string(i) + " = v\n";
  for (int i = 0; i < 40000; ++i) many_keys += "[s" + std::to_string(i) + "]\n";
  // The certificate file stays the right one, so that the address is the only thing wrong in these
  // cases.
  const auto with_base = [&](const std::string& base) {
    return "[kesto]\napp_id = a\napi_key = standin-api-key\nsecret_key = " + std::string(kSecret) +
           "\n[service]\nbase_url = " + base + "\nca_file = " + server_->ca_file() + "\n";
  };
  const std::string port = std::to_string(server_->port());

  // Bad replies and failed connections end with status 1, bad settings and arguments with 2. The
  // trickling reply has an interval of 300 ms, below its read time-out of 1 s. 40 << 20 is
  // 41,943,040 bytes, and without a length the client cannot tell the size beforehand. The NUL
  // case gives the length 7 explicitly, since a string made from the bare literal would end after
  // "Qz7".
  const std::vector<HostileCase> cases = {
      {"error_code nested 58,000 deep",
       on(kGeneral, body("{\"error_code\": " + nested(58000) + "}")),
       {"$DIR/a.png"},
       "",
       std::nullopt,
       1,
       {"SDK104"}},
      {"token reply nested 88,000 deep",
       on(kTokenPath, body("{\"access_token\": " + nested(88000) + "}")),
       {"$DIR/a.png"},
       "",
       std::nullopt,
       1,
       {"SDK104"}},
      {"call reply nested 20,000 deep",
       on("/rest/2.0/ocr/v1/general", body(nested(20000))),
       {"call", "general", "$DIR/a.png"},
       "",
       std::nullopt,
       1,
       {"SDK104"},
       400},
      {"a reply that trickles without end",
       on(kGeneral, {{"fault", "trickle"},
                     {"interval_ms", 300},
                     {"json", {{"words_result", {{{"words", std::string(1000, 'x')}}}}}}}),
       {"--connect-timeout", "1", "--read-timeout", "1", "$DIR/a.png"},
       "",
       std::nullopt,
       1,
       {"SDK108"}},
      {"a 100 MB reply",
       on(kGeneral, {{"fault", "large"}, {"size", 100 << 20}}),
       {"$DIR/a.png"},
       "",
       std::nullopt,
       1,
       {"SDK107"}},
      {"a 40 MB reply without a length",
       on(kGeneral, {{"fault", "large"}, {"size", 40 << 20}, {"no_length", true}}),
       {"$DIR/a.png"},
       "",
       std::nullopt,
       1,
       {"SDK107"}},
      {"headers over libcurl's limit",
       on(kGeneral, {{"fault", "long_header"}}),
       {"$DIR/a.png"},
       "",
       std::nullopt,
       1,
       {"SDK107", "headers"}},
      {"too many headers",
       on(kGeneral, {{"fault", "long_header"}, {"size", 100}, {"count", 4000}}),
       {"$DIR/a.png"},
       "",
       std::nullopt,
       1,
       {"SDK107", "headers"}},
      {"a body cut short",
       on(kGeneral, {{"fault", "cut_short"}}),
       {"$DIR/a.png"},
       "",
       std::nullopt,
       1,
       {"cut short"}},
      {"an untrusted certificate",
       nullptr,
       {fast, "$DIR/a.png"},
       "",
       "[kesto]\napp_id = a\napi_key = k\nsecret_key = s\n[service]\nbase_url = " +
           server_->base_url() + "\n",
       1,
       {"SDK102", "certificate"}},
      {"a refused connection",
       nullptr,
       {fast, "$DIR/a.png"},
       "",
       with_base("https://127.0.0.1:" + std::to_string(standin::closedPort())),
       1,
       {"SDK101", "refused"}},
      {"an address without a host",
       nullptr,
       {fast, "$DIR/a.png"},
       "",
       with_base("https:///127.0.0.1:" + port),
       1,
       {"SDK103", "host"}},
      {"an address with one slash",
       nullptr,
       {fast, "$DIR/a.png"},
       "",
       with_base("https:/127.0.0.1:" + port),
       1,
       {"SDK103", "host"}},
      {"references that expand without end",
       nullptr,
       {"config", "get", "service", "k9"},
       "",
       good + reference_bomb(10, 8),
       2,
       {"k9", "[service]", "references"}},
      {"a recognition with such credentials",
       nullptr,
       {"$DIR/a.png"},
       "",
       "[kesto]\napp_id = a\napi_key = %(k9)s\nsecret_key = x\n" + reference_bomb(10, 6),
       2,
       {"api_key", "[kesto]"}},
      {"a part of a secret in a reference",
       nullptr,
       {"$DIR/a.png"},
       "",
       "[kesto]\napp_id = a\napi_key = k\nsecret_key = s3cr%(Hunter2Part)sX\n",
       2,
       {"secret_key", "[kesto]"}},
      {"a line feed set on the command line",
       nullptr,
       {"config", "set", "kesto", "app_id", "Qz7\nQz8"},
       "",
       good,
       2,
       {"app_id", "control"}},
      {"a carriage return set on the command line",
       nullptr,
       {"config", "set", "kesto", "app_id", "Qz7\r"},
       "",
       good,
       2,
       {"app_id", "control"}},
      {"a NUL set through standard input",
       nullptr,
       {"config", "set", "kesto", "api_key", "-"},
       std::string("Qz7\0Qz8", 7),
       good,
       2,
       {"api_key", "control"}},
      {"40,000 keys and 40,000 sections",
       nullptr,
       {"config", "get", "kesto", "k39999"},
       "",
       many_keys,
       0,
       {}},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    server_->reset();
    // Only after reset(), which would otherwise discard the script again.
    if (!c.script.is_null()) server_->configure(c.script);
    write_file(config_, c.settings.value_or(good));
    const std::string before = read_file(config_);
    const Outcome r = kesto_ocr(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << r.err;
    // Each part is looked for on its own, so the wording around the code or the key name may
    // change.
    for (const std::string& part : c.err_has) {
      EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
    }
    // Pieces of the secrets and refused values in the table. "unter2" leaves out the capital
    // letter so that a key name printed in lower case is found too.
    for (const char* piece : {"unter2", "s3cr", "Qz7", "Qz8"}) {
      EXPECT_EQ(r.err.find(piece), std::string::npos) << r.err;
    }
    EXPECT_LE(r.out.size(), c.max_out);
    // Holds for the successful case as well: neither reading nor a refused "set" may touch the
    // file.
    EXPECT_EQ(read_file(config_), before);
  }
}

TEST_F(KestoOcr, AddressParsedOnceSignedHostIsTheConnectedHost) {
  // "%31%32%37.0.0.1" (percents doubled in the file) is 127.0.0.1 to libcurl; the signed Host
  // header must say so too.
  server_->configure({{"token", {{"expires_in", 2592000}, {"scope", "other"}}}});
  // Two steps decode the address: the settings reader halves "%%31" to "%31", and the address
  // parser turns 0x31, 0x32 and 0x37 into "1", "2" and "7".
  write_file(
      config_,
      "[kesto]\napp_id = a\napi_key = standin-api-key\nsecret_key = " + std::string(kSecret) +
          "\n[service]\nbase_url = https://%%31%%32%%37.0.0.1:" + std::to_string(server_->port()) +
          "\nca_file = " + server_->ca_file() + "\n");
  const Outcome r = kesto_ocr({"$DIR/a.png"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "standin\n");
  const std::vector<Json> sent = calls();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["account"], "signed");
  // Without this flag a request that has no Host header would pass, because the comparison in the
  // loop would not run.
  bool host_seen = false;
  for (const Json& header : sent[0]["headers"]) {
    if (header[0] == "Host") {
      host_seen = true;
      // The expected value is the decoded name alone, without the port that the address carries.
      EXPECT_EQ(header[1], "127.0.0.1");
    }
  }
  EXPECT_TRUE(host_seen);
}

TEST_F(KestoOcr, ConfigSetReadsTheValueFromStandardInput) {
  // Only the line feed at the end is dropped; the space inside the value has to survive writing
  // and reading.
  EXPECT_EQ(kesto_ocr({"config", "set", "kesto", "secret_key", "-"}, "typed secret\n").status, 0);
  EXPECT_EQ(kesto_ocr({"config", "get", "kesto", "secret_key"}).out, "typed secret\n");
}

// While the program runs every local user can read its command line: a secret there is refused
// and nothing is written.
TEST_F(KestoOcr, ConfigSetRefusesASecretOnTheCommandLine) {
  const std::string before = read_file(config_);
  // The rule must hold for a key typed in upper case and for [default] too, not just for the plain
  // spelling in [kesto].
  const std::pair<std::string, std::string> keys[] = {
      {"kesto", "api_key"}, {"kesto", "SECRET_KEY"}, {"default", "secret_key"}};
  for (const auto& [section, key] : keys) {
    SCOPED_TRACE(section + " " + key);
    const Outcome r = kesto_ocr({"config", "set", section, key, "Qz7-on-the-line"});
    EXPECT_EQ(r.status, 2);
    // The message repeats the key as it was typed, so "SECRET_KEY" is expected in capitals. The
    // value itself must not be repeated.
    EXPECT_NE(r.err.find(key + " is a secret"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("standard input"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Qz7"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(config_), before);
  }
}

TEST_F(KestoOcr, SaveRemovesWhatAKilledSaveLeftBehind) {
  // Has the form of the temporary files a save makes beside the settings file: a dot, the file's
  // name and a random ending.
  const std::string left = dir_ + "/.config.ini.Xy12Z9";
  write_file(left, "secret_key = old secret\n");
  // Sets access and modification time an hour back, so that the leftover is clearly older than the
  // save that follows.
  const struct timespec long_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, left.c_str(), long_ago, 0), 0);
  EXPECT_EQ(kesto_ocr({"config", "set", "kesto", "app_id", "new"}).status, 0);
  EXPECT_FALSE(fs::exists(left));
}

// Two "config set" runs of different keys at the same moment: the second writer reads the file
// after the first has written it, so both values are there every time.
TEST_F(KestoOcr, ConfigSetsAtTheSameMomentKeepBothValues) {
  constexpr int kRounds = 50;
  // Counted instead of failing at once, so that the final message shows how often a value was
  // lost.
  int lost = 0;
  for (int round = 0; round < kRounds; ++round) {
    // New values in each round: one left over from an earlier round cannot be taken for a
    // successful write.
    const std::string app_id = "app-" + std::to_string(round);
    const std::string api_key = "key-" + std::to_string(round);
    // Both runs are started before either is waited for, which is what lets them overlap. The tags
    // give them separate stream files.
    const Started first =
        start({"--config", "$CONFIG", "config", "set", "kesto", "app_id", app_id}, "", "1");
    const Started second = start({"--config", "$CONFIG", "config", "set", "kesto", "api_key", "-"},
                                 api_key + "\n", "2");
    EXPECT_EQ(finish(first).status, 0);
    EXPECT_EQ(finish(second).status, 0);
    const std::string text = read_file(config_);
    // The line feed belongs to the search text, since "app-1" would otherwise also be found in
    // "app-10".
    if (text.find("app_id = " + app_id + "\n") == std::string::npos ||
        text.find("api_key = " + api_key + "\n") == std::string::npos) {
      ++lost;
    }
  }
  EXPECT_EQ(lost, 0) << "rounds that lost a value, of " << kRounds;
  // No temporary file left behind: beside the file only the lock file stays.
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename();
    // The stream files of the runs and the settings file itself lie in this folder too, but their
    // names do not begin this way.
    if (name.rfind(".config.ini.", 0) == 0) {
      EXPECT_EQ(name, ".config.ini.lock");
    }
  }
}

// A file its owner made read-only stays as it is, even for root; the refusal says why.
TEST_F(KestoOcr, ConfigSetRefusesAReadOnlyFile) {
  const std::string before = read_file(config_);
  // Root may write to a file whatever its mode, so the refusal cannot come from a failed open
  // there; the program has to look at the mode itself.
  ASSERT_EQ(::chmod(config_.c_str(), 0400), 0);
  const Outcome r = kesto_ocr({"config", "set", "kesto", "app_id", "new"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "kesto-ocr: cannot write " + config_ + ": the file is read-only; nothing written\n");
  EXPECT_EQ(read_file(config_), before);
  struct stat st {};
  ASSERT_EQ(::stat(config_.c_str(), &st), 0);
  // The mask includes the set-id and sticky bits, so a change to any of the mode bits is noticed.
  EXPECT_EQ(st.st_mode & 07777, 0400u);
}

// An installed kesto-ocr whose XDG_CONFIG_HOME is another user's folder (as under "sudo -E")
// neither reads nor makes settings there, and says so.
TEST_F(KestoOcr, SettingsFolderOfAnotherUserIsRefused) {
  const passwd* nobody = ::getpwnam("nobody");
  // Giving a folder to another user needs root, and the lookup returns null where that user does
  // not exist. In both cases the test is skipped.
  if (::geteuid() != 0 || nobody == nullptr) {
    GTEST_SKIP() << "needs root and the user nobody to own a folder of another user";
  }
  // An installation: the program in <prefix>/bin, the factory file in <prefix>/share.
  fs::create_directories(dir_ + "/prefix/bin");
  fs::create_directories(dir_ + "/prefix/share/kesto-grab/config");
  fs::copy_file(config_, dir_ + "/prefix/share/kesto-grab/config/config.ini");
  std::error_code linked;
  // A hard link saves copying the program but works only within one file system. The error is
  // taken as a value so that a copy can be made instead.
  fs::create_hard_link(KESTO_OCR, dir_ + "/prefix/bin/kesto-ocr", linked);
  if (linked) fs::copy_file(KESTO_OCR, dir_ + "/prefix/bin/kesto-ocr");
  fs::create_directories(dir_ + "/theirs");
  // Only this folder changes hands. The kesto-grab folder inside it does not exist yet, and its
  // absence at the end shows that nothing was made there.
  ASSERT_EQ(::chown((dir_ + "/theirs").c_str(), nobody->pw_uid, nobody->pw_gid), 0);

  program_ = dir_ + "/prefix/bin/kesto-ocr";
  // start() is called directly because run() takes no environment, and no --config is given so
  // that the program has to find the settings folder by itself.
  const Outcome r = finish(
      start({"config", "get", "kesto", "app_id"}, "", "", {"XDG_CONFIG_HOME=" + dir_ + "/theirs"}));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kesto-ocr: cannot use the settings file " + dir_ +
                       "/theirs/kesto-grab/config.ini: " + dir_ +
                       "/theirs is a folder of another user; set XDG_CONFIG_HOME to a folder of "
                       "your own\n");
  EXPECT_FALSE(fs::exists(dir_ + "/theirs/kesto-grab"));
}

}  // namespace
