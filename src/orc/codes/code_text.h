#pragma once

#include <string>
#include <vector>

#include "codes/code_reading.h"

namespace orc {

// A code's content as it may be shown and copied: exactly what the code holds, except that
// a line break (CR LF, CR or LF) becomes LF, and every other control character, and every
// character that reorders text on screen, is written out as an escape: \x07 for one up to
// U+00FF, \u202E above. Invalid UTF-8 shows as U+FFFD. Nothing raw that the clipboard or the
// text box would act on survives.
std::string shown_code_text(const std::string& utf8);

// The same for content that is bytes rather than text: printable ASCII, line breaks (as LF) and
// tabs stay, every other byte is \xNN.
std::string shown_code_bytes(const std::string& bytes);

// Codes sorted as they are read: rows from the top, each row from the left. Codes whose
// vertical extents overlap by at least half the lower one's height share a row.
void sort_in_reading_order(std::vector<Code>& codes);

}  // namespace orc
