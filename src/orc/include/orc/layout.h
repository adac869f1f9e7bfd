#pragma once

namespace orc {

// How recognised lines become display text.
enum class Layout {
  kParagraphs,  // the line-joining rule of join_lines
  kLines,       // every recognised line on a line of its own
};

}  // namespace orc
