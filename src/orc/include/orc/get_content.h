#pragma once

#include <optional>
#include <string>

#include "orc/layout.h"
#include "orc/recognition.h"
#include "zorv/zorv.h"

namespace orc {

// Display text of one result object, its lines laid out by lay_out. Anything but an object whose
// words_result is an array of objects with a text `words` is kUnusable: a reply that does not
// hold lines is not an empty recognition, and a half-read reply must not pass for the whole text.
Recognition assemble(const zorv::Json& result, Layout layout = Layout::kParagraphs);

// What get_content does, with the outcome kept.
Recognition recognise(const std::string& APP_ID, const std::string& API_KEY,
                      const std::string& SECRET_KEY, const std::optional<std::string>& img_path,
                      const std::optional<std::string>& img_byte, bool is_precision,
                      const zorv::ZorvOcr::Config& client, Layout layout = Layout::kParagraphs);

// Recognises one image and returns the display text. `img_byte` (PNG bytes) wins when present
// and not empty, else the file at `img_path` is sent. `client` points the fresh client at a
// service address and CA bundle, and lets tests script the transport.
// Every failure gives kErrorMessage: no image bytes and no readable file (nothing is sent), a
// reply with error_code, and a reply without a words_result array of objects with text `words`.
// Empty `words` lines are skipped. recognise tells these outcomes apart.
std::string get_content(const std::string& APP_ID, const std::string& API_KEY,
                        const std::string& SECRET_KEY,
                        const std::optional<std::string>& img_path = std::nullopt,
                        const std::optional<std::string>& img_byte = std::nullopt,
                        bool is_precision = false, const zorv::ZorvOcr::Config& client = {});

}  // namespace orc
