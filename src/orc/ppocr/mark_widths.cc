#include "ppocr/mark_widths.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace orc::ppocr {
namespace {

struct Mark {
  const char* wide;
  const char* ascii;
};
constexpr Mark kMarks[] = {{"（", "("}, {"）", ")"}, {"：", ":"}, {"，", ","},
                           {"；", ";"}, {"？", "?"}, {"！", "!"}};
constexpr char kWideYen[] = "￥";
constexpr char kYen[] = "¥";

// A full-width mark fills an em; its neighbours' ink lies at least this far apart across it.
constexpr float kNarrowestWideRoom = 0.9f;
// More room than this around a mark is a space or two beside it.
constexpr float kSpacedRoom = 1.6f;
// A run of ink wider than this is no lone mark: it touches a neighbour, and says nothing. A yen
// sign's own ink is over half an em wide.
constexpr float kWidestMarkInk = 0.6f;
constexpr float kWidestYenInk = 0.8f;
// The blank a full-width yen sign keeps on its side, beyond the anti-aliased column the ink
// threshold leaves out.
constexpr float kWideYenBlank = 0.2f;

const Mark* mark_of(const std::string& glyph) {
  for (const Mark& m : kMarks) {
    if (glyph == m.wide || glyph == m.ascii) return &m;
  }
  return nullptr;
}

unsigned code_point(const std::string& glyph) {
  const auto b = [&](std::size_t i) { return unsigned(static_cast<unsigned char>(glyph[i])); };
  if (glyph.size() == 3 && (b(0) & 0xF0) == 0xE0) {
    return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  }
  return glyph.size() == 1 ? b(0) : 0;
}

bool is_han(const std::string& glyph) {
  const unsigned c = code_point(glyph);
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

// Chinese punctuation: the CJK marks and the full-width forms.
bool is_chinese_mark(const std::string& glyph) {
  const unsigned c = code_point(glyph);
  return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF);
}

bool is_ascii(const std::string& glyph) {
  return glyph.size() == 1 && static_cast<unsigned char>(glyph[0]) < 0x80 && glyph[0] != ' ';
}

bool is_opening(const std::string& glyph) { return glyph == "(" || glyph == "（"; }
bool is_closing(const std::string& glyph) { return glyph == ")" || glyph == "）"; }

struct Run {
  int from, to;  // columns [from, to)
};

std::vector<Run> runs_of(const std::vector<std::uint8_t>& inked) {
  std::vector<Run> runs;
  for (int x = 0; x < int(inked.size());) {
    if (!inked[x]) {
      ++x;
      continue;
    }
    const int from = x;
    while (x < int(inked.size()) && inked[x]) ++x;
    runs.push_back({from, x});
  }
  return runs;
}

// The blank columns on each side of a character's ink, up to its neighbours' ink; -1 where it
// has no neighbour on that side.
struct Room {
  bool found = false;
  int ink = 0;
  int left = -1;
  int right = -1;
};

Room room_of(const std::vector<ReadCharacter>& characters, std::size_t i,
             const std::vector<Run>& runs, float columns_per_step, bool before, bool after) {
  const ReadCharacter& c = characters[i];
  const int last = std::max(c.step, c.last_step);
  // The recogniser names a character somewhere over its ink, seldom exactly at its middle.
  const float from = (c.step - 0.5f) * columns_per_step;
  const float to = (last + 1.5f) * columns_per_step;
  const float middle = (c.step + last + 1) * 0.5f * columns_per_step;
  Room room;
  std::size_t best = 0;
  float nearest = 0;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (runs[r].to <= from || runs[r].from >= to) continue;
    const float off = std::abs((runs[r].from + runs[r].to) * 0.5f - middle);
    if (!room.found || off < nearest) {
      room.found = true;
      best = r;
      nearest = off;
    }
  }
  if (!room.found) return room;
  room.ink = runs[best].to - runs[best].from;
  if (before && best > 0) room.left = runs[best].from - runs[best - 1].to;
  if (after && best + 1 < runs.size()) room.right = runs[best + 1].from - runs[best].to;
  return room;
}

}  // namespace

