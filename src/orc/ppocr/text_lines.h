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

// The boxes' texts in reading order: boxes whose heights mostly overlap make one line, read left
// to right with one space between boxes; lines from top to bottom.
std::vector<std::string> lines_of(std::vector<ReadBox> boxes);

// `boxes` without those whose centre lies in one of `areas` (a code's modules read as noise).
std::vector<ReadBox> outside(std::vector<ReadBox> boxes, const std::vector<Area>& areas);

}  // namespace orc::ppocr
