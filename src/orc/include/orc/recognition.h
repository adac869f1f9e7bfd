#pragma once

#include <optional>
#include <string>

#include "orc/layout.h"
#include "zorv/zorv.h"

namespace orc {

// One recognition with its outcome told apart, for callers that must not judge failure by the
// display text (the command-line tool's exit status).
struct Recognition {
  enum class Outcome {
    kText,             // `text` is the recognised text, possibly empty
    kNoImage,          // no image bytes and no readable file: nothing was sent or read
    kServiceError,     // the result object carried error_code
    kUnusable,         // no error_code, but no recognised lines either (see assemble)
    kCancelled,        // the caller gave up (Job::cancelled); nothing is to be shown
    kNoLanguageData,   // local engine: the language data named in the settings is missing
    kUnreadableImage,  // local engine: an image of a kind it reads, but damaged or cut short
    kNoText,           // local engine: the image holds no text it could find
    kNotAnImage,       // local engine: the bytes are no kind of image it reads
    kImageTooLarge,    // local engine: more pixels than it reads; refused before decoding
    kTimedOut,         // local engine: too large or dense to recognise within its time limit
  };
  Outcome outcome = Outcome::kText;
  std::string text;        // display text: the joined lines, or kErrorMessage on any failure
  std::string error_code;  // kServiceError: the code as JSON text, e.g. 110 or "SDK108"
  std::string error_msg;   // kServiceError: the result's error_msg when it is a text

  bool ok() const { return outcome == Outcome::kText; }
};

// Display text of one result object, its lines laid out by lay_out. Anything but an object whose
// words_result is an array of objects with a text `words` is kUnusable: a reply that does not
// hold lines is not an empty recognition, and a half-read reply must not pass for the whole text.
Recognition assemble(const zorv::Json& result, Layout layout = Layout::kParagraphs);

// What get_content does, with the outcome kept.
Recognition recognise(const std::string& APP_ID, const std::string& API_KEY,
                      const std::string& SECRET_KEY, const std::optional<std::string>& img_path,
                      const std::optional<std::string>& img_byte, bool is_precision,
                      const zorv::ZorvOcr::Config& client, Layout layout = Layout::kParagraphs);

}  // namespace orc
