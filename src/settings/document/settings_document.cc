/*
 * Holds INI settings in memory, answers lookups and writes them back as text. load hands a file's
 * text to parse, which fills an ordered list of sections and a separate [DEFAULT] that lends its
 * keys to the others. Values are stored as written: get expands their references on each call,
 * while raw, adopt and to_string use the unexpanded form, so saving keeps the references. Keys are
 * folded to lower case when stored and when looked up, but section names are compared exactly.
 * Edits stay in memory until write.
 */
#include "settings/settings_document.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "common/read_file.h"
#include "common/text.h"
#include "files/file_replace.h"

namespace settings {
namespace {

constexpr char kDefaultSection[] = "DEFAULT";
// Bounds chains of "%(name)s" so that a cycle fails instead of recursing without end.
constexpr int kMaxReferenceDepth = 10;

// The white space of a line of the file: the line breaks have ended it already.
bool is_blank(char32_t c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// A value's continuation lines are joined by line breaks; the empty ones leave some at its end.
bool is_blank_or_break(char32_t c) { return is_blank(c) || c == '\n'; }

std::string_view trim(std::string_view s) { return common::trim(s, is_blank); }

void trim_end(std::string& s) {
  s.resize(common::trim(s, is_blank_or_break, common::TrimEnds::kBack).size());
}

std::string lower(std::string_view s) { return common::ascii_lower(std::string(s)); }

// CR LF, LF and CR all end a line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    // Steps over the LF of a CR LF pair, which would otherwise count as an extra empty line and
    // throw off the line numbers in parse's messages.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

size_t indent_of(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && is_blank(static_cast<unsigned char>(line[i]))) ++i;
  return i;
}

bool is_comment(std::string_view trimmed) {
  return !trimmed.empty() && (trimmed[0] == '#' || trimmed[0] == ';');
}

// "[name]..." with a non-empty name up to the first "]".
std::optional<std::string_view> section_header(std::string_view trimmed) {
  // The shortest header has three characters, such as "[a]". Text after the first "]" is ignored,
  // so "[a] b" names the section a.
  if (trimmed.size() < 3 || trimmed[0] != '[' || trimmed[1] == ']') return std::nullopt;
  size_t close = trimmed.find(']', 1);
  if (close == std::string_view::npos) return std::nullopt;
  return trimmed.substr(1, close - 1);
}

// Length of a "%(name)s" reference starting at `pos`, or 0.
size_t reference_length(const std::string& value, size_t pos) {
  if (value.compare(pos, 2, "%(") != 0) return 0;
  size_t close = value.find(')', pos + 2);
  if (close == std::string::npos || close == pos + 2) return 0;
  if (close + 1 >= value.size() || value[close + 1] != 's') return 0;
  // Counts the "%(", the name and the ")s": for "%(ab)s" at 0, close is 4 and the length 6, so
  // expand takes off 4 to get the length of the name.
  return close + 2 - pos;
}

// What remains of a value once every "%%" and then every "%(name)s" is taken out must hold no
// "%".
bool has_stray_percent(const std::string& value) {
  // Doubles go first, left to right, because a reference may directly follow one: "%%%(a)s" leaves
  // "%(a)s", which passes, while "%%%" leaves a lone "%", which does not.
  std::string without_doubles;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 1 < value.size() && value[i + 1] == '%') {
      ++i;
      continue;
    }
    without_doubles += value[i];
  }
  for (size_t i = 0; i < without_doubles.size(); ++i) {
    size_t reference = reference_length(without_doubles, i);
    if (reference > 0) {
      i += reference - 1;
    } else if (without_doubles[i] == '%') {
      return true;
    }
  }
  return false;
}

// A key that the reading rules would give back as itself.
bool is_writable_key(const std::string& key) {
  // Blanks at the ends would be trimmed on reading, a delimiter would end the key early, and a
  // leading "#", ";" or "[" would turn the line into a comment or a header.
  if (key.empty() || trim(key) != key || has_control_character(key)) return false;
  if (key.find_first_of("=:") != std::string::npos) return false;
  return key[0] != '#' && key[0] != ';' && key[0] != '[';
}

}  // namespace