std::vector<ReadCharacter> with_mark_widths(std::vector<ReadCharacter> characters,
                                            const InkColumns& ink, float columns_per_step) {
  const bool chinese = std::any_of(characters.begin(), characters.end(),
                                   [](const ReadCharacter& c) { return is_han(c.text); });
  const std::vector<Run> runs = runs_of(ink.inked);
  const float em = ink.height;
  // The neighbouring characters, the recogniser's own spaces left out.
  std::vector<long> previous(characters.size(), -1), next(characters.size(), -1);
  for (long i = 0, seen = -1; i < long(characters.size()); ++i) {
    previous[i] = seen;
    if (characters[i].text != " ") seen = i;
  }
  for (long i = long(characters.size()) - 1, seen = -1; i >= 0; --i) {
    next[i] = seen;
    if (characters[i].text != " ") seen = i;
  }
  enum Form : std::uint8_t { kUntold, kAscii, kWide };
  std::vector<Form> form(characters.size(), kUntold);
  for (std::size_t i = 0; i < characters.size(); ++i) {
    std::string& text = characters[i].text;
    if (text == "＇" || text == "＂") {
      text = text == "＇" ? "'" : "\"";
      continue;
    }
    const bool yen = text == kWideYen;
    if (!yen && !mark_of(text)) continue;
    if (!chinese && !yen) {
      form[i] = kAscii;
      continue;
    }
    // Beside another Chinese mark, one of the two is set half wide ("），", "）。"), as browsers
    // and typesetters trim the blank between them: the room says nothing.
    const auto beside_mark = [&](long k) { return k >= 0 && is_chinese_mark(characters[k].text); };
    if (em <= 0 || beside_mark(previous[i]) || beside_mark(next[i])) continue;
    const Room room =
        room_of(characters, i, runs, columns_per_step, previous[i] >= 0, next[i] >= 0);
    if (!room.found || room.ink > (yen ? kWidestYenInk : kWidestMarkInk) * em) continue;
    if (yen) {
      if (room.right >= 0 && room.right < kWideYenBlank * em + 1) form[i] = kAscii;
      continue;
    }
    if (room.left < 0 || room.right < 0) continue;
    const float across = float(room.left + room.ink + room.right);
    const bool between_latin =
        is_ascii(characters[previous[i]].text) && is_ascii(characters[next[i]].text);
    form[i] = across < kNarrowestWideRoom * em || (between_latin && across > kSpacedRoom * em)
                  ? kAscii
                  : kWide;
  }
  // A pair of brackets is of one kind.
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (!is_opening(characters[i].text)) continue;
    for (std::size_t j = i + 1; j < characters.size(); ++j) {
      if (is_opening(characters[j].text)) break;
      if (!is_closing(characters[j].text)) continue;
      // Too little room proves an ASCII bracket; room enough for a full-width one may hold an
      // ASCII one and a space.
      if (form[i] == kAscii || form[j] == kAscii) {
        form[i] = form[j] = kAscii;
      } else if (form[i] == kUntold || form[j] == kUntold) {
        form[i] = form[j] = std::max(form[i], form[j]);
      }
      break;
    }
  }
  for (std::size_t i = 0; i < characters.size(); ++i) {
    if (form[i] != kAscii) continue;
    if (characters[i].text == kWideYen) {
      characters[i].text = kYen;
    } else if (const Mark* mark = mark_of(characters[i].text)) {
      characters[i].text = mark->ascii;
    }
  }
  return characters;
}

std::vector<ReadCharacter> with_ellipses(std::vector<ReadCharacter> characters) {
  std::vector<ReadCharacter> out;
  for (std::size_t i = 0; i < characters.size();) {
    std::size_t stops = 0;
    while (i + stops < characters.size() && characters[i + stops].text == ".") ++stops;
    if ((stops == 2 || stops == 3 || stops == 6) && !out.empty() && is_han(out.back().text)) {
      // Each ellipsis stands for the stops read over it: two or three, or three of six.
      const std::size_t each = stops == 6 ? 3 : stops;
      for (std::size_t k = 0; k < stops; k += each) {
        const ReadCharacter& end = characters[i + k + each - 1];
        ReadCharacter ellipsis = characters[i + k];
        ellipsis.text = "…";
        ellipsis.last_step = std::max(end.step, end.last_step);
        for (std::size_t j = k; j < k + each; ++j) {
          ellipsis.probability = std::min(ellipsis.probability, characters[i + j].probability);
        }
        out.push_back(ellipsis);
      }
      i += stops;
      continue;
    }
    for (std::size_t end = i + std::max<std::size_t>(stops, 1); i < end; ++i) {
      out.push_back(std::move(characters[i]));
    }
  }
  return out;
}

}  // namespace orc::ppocr
