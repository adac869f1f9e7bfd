#include "screen_text.h"

#include <leptonica/allheaders.h>

namespace orc {
namespace {

// The lead byte of a three-byte UTF-8 sequence in the CJK blocks (U+3000-U+9FFF: punctuation,
// kana, ideographs) or the full-width forms (U+FF00-U+FFEF).
bool cjk_lead(unsigned char c) { return (c >= 0xE3 && c <= 0xE9) || c == 0xEF; }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether the three bytes ending just before `end` are one CJK character.
bool cjk_before(const std::string& s, std::size_t end) {
  return end >= 3 && cjk_lead(static_cast<unsigned char>(s[end - 3]));
}

bool cjk_at(const std::string& s, std::size_t pos) {
  return pos + 2 < s.size() && cjk_lead(static_cast<unsigned char>(s[pos]));
}

}  // namespace

bool dark_background(Pix* grey) {
  l_float32 mean = 255;
  // Text covers a small part of a capture: the mean is close to the background's value.
  if (pixGetAverageMasked(grey, nullptr, 0, 0, 1, L_MEAN_ABSVAL, &mean) != 0) return false;
  return mean < 128;
}

Pix* prepare_screen_text(Pix* pix, const ScreenTextPreparation& how) {
  Pix* grey = pixConvertTo8(pix, 0);
  if (grey == nullptr) return nullptr;
  if (dark_background(grey)) pixInvert(grey, grey);
  // Linear interpolation keeps the anti-aliased edges that carry most of small text's shape.
  Pix* scaled = how.scale == 1.0f ? pixClone(grey) : pixScaleGrayLI(grey, how.scale, how.scale);
  pixDestroy(&grey);
  if (scaled == nullptr) return nullptr;
  Pix* framed = pixAddBorder(scaled, how.border, 255);
  pixDestroy(&scaled);
  return framed;
}

std::string tidy_line(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ') {
      std::size_t next = i;
      while (next < line.size() && line[next] == ' ') ++next;
      if (cjk_before(out, out.size()) && cjk_at(line, next)) {
        i = next - 1;
        continue;
      }
    }
    if (line[i] == '\n' || line[i] == '\r') continue;
    out += line[i];
  }
  std::size_t begin = 0;
  std::size_t end = out.size();
  while (begin < end && is_blank(out[begin])) ++begin;
  while (end > begin && is_blank(out[end - 1])) --end;
  return out.substr(begin, end - begin);
}

}  // namespace orc