// Tab passes, and so do bytes from 0x80 up, which keeps UTF-8 text acceptable. The cast matters
// where char is signed: such bytes would be negative and count as below 0x20.
bool has_control_character(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) return true;
  }
  return false;
}

// One budget is shared by the whole recursion of a get. Depth alone would not bound the work, as
// ten levels of eight references each come to 8^10 expansions.
struct SettingsDocument::Budget {
  int steps_left = kMaxExpansionSteps;
};

const std::string* SettingsDocument::Section::value(const std::string& key) const {
  const auto it = index.find(key);
  return it == index.end() ? nullptr : &entries[it->second].second;
}

// The key must not be present yet: emplace leaves an existing index entry alone, so a repeat would
// be stored but not found. parse and put check first.
void SettingsDocument::Section::add(std::string key, std::string value) {
  // Before the append, size() is the position the new entry will take. This also has to come
  // before key is moved from.
  index.emplace(key, entries.size());
  entries.emplace_back(std::move(key), std::move(value));
}

void SettingsDocument::Section::put(const std::string& key, const std::string& value) {
  if (const auto at = index.find(key); at != index.end()) {
    entries[at->second].second = value;
  } else {
    add(key, value);
  }
}

void SettingsDocument::Section::remove(const std::string& key) {
  const auto at = index.find(key);
  if (at == index.end()) return;
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(at->second));
  // Erasing shifts the later entries down by one, so their stored positions are stale and the
  // index is built anew.
  index.clear();
  for (std::size_t i = 0; i < entries.size(); ++i) index.emplace(entries[i].first, i);
}

// Empties the document before reading, so a file that cannot be read leaves nothing of the earlier
// settings behind.
SettingsDocument::LoadResult SettingsDocument::load(const std::string& path, std::string* why) {
  sections_.clear();
  defaults_ = Section{kDefaultSection, {}, {}};
  int error = 0;
  std::optional<std::string> read = common::read_file(path, &error);
  if (!read) {
    if (why) *why = "cannot read " + path + ": " + std::strerror(error);
    return LoadResult::kMissing;
  }
  std::string text = std::move(*read);
  // Editors on other systems like to start UTF-8 files with a byte-order mark.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return parse(text, why);
}

// Builds into locals and moves them over only once the whole text has been accepted, so an error
// leaves the document empty rather than half filled.
SettingsDocument::LoadResult SettingsDocument::parse(const std::string& text, std::string* why) {
  sections_.clear();
  defaults_ = Section{kDefaultSection, {}, {}};

  std::vector<Section> sections;
  std::unordered_set<std::string> section_names;  // keeps the check for repeats linear
  Section defaults{kDefaultSection, {}, {}};
  bool seen_defaults = false;
  Section* current = nullptr;
  std::string* value = nullptr;  // the value that indented lines continue
  size_t key_indent = 0;

  auto fail = [&](size_t line_number, const std::string& reason) {
    if (why) *why = "line " + std::to_string(line_number) + ": " + reason;
    return LoadResult::kParseError;
  };

  auto lines = split_lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const size_t line_number = i + 1;
    std::string_view line = lines[i];
    std::string_view trimmed = trim(line);
    // Tested before continuation, so a comment inside a multi-line value is dropped without ending
    // the value or leaving a break in it.
    if (is_comment(trimmed)) continue;
    if (trimmed.empty()) {
      // Only a later line can tell whether this empty one lies inside the value, so the break is
      // added now and trimmed at the end if nothing follows.
      if (value) *value += '\n';
      continue;
    }
    size_t indent = indent_of(line);
    // An open value takes precedence over headers and keys: after "k = a", an indented "[t]" or "x
    // = y" becomes text of k. Right after a header no value is open, so an indented key line there
    // is still a key.
    if (value && indent > key_indent) {
      *value += '\n';
      *value += trimmed;
      continue;
    }
    key_indent = indent;
    // Has to be cleared before add runs below, because growing entries can move the string it
    // points to.
    value = nullptr;

    if (auto name = section_header(trimmed)) {
      std::string section_name(*name);
      if (section_name == kDefaultSection) {
        if (seen_defaults) return fail(line_number, "section [DEFAULT] occurs twice");
        seen_defaults = true;
        current = &defaults;
        continue;
      }
      if (!section_names.insert(section_name).second) {
        return fail(line_number, "section [" + section_name + "] occurs twice");
      }
      sections.push_back({section_name, {}, {}});
      current = &sections.back();
      continue;
    }

    size_t delimiter = trimmed.find_first_of("=:");
    if (delimiter == std::string_view::npos) {
      return fail(line_number, "neither a section header, a key line nor a comment");
    }
    std::string key = lower(trim(trimmed.substr(0, delimiter)));
    if (key.empty()) return fail(line_number, "a key line without a key");
    if (current == nullptr) return fail(line_number, "a key line before any section header");
    if (current->value(key)) {
      return fail(line_number, "key " + key + " occurs twice in section [" + current->name + "]");
    }
    current->add(key, std::string(trim(trimmed.substr(delimiter + 1))));
    value = &current->entries.back().second;
  }

  // Trailing breaks can be cut only now that the values are complete.
  for (auto& entry : defaults.entries) trim_end(entry.second);
  for (Section& section : sections) {
    for (auto& entry : section.entries) trim_end(entry.second);
  }
  sections_ = std::move(sections);
  defaults_ = std::move(defaults);
  return LoadResult::kLoaded;
}

