// The recognised-text path on any bytes: the strict UTF-8 decoder and the trim under it, each
// line's tidying and the joining into display text. Whatever comes in, the display text is valid
// UTF-8 and every character in it comes from the input by a documented rule: a character of the
// input, U+FFFD for an invalid part of it, a line break the joining puts between lines, or the
// other width of a mark the tidying mends. Nothing else, so no NUL, line break or blank is made
// out of broken bytes.
//
// Input: lines cut by FuzzedDataProvider (a backslash and the byte after it end a line, "\\" is
// one backslash).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "common/utf8.h"
#include "line_joining.h"
#include "local/screen_text.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

using Points = std::set<char32_t>;

Points points_of(const std::vector<std::string>& lines) {
  Points points;
  for (const std::string& line : lines) {
    for (char32_t p : common::code_points(line)) points.insert(p);
  }
  return points;
}

// Every character of `text` is one of `allowed`.
bool only(const std::string& text, const Points& allowed) {
  for (char32_t p : common::code_points(text)) {
    if (allowed.count(p) == 0) return false;
  }
  return true;
}

std::string without_breaks(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == ' '; }),
             text.end());
  return text;
}

// The decoder reads every byte once, and what it calls valid is the shortest form of its code
// point.
void check_decoder(std::string_view text) {
  std::size_t steps = 0;
  bool all_valid = true;
  for (std::size_t pos = 0; pos < text.size(); ++steps) {
    const common::Utf8Char c = common::decode_utf8(text, pos);
    check(c.size >= 1 && c.size <= 4 && pos + c.size <= text.size());
    const std::string_view bytes = text.substr(pos, c.size);
    if (c.valid) {
      std::string encoded;
      common::append_utf8(encoded, c.point);
      check(encoded == bytes);
    } else {
      check(c.point == common::kReplacementCharacter && !common::is_utf8(bytes));
      all_valid = false;
    }
    pos += c.size;
  }
  const std::string repaired = common::valid_utf8(text);
  check(common::is_utf8(text) == all_valid);
  check(common::is_utf8(repaired));
  check(all_valid == (repaired == text));
  check(common::code_points(text).size() == steps);
  check(common::code_points(repaired) == common::code_points(text));
}

// The trim keeps a part of the caller's bytes; what it drops is white space only, and what it
// keeps does not start or end with any.
void check_trim(std::string_view text) {
  const std::string_view kept = common::trim(text);
  check(kept.data() >= text.data() && kept.data() + kept.size() <= text.data() + text.size());
  const std::size_t begin = kept.data() - text.data();
  const std::size_t end = begin + kept.size();
  check(common::trim(kept) == kept);
  check(common::trim(text.substr(0, begin)).empty());
  check(common::trim(text.substr(end)).empty());
  check(common::trim(text, common::is_unicode_space, common::TrimEnds::kBack) ==
        text.substr(0, end));
}

// The marks the tidying may write in place of one it was given.
Points mended_forms(const Points& input) {
  static const std::u32string kAscii = U",:;?!().";
  static const std::u32string kWide = U"，：；？！（）。";
  Points forms;
  for (std::size_t i = 0; i < kAscii.size(); ++i) {
    if (input.count(kAscii[i])) forms.insert(kWide[i]);
  }
  // A full-width comma, colon or semicolon between Latin words becomes ASCII, the comma and the
  // semicolon with a blank after them.
  for (std::size_t i = 0; i < 3; ++i) {
    if (input.count(kWide[i])) forms.insert(kAscii[i]);
    if (input.count(kWide[i]) && kAscii[i] != ':') forms.insert(U' ');
  }
  return forms;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string whole(reinterpret_cast<const char*>(data), size);
  check_decoder(whole);
  check_trim(whole);

  FuzzedDataProvider provider(data, size);
  std::vector<std::string> lines;
  while (provider.remaining_bytes() > 0 && lines.size() < 64) {
    lines.push_back(provider.ConsumeRandomLengthString(1024));
  }
  const Points input = points_of(lines);

  // The service's lines go to the joining as they come.
  const std::string joined = orc::join_lines(lines);
  check(common::is_utf8(joined));
  Points with_break = input;
  with_break.insert(U'\n');
  Points with_blank = with_break;
  with_blank.insert(U' ');
  check(only(joined, with_blank));
  // Line breaks, or blanks between Latin words, put between lines and white space cut from the
  // ends: nothing else changes.
  std::string all;
  for (const std::string& line : lines) all += common::valid_utf8(line);
  check(without_breaks(all).find(without_breaks(joined)) != std::string::npos);
  check(orc::lay_out(lines, orc::Layout::kParagraphs) == joined);
  const std::string each = orc::lay_out(lines, orc::Layout::kLines);
  check(common::is_utf8(each) && only(each, with_break));

  // The local engine's lines are tidied first, and the empty ones dropped.
  std::vector<std::string> tidied;
  for (const std::string& line : lines) {
    const std::string tidy = orc::tidy_line(line);
    check(common::is_utf8(tidy));
    check(tidy.find_first_of("\r\n") == std::string::npos);
    Points allowed = points_of({line});
    allowed.merge(mended_forms(allowed));
    check(only(tidy, allowed));
    check(orc::has_chinese_character(tidy) == orc::has_chinese_character(line));
    if (!tidy.empty()) tidied.push_back(tidy);
  }
  Points allowed = with_blank;
  allowed.merge(mended_forms(input));
  for (orc::Layout layout : {orc::Layout::kParagraphs, orc::Layout::kLines}) {
    const std::string shown = orc::lay_out(tidied, layout);
    check(common::is_utf8(shown) && only(shown, allowed));
  }
  return 0;
}
