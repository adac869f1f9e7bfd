#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace settings {

// Outcome of an operation that can fail; `message` says why, for the user.
struct Status {
  bool ok = true;
  std::string message;
  explicit operator bool() const { return ok; }
  static Status success() { return {}; }
  static Status failure(std::string why) { return {false, std::move(why)}; }
};

// Limits of "%(name)s" expansion: far above any real value, far below what costs noticeable
// time or memory.
inline constexpr std::size_t kMaxExpandedBytes = 64 * 1024;
inline constexpr int kMaxExpansionSteps = 1000;

// True when `text` holds a character that the settings file cannot give back as written: a
// line break, NUL or another control character (a tab is fine).
bool has_control_character(std::string_view text);

// The INI settings file held in memory: ordered sections of lower-cased keys and stored
// (unexpanded) values, plus the fall-back section "DEFAULT".
class SettingsDocument {
 public:
  enum class LoadResult { kLoaded, kMissing, kParseError };

  // Reads the file at `path` into this (emptied) document. A file that cannot be opened leaves
  // the document empty (kMissing); a file that breaks the format leaves it empty too
  // (kParseError). `*why`, when given, receives the reason in both cases.
  LoadResult load(const std::string& path, std::string* why = nullptr);
  // Parses INI text; same rules as load.
  LoadResult parse(const std::string& text, std::string* why = nullptr);

  bool has_section(const std::string& section) const;  // exact, case-sensitive name
  std::vector<std::string> sections() const;           // document order, without DEFAULT
  // The keys of a section in document order ("DEFAULT" names the fall-back section); empty for
  // a missing section.
  std::vector<std::string> keys(const std::string& section) const;
  // Appends an empty section; fails when it exists, is "DEFAULT" or could not be read back.
  Status add_section(const std::string& section);

  // The value after percent expansion; nullopt when neither the section nor DEFAULT holds the
  // key, the section is missing, or the value cannot be expanded. "DEFAULT" names the
  // fall-back section itself. An expansion that would pass kMaxExpandedBytes or take more than
  // kMaxExpansionSteps references is refused, so a hostile file costs milliseconds, not minutes.
  std::optional<std::string> get(const std::string& section, const std::string& key) const;
  // Like get, with the reason for a failure.
  std::optional<std::string> get(const std::string& section, const std::string& key,
                                 std::string* why) const;
  // The stored value, unexpanded (nullopt when absent, DEFAULT not consulted).
  std::optional<std::string> raw(const std::string& section, const std::string& key) const;

  // Stores `value` unexpanded under the lower-cased key; fails for a missing section, a value
  // with a stray "%", or a key or value that would read back differently from the file
  // (control characters such as CR, LF or NUL). Messages name the section and key, never any
  // part of the value.
  Status set(const std::string& section, const std::string& key, const std::string& value);

  // Makes `key` of `section` hold exactly what `other` stores there, unchecked, since it is a
  // stored value already: the value replaces ours in place or comes last in the section (made
  // at the end when missing); a key `other` lacks is removed from ours.
  void adopt(const SettingsDocument& other, const std::string& section, const std::string& key);

  // The document in the normal form (DEFAULT first, "key = value", an empty line after each
  // section).
  std::string to_string() const;
  // Writes the normal form to the file at `path` crash-safely, owner-only (0600): a symlink
  // into the user's own files and hard links stay, a read-only file is refused, a failure leaves
  // the old content. It takes no lock and writes over whatever the file holds now: a program
  // that changes the user's file uses update_settings_file (settings_update.h) instead.
  Status write(const std::string& path) const;

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;  // lower-cased key, stored value
    std::unordered_map<std::string, std::size_t> index;        // key -> position in entries

    const std::string* value(const std::string& key) const;
    void add(std::string key, std::string value);
    void put(const std::string& key, const std::string& value);  // replaces, or adds at the end
    void remove(const std::string& key);
  };
  struct Budget;  // what a value's expansion may still cost
  const Section* find(const std::string& section) const;
  Section* find(const std::string& section);
  bool expand(const Section& section, const std::string& value, int depth, Budget& budget,
              std::string& out, std::string* why) const;

  std::vector<Section> sections_;
  Section defaults_{"DEFAULT", {}, {}};
};

}  // namespace settings
