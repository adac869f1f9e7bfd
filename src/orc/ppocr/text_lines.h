#pragma once

#include <string>
#include <vector>

#include "orc/area.h"
#include "ppocr/box_geometry.h"

namespace orc::ppocr {

struct ReadBox {
  Quad box;
  std::string text;
};

// The boxes' texts in reading order: columns left to right, where a blank lane runs down the whole
// capture and the rows on either side do not line up across it (two windows side by side, a
// sidebar beside a page; a table's, a form's or a menu's cells line up and stay rows). Within a
// column, boxes whose heights mostly overlap make one line, read left to right with one space
// between boxes; lines from top to bottom.
std::vector<std::string> lines_of(std::vector<ReadBox> boxes);

// `boxes` without those whose centre lies in one of `areas` (a code's modules read as noise).
std::vector<ReadBox> outside(std::vector<ReadBox> boxes, const std::vector<Area>& areas);

}  // namespace orc::ppocr
