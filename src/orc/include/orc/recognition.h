#pragma once

#include <optional>
#include <string>
#include <utility>

namespace orc {

// Shown in place of recognised text whenever the service's recognition fails.
inline constexpr const char kErrorMessage[] = "Kesto配置出错 或者 未扫描到内容";

// A reply's error_code, typed: the service's own codes are numbers, the client's own failures
// texts "SDK1xx"; anything else a reply may carry is kept as its JSON text.
struct ServiceErrorCode {
  enum class Kind {
    kNumber,  // `number`
    kText,    // `text`
    kOther,   // `text` is the value as JSON: null, 1.5, an object...
  };
  Kind kind = Kind::kOther;
  long long number = 0;
  std::string text;

  static ServiceErrorCode of_number(long long n) { return {Kind::kNumber, n, {}}; }
  static ServiceErrorCode of_text(std::string t) { return {Kind::kText, 0, std::move(t)}; }
  static ServiceErrorCode of_other(std::string json) { return {Kind::kOther, 0, std::move(json)}; }

  // A failure of the client itself (no connection, a reply it refused), not of the service.
  bool from_client() const { return kind == Kind::kText && text.rfind("SDK", 0) == 0; }
  // As the reply wrote it: 17, "SDK108", null.
  std::string as_written() const {
    if (kind == Kind::kNumber) return std::to_string(number);
    if (kind == Kind::kText) return '"' + text + '"';
    return text;
  }
};

// One recognition with its outcome told apart, for callers that must not judge failure by the
// display text (the command-line tool's exit status). Made only through the named constructors.
struct Recognition {
  enum class Outcome {
    kText,             // `text` is the recognised text, possibly empty
    kNoImage,          // no image bytes and no readable file: nothing was sent or read
    kServiceError,     // the result object carried error_code
    kUnusable,         // the service's reply has no error_code, but no recognised lines either
    kNoModule,         // the engines' module is missing, refused or cannot be loaded
    kMisconfigured,    // the settings keep the service from being reached: nothing was sent
    kInternalFailure,  // the engine itself failed (out of memory, a fault of this program)
    kCancelled,        // the caller gave up (Job::cancelled); nothing is to be shown
    kNoLanguageData,   // local engine: the language data named in the settings is missing
    kUnreadableImage,  // local engine: an image of a kind it reads, but damaged or cut short
    kNoText,           // local engine: the image holds no text it could find
    kNotAnImage,       // local engine: the bytes are no kind of image it reads
    kImageTooLarge,    // local engine: more pixels than it reads; refused before decoding
    kTimedOut,         // local engine: too large or dense to recognise within its time limit
  };
  Outcome outcome = Outcome::kText;
  std::string text;  // display text: the joined lines, or what to show for the failure
  // kServiceError: the reply's error_code.
  std::optional<ServiceErrorCode> error_code;
  // kServiceError: the reply's error_msg when it is a text; kInternalFailure: what failed.
  std::string error_msg;

  bool ok() const { return outcome == Outcome::kText; }

  static Recognition recognised(std::string text) { return made(Outcome::kText, std::move(text)); }
  static Recognition cancelled() { return made(Outcome::kCancelled, {}); }
  static Recognition service_error(ServiceErrorCode code, std::string message) {
    Recognition r = made(Outcome::kServiceError, kErrorMessage);
    r.error_code = std::move(code);
    r.error_msg = std::move(message);
    return r;
  }
  // A reply that does not hold lines: not an empty recognition.
  static Recognition unusable_reply() { return made(Outcome::kUnusable, kErrorMessage); }
  static Recognition no_module(std::string message) {
    return made(Outcome::kNoModule, std::move(message));
  }
  static Recognition misconfigured(std::string message) {
    return made(Outcome::kMisconfigured, std::move(message));
  }
  // `what`: for a log or standard error; the display shows kErrorMessage.
  static Recognition internal_failure(std::string what) {
    Recognition r = made(Outcome::kInternalFailure, kErrorMessage);
    r.error_msg = std::move(what);
    return r;
  }
  // Any other failure (no image, the local engine's own) with the text to show for it.
  static Recognition failure(Outcome outcome, std::string text) {
    return made(outcome, std::move(text));
  }

 private:
  static Recognition made(Outcome outcome, std::string text) {
    Recognition r;
    r.outcome = outcome;
    r.text = std::move(text);
    return r;
  }
};

}  // namespace orc
