// The settings reader on any bytes, with the write/read-back property: a document that loaded
// writes a normal form that loads again into the same normal form, and a value that `set`
// accepts reads back from the written file as set (blanks at its ends aside, as always). A
// change merged into a file nobody else changed gives exactly the changed document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/settings_document.h"
#include "settings/settings_merge.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::string trim_blanks(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") + 1 - begin);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The last line, when there is one, is also tried as a value to set.
  const auto split = input.rfind('\n');
  const std::string text = split == std::string::npos ? input : input.substr(0, split);
  const std::string value = split == std::string::npos ? input : input.substr(split + 1);

  settings::SettingsDocument doc;
  if (doc.parse(text) != settings::SettingsDocument::LoadResult::kLoaded) return 0;
  for (const std::string& section : doc.sections()) {
    for (const char* key : {"app_id", "api_key", "secret_key", "k", "a"}) {
      (void)doc.get(section, key);
    }
  }

  const std::string written = doc.to_string();
  settings::SettingsDocument again;
  check(again.parse(written) == settings::SettingsDocument::LoadResult::kLoaded);
  check(again.to_string() == written);

  const settings::SettingsDocument base = doc;
  if (!doc.has_section("kesto")) (void)doc.add_section("kesto");
  if (doc.set("kesto", "secret_key", value)) {
    settings::SettingsDocument reread;
    check(reread.parse(doc.to_string()) == settings::SettingsDocument::LoadResult::kLoaded);
    check(reread.raw("kesto", "secret_key") == trim_blanks(value));

    const settings::Merge merge = settings::merge_changes(base, doc, base);
    check(merge.conflicts.empty());
    check(merge.merged.to_string() == doc.to_string());
  }
  return 0;
}
