#include "ppocr/text_lines.h"

#include <algorithm>

namespace orc::ppocr {
namespace {

struct Span {
  float top, bottom, left;
};

Span span(const Quad& box) {
  float top = box[0].y, bottom = top, left = box[0].x;
  for (const Point& p : box) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
    left = std::min(left, p.x);
  }
  return {top, bottom, left};
}

}  // namespace

std::vector<std::string> lines_of(std::vector<ReadBox> boxes) {
  std::stable_sort(boxes.begin(), boxes.end(), [](const ReadBox& a, const ReadBox& b) {
    const Span sa = span(a.box), sb = span(b.box);
    return sa.top + sa.bottom < sb.top + sb.bottom;
  });
  struct Line {
    float top, bottom;
    std::vector<const ReadBox*> boxes;
  };
  std::vector<Line> lines;
  for (const ReadBox& box : boxes) {
    const Span s = span(box.box);
    Line* joined = nullptr;
    if (!lines.empty()) {
      Line& last = lines.back();
      const float overlap = std::min(last.bottom, s.bottom) - std::max(last.top, s.top);
      const float smaller = std::min(last.bottom - last.top, s.bottom - s.top);
      if (overlap > 0.5f * smaller) joined = &last;
    }
    if (joined == nullptr) {
      lines.push_back({s.top, s.bottom, {}});
      joined = &lines.back();
    }
    joined->boxes.push_back(&box);
  }
  std::vector<std::string> texts;
  for (Line& line : lines) {
    std::stable_sort(line.boxes.begin(), line.boxes.end(), [](const ReadBox* a, const ReadBox* b) {
      return span(a->box).left < span(b->box).left;
    });
    std::string text;
    for (const ReadBox* box : line.boxes) {
      if (box->text.empty()) continue;
      if (!text.empty()) text += ' ';
      text += box->text;
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

std::vector<ReadBox> outside(std::vector<ReadBox> boxes, const std::vector<Area>& areas) {
  const auto in_an_area = [&areas](const ReadBox& read) {
    float x = 0, y = 0;
    for (const Point& p : read.box) {
      x += p.x / 4;
      y += p.y / 4;
    }
    return std::any_of(areas.begin(), areas.end(), [&](const Area& area) {
      return area.holds(static_cast<int>(x), static_cast<int>(y));
    });
  };
  boxes.erase(std::remove_if(boxes.begin(), boxes.end(), in_an_area), boxes.end());
  return boxes;
}

}  // namespace orc::ppocr