bool SettingsDocument::has_section(const std::string& section) const {
  for (const Section& s : sections_) {
    if (s.name == section) return true;
  }
  return false;
}

std::vector<std::string> SettingsDocument::sections() const {
  std::vector<std::string> names;
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

std::vector<std::string> SettingsDocument::keys(const std::string& section) const {
  std::vector<std::string> names;
  if (const Section* s = find(section)) {
    for (const auto& entry : s->entries) names.push_back(entry.first);
  }
  return names;
}

Status SettingsDocument::add_section(const std::string& section) {
  if (section == kDefaultSection || has_section(section)) {
    return Status::failure("section [" + section + "] already exists");
  }
  // A "]" would end the header early and a line break would split it, so the name would not read
  // back the same.
  if (section.empty() || section.find_first_of("]\r\n") != std::string::npos) {
    return Status::failure("[" + section + "] cannot be written as a section name");
  }
  sections_.push_back({section, {}, {}});
  return Status::success();
}

const SettingsDocument::Section* SettingsDocument::find(const std::string& section) const {
  if (section == kDefaultSection) return &defaults_;
  for (const Section& s : sections_) {
    if (s.name == section) return &s;
  }
  return nullptr;
}

SettingsDocument::Section* SettingsDocument::find(const std::string& section) {
  return const_cast<Section*>(static_cast<const SettingsDocument*>(this)->find(section));
}

std::optional<std::string> SettingsDocument::get(const std::string& section,
                                                 const std::string& key) const {
  return get(section, key, nullptr);
}

// Looks in the section first, then in [DEFAULT]. Either way the value is expanded against the
// section asked for, so a default such as "%(host)s/x" picks up that section's own host.
std::optional<std::string> SettingsDocument::get(const std::string& section, const std::string& key,
                                                 std::string* why) const {
  const Section* s = find(section);
  if (s == nullptr) {
    if (why) *why = "no section [" + section + "]";
    return std::nullopt;
  }
  const std::string folded = lower(key);
  const std::string* stored = s->value(folded);
  if (stored == nullptr) stored = defaults_.value(folded);
  if (stored == nullptr) {
    if (why) *why = "no key " + folded + " in section [" + section + "]";
    return std::nullopt;
  }
  // expand writes its message without a null check, so it gets a local string even when the caller
  // wants no reason.
  std::string reason;
  std::string expanded;
  Budget budget;
  if (!expand(*s, *stored, 0, budget, expanded, &reason)) {
    if (why) *why = "key " + folded + " in section [" + section + "]: " + reason;
    return std::nullopt;
  }
  return expanded;
}

// Appends the expansion of `value` to `out`. Messages say what is wrong, never what the value
// or a referenced name holds: a name inside a secret is a piece of the secret.
bool SettingsDocument::expand(const Section& section, const std::string& value, int depth,
                              Budget& budget, std::string& out, std::string* why) const {
  for (size_t i = 0; i < value.size(); ++i) {
    if (out.size() >= kMaxExpandedBytes) {
      *why = "its %(name)s references expand past " + std::to_string(kMaxExpandedBytes / 1024) +
             " KiB";
      return false;
    }
    if (value[i] != '%') {
      out += value[i];
      continue;
    }
    if (i + 1 < value.size() && value[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t length = reference_length(value, i);
    if (length == 0) {
      *why = "a single \"%\" (a percent sign is written \"%%\")";
      return false;
    }
    std::string name = lower(std::string_view(value).substr(i + 2, length - 4));
    const std::string* referenced = section.value(name);
    if (referenced == nullptr) referenced = defaults_.value(name);
    if (referenced == nullptr) {
      *why =
          "a %(name)s reference to a key that neither [" + section.name + "] nor [DEFAULT] holds";
      return false;
    }
    // The value asked for has depth 0, so a chain of ten references resolves and an eleventh
    // fails; a key that refers to itself ends here too.
    if (depth >= kMaxReferenceDepth) {
      *why = "references nested too deeply (do they refer to each other?)";
      return false;
    }
    if (--budget.steps_left < 0) {
      *why = "more than " + std::to_string(kMaxExpansionSteps) + " %(name)s references to expand";
      return false;
    }
    if (!expand(section, *referenced, depth + 1, budget, out, why)) return false;
    i += length - 1;
  }
  if (out.size() > kMaxExpandedBytes) {
    *why =
        "its %(name)s references expand past " + std::to_string(kMaxExpandedBytes / 1024) + " KiB";
    return false;
  }
  return true;
}

std::optional<std::string> SettingsDocument::raw(const std::string& section,
                                                 const std::string& key) const {
  const Section* s = find(section);
  if (s == nullptr) return std::nullopt;
  const std::string* stored = s->value(lower(key));
  if (stored == nullptr) return std::nullopt;
  return *stored;
}

// Runs its checks before put, so a refusal leaves the document as it was. The messages name the
// key and leave out the value, which may be secret.
Status SettingsDocument::set(const std::string& section, const std::string& key,
                             const std::string& value) {
  Section* s = find(section);
  if (s == nullptr) return Status::failure("no section [" + section + "]");
  const std::string folded = lower(key);
  if (!is_writable_key(folded)) {
    return Status::failure("\"" + key + "\" cannot be written as a key");
  }
  if (has_control_character(value)) {
    return Status::failure("the value of " + folded + " in section [" + section +
                           "] holds a control character (such as a line break), which the "
                           "settings file cannot keep");
  }
  // Checks the form only: a reference to a key that does not exist is accepted here and fails in
  // get.
  if (has_stray_percent(value)) {
    return Status::failure("the value of " + folded + " in section [" + section +
                           "] holds a single \"%\" (a percent sign is written \"%%\")");
  }
  s->put(folded, value);
  return Status::success();
}

// Makes one key match the other document: copied if it is there, removed here if not. The raw
// value goes straight to put without set's checks, so a multi-line value from a parsed file
// survives.
void SettingsDocument::adopt(const SettingsDocument& other, const std::string& section,
                             const std::string& key) {
  const std::string folded = lower(key);
  const Section* theirs = other.find(section);
  const std::string* value = theirs ? theirs->value(folded) : nullptr;
  Section* ours = find(section);
  if (value == nullptr) {
    if (ours) ours->remove(folded);
    return;
  }
  if (ours == nullptr) {
    sections_.push_back({section, {}, {}});
    ours = &sections_.back();
  }
  ours->put(folded, *value);
}

// Writes a normal form: [DEFAULT] first, lower-case keys, " = " as delimiter, no comments. An
// empty [DEFAULT] is left out, while other empty sections are kept.
std::string SettingsDocument::to_string() const {
  std::string out;
  auto write_section = [&out](const Section& section) {
    out += '[' + section.name + "]\n";
    for (const auto& [key, value] : section.entries) {
      out += key + " = ";
      for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\r' || c == '\n') {
          if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
          // Keys are written without indent, so the tab makes the next line deeper and parse joins
          // it back to the value.
          out += "\n\t";
        } else {
          out += c;
        }
      }
      out += '\n';
    }
    out += '\n';
  };
  if (!defaults_.entries.empty()) write_section(defaults_);
  for (const Section& section : sections_) write_section(section);
  return out;
}

Status SettingsDocument::write(const std::string& path) const {
  return replace_file(path, to_string()).status;
}

}  // namespace settings
