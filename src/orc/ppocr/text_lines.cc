#include "ppocr/text_lines.h"

#include <algorithm>
#include <cmath>

namespace orc::ppocr {
namespace {

// A blank lane between columns is at least this many lines' heights wide.
constexpr float kColumnGap = 1.5f;
// Rows on both sides of a lane whose middles lie closer than this share of their height are one
// row across it, as a table's, a form's or a menu's cells are.
constexpr float kRowAlignment = 0.2f;
// A lane with at least this share of the rows on its sparser side in line with rows across it
// parts the cells of rows, not columns.
constexpr float kRowsAcross = 0.75f;

struct Row {
  Bounds first;  // its first box's, which the others overlap
  std::vector<const ReadBox*> boxes;
};

// Boxes whose heights mostly overlap make one row, read left to right; rows from top to bottom.
std::vector<Row> rows_of(std::vector<const ReadBox*> boxes) {
  std::stable_sort(boxes.begin(), boxes.end(), [](const ReadBox* a, const ReadBox* b) {
    return bounds_of(a->box).middle() < bounds_of(b->box).middle();
  });
  std::vector<Row> rows;
  for (const ReadBox* box : boxes) {
    const Bounds s = bounds_of(box->box);
    if (!rows.empty()) {
      Row& last = rows.back();
      const float overlap = std::min(last.first.bottom, s.bottom) - std::max(last.first.top, s.top);
      const float smaller = std::min(last.first.height(), s.height());
      if (overlap > 0.5f * smaller) {
        last.boxes.push_back(box);
        continue;
      }
    }
    rows.push_back({s, {box}});
  }
  for (Row& row : rows) {
    std::stable_sort(row.boxes.begin(), row.boxes.end(), [](const ReadBox* a, const ReadBox* b) {
      return bounds_of(a->box).left < bounds_of(b->box).left;
    });
  }
  return rows;
}

// The share of `rows` with a row of `others` in line with it.
float share_in_line(const std::vector<Row>& rows, const std::vector<Row>& others) {
  int in_line = 0;
  for (const Row& row : rows) {
    for (const Row& other : others) {
      const float off = std::abs(other.first.middle() - row.first.middle());
      if (off <= kRowAlignment * std::max(row.first.height(), other.first.height())) {
        ++in_line;
        break;
      }
    }
  }
  return rows.empty() ? 0 : float(in_line) / rows.size();
}

// `boxes` parted into columns, left to right: wherever a blank lane runs down the whole of them,
// wide enough to part columns, and the rows on either side do not line up across it. Two
// windows side by side, or a sidebar beside a page, are read one after the other; a table, a
// form or a menu, whose cells line up in rows across such lanes, is read row by row.
void add_columns(std::vector<const ReadBox*> boxes, std::vector<std::vector<const ReadBox*>>* out) {
  if (boxes.size() >= 2) {
    std::vector<float> heights;
    for (const ReadBox* box : boxes) heights.push_back(bounds_of(box->box).height());
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    const float line_height = heights[heights.size() / 2];
    std::stable_sort(boxes.begin(), boxes.end(), [](const ReadBox* a, const ReadBox* b) {
      return bounds_of(a->box).left < bounds_of(b->box).left;
    });
    // The lanes, widest first: where no box reaches past the right edge of those left of it.
    std::vector<std::pair<float, std::size_t>> lanes;  // width, first box right of it
    float reach = bounds_of(boxes[0]->box).right;
    for (std::size_t i = 1; i < boxes.size(); ++i) {
      const Bounds s = bounds_of(boxes[i]->box);
      if (s.left - reach >= kColumnGap * line_height) lanes.push_back({s.left - reach, i});
      reach = std::max(reach, s.right);
    }
    std::stable_sort(lanes.begin(), lanes.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [width, at] : lanes) {
      const std::vector<const ReadBox*> left(boxes.begin(), boxes.begin() + at);
      const std::vector<const ReadBox*> right(boxes.begin() + at, boxes.end());
      const std::vector<Row> left_rows = rows_of(left), right_rows = rows_of(right);
      const bool fewer_left = left_rows.size() <= right_rows.size();
      const float across =
          fewer_left ? share_in_line(left_rows, right_rows) : share_in_line(right_rows, left_rows);
      if (across >= kRowsAcross) continue;
      add_columns(left, out);
      add_columns(right, out);
      return;
    }
  }
  out->push_back(std::move(boxes));
}

}  // namespace

std::vector<std::string> lines_of(std::vector<ReadBox> boxes) {
  std::vector<const ReadBox*> all;
  for (const ReadBox& box : boxes) all.push_back(&box);
  std::vector<std::vector<const ReadBox*>> columns;
  add_columns(std::move(all), &columns);
  std::vector<std::string> texts;
  for (std::vector<const ReadBox*>& column : columns) {
    for (const Row& row : rows_of(std::move(column))) {
      std::string text;
      for (const ReadBox* box : row.boxes) {
        if (box->text.empty()) continue;
        if (!text.empty()) text += ' ';
        text += box->text;
      }
      texts.push_back(std::move(text));
    }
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
