#pragma once

#include <optional>
#include <string>

#include "zorv/zorv.h"

namespace orc {

// Shown in place of recognised text whenever recognition fails.
inline constexpr const char kErrorMessage[] = "Kesto配置出错 或者 未扫描到内容";

// Recognises one image and returns the display text. `img_byte` (PNG bytes) wins when present
// and not empty, else the file at `img_path` is sent. `client` points the fresh client at a
// service address and CA bundle, and lets tests script the transport.
// Every failure gives kErrorMessage: no image bytes and no readable file (nothing is sent), a
// reply with error_code, and a reply without a words_result array of objects with text `words`.
// Empty `words` lines are skipped. recognition.h tells these outcomes apart.
std::string get_content(const std::string& APP_ID, const std::string& API_KEY,
                        const std::string& SECRET_KEY,
                        const std::optional<std::string>& img_path = std::nullopt,
                        const std::optional<std::string>& img_byte = std::nullopt,
                        bool is_precision = false, const zorv::ZorvOcr::Config& client = {});

}  // namespace orc
