/*
 * Checks the path from choosing an image to laid-out text, with a scripted transport in place of
 * the network. A test queues replies, runs recognise(), get_content() or the Kesto engine, then
 * compares the result and often the recorded requests. A call that has an image uses up two queued
 * replies, the token first and the recognition reply second, so the order of queueing matters. The
 * fixture shares its transport with the client configuration, which lets a test see what each
 * short-lived client sent. The Assemble test parses its JSON directly and needs no transport.
 */
#include "orc/get_content.h"

#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "orc/recognition.h"
#include "service/kesto_engine.h"
#include "zorv/testing/scripted_transport.h"

namespace orc {
namespace {

using Outcome = Recognition::Outcome;
using zorv::HttpResponse;
using zorv::testing::ScriptedTransport;

constexpr char kToken[] =
    R"({"access_token":"tok","expires_in":2592000,"scope":"brain_all_scope lumo_all_scope"})";
// Compared with the tail of the POST's URL, so nothing, not even a query string, may follow the
// path there.
constexpr char kGeneralPath[] = "/rest/2.0/ocr/v1/general_basic";
constexpr char kAccuratePath[] = "/rest/2.0/ocr/v1/accurate_basic";

bool ends_with(const std::string& s, const std::string& tail) {
  // The length test comes first because the unsigned subtraction would wrap when the tail is
  // longer than the string.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class GetContent : public ::testing::Test {
 protected:
  GetContent() {
    // Clients built from client_ talk to this very object; its member initialiser has already
    // created it when the constructor's body runs.
    client_.transport = transport_;
    client_.clock = std::make_shared<zorv::testing::FixedClock>(1700000000);
  }
  ~GetContent() override {
    // file_ stays empty in tests that never call write_file(), and then there is nothing to
    // remove.
    if (!file_.empty()) ::unlink(file_.c_str());
  }

  std::string write_file(const std::string& content) {
    // The process id keeps test processes running side by side off each other's file. One name per
    // process also means that a second call overwrites the first file.
    file_ = ::testing::TempDir() + "get_content_test_" + std::to_string(::getpid()) + ".png";
    // The stream is a temporary, closed at the end of this statement, so the content is written
    // out before the path is handed to the code under test.
    std::ofstream(file_, std::ios::binary) << content;
    return file_;
  }

  Recognition run(const std::optional<std::string>& path, const std::optional<std::string>& bytes,
                  bool precision = false) {
    return recognise("app", "key", "secret", path, bytes, precision, client_);
  }

  // The form fields of the recognition POST of call `n` (0-based), after its token GET.
  const zorv::HttpRequest& post(std::size_t n = 0) { return transport_->requests.at(2 * n + 1); }

  std::shared_ptr<ScriptedTransport> transport_ = std::make_shared<ScriptedTransport>();
  zorv::ZorvOcr::Config client_;
  std::string file_;
};

struct ReplyCase {
  const char* name;
  const char* reply;  // nullptr: the POST times out
  Outcome outcome;
  // What both recognise() and get_content() must return: kErrorMessage in each case whose outcome
  // is not kText.
  std::string text;
};

TEST_F(GetContent, TurnsEveryReplyIntoTextOrTheFixedMessage) {
  // In the first case three lines become two: "ab" and "cd." are joined by a space, and "ef"
  // starts a new line after the full stop.
  const std::vector<ReplyCase> cases = {
      {"lines joined", R"({"words_result":[{"words":"ab"},{"words":"cd."},{"words":"ef"}]})",
       Outcome::kText, "ab cd.\nef"},
      {"empty words_result", R"({"words_result":[],"words_result_num":0})", Outcome::kText, ""},
      {"error_code wins over words_result",
       R"({"error_code":17,"error_msg":"limit","words_result":[{"words":"ab"}]})",
       Outcome::kServiceError, kErrorMessage},
      {"error_code of any value", R"({"error_code":null})", Outcome::kServiceError, kErrorMessage},
      {"empty words skipped", R"({"words_result":[{"words":"ab."},{"words":""},{"words":"cd"}]})",
       Outcome::kText, "ab.\ncd"},
      {"no words_result", R"({"log_id":1})", Outcome::kUnusable, kErrorMessage},
      {"words_result not an array", R"({"words_result":{"words":"ab"}})", Outcome::kUnusable,
       kErrorMessage},
      {"element without words", R"({"words_result":[{"words":"ab"},{"location":{}}]})",
       Outcome::kUnusable, kErrorMessage},
      {"words not text", R"({"words_result":[{"words":12}]})", Outcome::kUnusable, kErrorMessage},
      {"element not an object", R"({"words_result":["ab"]})", Outcome::kUnusable, kErrorMessage},
      {"time-out", nullptr, Outcome::kServiceError, kErrorMessage},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Queues the replies for one call. It runs once before recognise() and again before
    // get_content(), since each builds its own client, which asks for a token afresh.
    const auto script = [&] {
      transport_->reply(kToken);
      if (c.reply) {
        transport_->reply(c.reply);
      } else {
        transport_->fail(HttpResponse::Outcome::kTimeout);
      }
    };
    // Requests pile up over the cases; without this the count below would hold only for the first
    // one.
    transport_->requests.clear();
    script();
    const Recognition r = run(std::nullopt, std::string("hello"));
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.text, c.text);
    // The token GET and one POST: a failed or malformed reply must not lead to a second attempt.
    EXPECT_EQ(transport_->requests.size(), 2u);
    script();
    EXPECT_EQ(
        get_content("app", "key", "secret", std::nullopt, std::string("hello"), false, client_),
        c.text);
  }
}

// The code is read by its JSON type, never by the look of its text: a text "17" is no number, and
// only a text starting "SDK" is the client's own.
TEST(Assemble, TypesTheErrorCode) {
  using Kind = ServiceErrorCode::Kind;
  const struct {
    const char* reply;
    Kind kind;
    bool from_client;
    std::string written;
  } cases[] = {
      {R"({"error_code":17,"error_msg":"limit"})", Kind::kNumber, false, "17"},
      {R"({"error_code":-3})", Kind::kNumber, false, "-3"},
      {R"({"error_code":"SDK108","error_msg":"timed out"})", Kind::kText, true, "\"SDK108\""},
      {R"({"error_code":"17"})", Kind::kText, false, "\"17\""},
      {R"({"error_code":null})", Kind::kOther, false, "null"},
      {R"({"error_code":1.5})", Kind::kOther, false, "1.5"},
      {R"({"error_code":18446744073709551615})", Kind::kOther, false, "18446744073709551615"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    const Recognition r = assemble(zorv::Json::parse(c.reply));
    ASSERT_EQ(r.outcome, Outcome::kServiceError);
    ASSERT_TRUE(r.error_code.has_value());
    EXPECT_EQ(r.error_code->kind, c.kind);
    EXPECT_EQ(r.error_code->from_client(), c.from_client);
    EXPECT_EQ(r.error_code->as_written(), c.written);
  }
  const Recognition r = assemble(zorv::Json::parse(R"({"error_code":17,"error_msg":"limit"})"));
  EXPECT_EQ(r.error_code->number, 17);
  EXPECT_EQ(r.error_msg, "limit");
}

TEST_F(GetContent, PrecisionChoosesTheEndpointAndSendsOnlyTheImage) {
  for (const bool precision : {false, true}) {
    SCOPED_TRACE(precision);
    // Cleared so that post(), which reads index 1, finds this round's POST and not that of the
    // round before.
    transport_->requests.clear();
    transport_->reply(kToken);
    transport_->reply(R"({"words_result":[]})");
    run(std::nullopt, std::string("hello"), precision);
    ASSERT_EQ(transport_->requests.size(), 2u);
    EXPECT_TRUE(ends_with(post().url, precision ? kAccuratePath : kGeneralPath)) << post().url;
    // The whole form is compared, so an added field fails the test as surely as a wrong image. The
    // value is "hello" in Base64.
    EXPECT_EQ(post().form, (zorv::OrderedMap{{"image", "aGVsbG8="}}));
  }
}

TEST_F(GetContent, EachCallMakesItsOwnClientAndToken) {
  // Both calls' replies are queued up front, in the order GET, POST, GET, POST. A token kept from
  // the first call would leave the second call's token reply to be taken for its recognition
  // reply.
  for (int i = 0; i < 2; ++i) {
    transport_->reply(kToken);
    transport_->reply(R"({"words_result":[{"words":"ab"}]})");
  }
  EXPECT_EQ(get_content("app", "key", "secret", std::nullopt, std::string("hello"), false, client_),
            "ab");
  EXPECT_EQ(get_content("app", "key", "secret", std::nullopt, std::string("hello"), true, client_),
            "ab");
  ASSERT_EQ(transport_->requests.size(), 4u);
  const std::vector<std::string> methods = {"GET", "POST", "GET", "POST"};
  for (std::size_t i = 0; i < methods.size(); ++i) {
    EXPECT_EQ(transport_->requests[i].method, methods[i]) << i;
  }
}

// The engine's job carries the layout; a reply of two lines that the joining rule runs together.
TEST_F(GetContent, KestoEngineLaysOutLinesAsTheJobAsks) {
  // Both layouts trim the ends of each line, keep the tags as plain characters and leave the
  // ideographic space inside the second line alone; they differ only in the space or line break
  // between the two.
  const std::vector<std::pair<Layout, std::string>> cases = {
      {Layout::kParagraphs, "<b>a</b> < c\u3000 d >"},
      {Layout::kLines, "<b>a</b> <\nc\u3000 d >"},
  };
  for (const auto& [layout, text] : cases) {
    SCOPED_TRACE(text);
    transport_->reply(kToken);
    transport_->reply(R"({"words_result":[{"words":" <b>a</b> < "},{"words":"c\u3000 d > "}]})");
    KestoEngine engine("app", "key", "secret", client_);
    Job job;
    job.png = "hello";
    job.layout = layout;
    const Recognition r = engine.recognise(job);
    EXPECT_EQ(r.outcome, Outcome::kText);
    EXPECT_EQ(r.text, text);
  }
}

struct ImageCase {
  const char* name;
  bool with_path;
  std::optional<std::string> bytes;
  const char* sent;  // Base64 of what goes out
};

TEST_F(GetContent, BytesWinUnlessEmptyThenTheFileIsRead) {
  // The file really exists, so "bytes over path" shows that the bytes were preferred, not that
  // reading the path failed. Its content differs from the bytes, so the Base64 sent tells which
  // source was used.
  const std::string path = write_file("file bytes");
  const std::vector<ImageCase> cases = {
      {"bytes over path", true, std::string("hello"), "aGVsbG8="},
      {"bytes alone", false, std::string("hello"), "aGVsbG8="},
      {"empty bytes read the file", true, std::string(), "ZmlsZSBieXRlcw=="},
      {"no bytes read the file", true, std::nullopt, "ZmlsZSBieXRlcw=="},
  };
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.name);
    transport_->requests.clear();
    transport_->reply(kToken);
    transport_->reply(R"({"words_result":[]})");
    EXPECT_TRUE(run(c.with_path ? std::optional<std::string>(path) : std::nullopt, c.bytes).ok());
    ASSERT_EQ(transport_->requests.size(), 2u);
    EXPECT_EQ(post().form, (zorv::OrderedMap{{"image", c.sent}}));
  }
}

TEST_F(GetContent, NoImageSendsNothing) {
  // A path that is given but cannot be read as a file must end like no path at all: kNoImage, not
  // kUnusable.
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
      {"no bytes, no path", std::nullopt},
      {"missing file", ::testing::TempDir() + "no/such/file.png"},
      {"a directory", ::testing::TempDir()},
  };
  for (const auto& [name, path] : cases) {
    SCOPED_TRACE(name);
    // Absent and empty bytes must behave alike: both fall through to the path.
    for (const auto& bytes : {std::optional<std::string>(), std::optional<std::string>("")}) {
      const Recognition r = run(path, bytes);
      EXPECT_EQ(r.outcome, Outcome::kNoImage);
      EXPECT_EQ(r.text, kErrorMessage);
    }
    // Called without client_, so this call does not use the scripted transport; it must return
    // before any client is needed.
    EXPECT_EQ(get_content("app", "key", "secret", path), kErrorMessage);
  }
  // Nothing clears the list in this test, so one check covers the six run() calls above: three
  // paths, each with two kinds of missing bytes.
  EXPECT_TRUE(transport_->requests.empty());
}

}  // namespace
}  // namespace orc
