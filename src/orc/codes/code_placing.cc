#include "codes/code_placing.h"

#include <algorithm>
#include <utility>

namespace orc {

Recognition with_codes(const std::vector<Code>& codes, Recognition recognition) {
  using Outcome = Recognition::Outcome;
  if (codes.empty() || recognition.outcome == Outcome::kCancelled) return recognition;
  std::string text;
  for (const Code& code : codes) {
    if (!text.empty()) text += '\n';
    text += code.text;
  }
  if (recognition.outcome == Outcome::kNoText) {
    recognition.outcome = Outcome::kText;
  } else if (!recognition.text.empty()) {
    text += '\n' + recognition.text;
  }
  recognition.text = std::move(text);
  return recognition;
}

std::vector<Area> code_areas(const std::vector<Code>& codes) {
  std::vector<Area> areas;
  areas.reserve(codes.size());
  for (const Code& code : codes) {
    const Area& a = code.area;
    // ZXing's corners are those of the modules; a word the recogniser made of the edge of the
    // code, or of its quiet zone, reaches a little beyond them.
    const int margin = std::max(4, std::min(a.right - a.left, a.bottom - a.top) / 10);
    areas.push_back({a.left - margin, a.top - margin, a.right + margin, a.bottom + margin});
  }
  return areas;
}

}  // namespace orc
