#pragma once

#include <vector>

#include "codes/code_reading.h"
#include "orc/recognition.h"

namespace orc {

// The display text of a recognition with the codes found beside it: each code's content on a
// line of its own, in the order given, then the recognised text. Codes alone are a recognition
// of text (a local "no text found" gives way to them); a failed recognition keeps its outcome
// and its message, after the codes. A cancelled one stays cancelled, with nothing to show.
Recognition with_codes(const std::vector<Code>& codes, Recognition recognition);

// The areas of `codes`, each grown by a margin: the recogniser sees a code's quiet edge too.
std::vector<Area> code_areas(const std::vector<Code>& codes);

}  // namespace orc
