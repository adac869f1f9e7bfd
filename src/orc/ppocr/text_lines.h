#pragma once

#include <string>
#include <vector>

#include "box_geometry.h"

namespace orc::ppocr {

struct ReadBox {
  Quad box;
  std::string text;
};

// The boxes' texts in reading order: boxes whose heights mostly overlap make one line, read left
// to right with one space between boxes; lines from top to bottom.
std::vector<std::string> lines_of(std::vector<ReadBox> boxes);

}  // namespace orc::ppocr
