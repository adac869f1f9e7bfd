#pragma once

#include <string>
#include <vector>

#include "orc/layout.h"

namespace orc {

// Joins recognised lines (UTF-8) into display text. A line starts a new output line when the
// line before it ended with ".", ":" or "。", or when it is more than 3 code points longer than
// the line before; otherwise it is appended with nothing in between, or with one blank when the
// character before the join and the one after it are both Latin letters or digits (Chinese runs
// on without a gap, Latin words must not be glued). Unicode white space is then removed from both
// ends of the result. The result is valid UTF-8: each invalid part of a line shows, and counts, as
// one U+FFFD (common/utf8.h).
//
// An empty line carries neither a length nor a last character, so it is skipped and leaves the
// state as the line before set it: a blank entry must not split a paragraph or hide a closing
// mark.
std::string join_lines(const std::vector<std::string>& lines);

// Display text of recognised lines in `layout`: kParagraphs is join_lines; kLines puts every
// line on a line of its own, each with Unicode white space removed from both ends and invalid
// parts shown as join_lines shows them. A line that is empty then carries no text and is left
// out, as join_lines skips it.
std::string lay_out(const std::vector<std::string>& lines, Layout layout);

}  // namespace orc
