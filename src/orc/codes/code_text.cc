#include "codes/code_text.h"

#include <algorithm>
#include <cstdio>

#include "common/utf8.h"

namespace orc {
namespace {

// C0 and C1 controls and DEL act on whatever receives them; the embedding, override and isolate
// marks make a link read as another one on screen.
bool needs_escape(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

void append_escape(std::string& out, char32_t c) {
  char buffer[12];
  if (c <= 0xFF) {
    std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(c));
  } else {
    std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
  }
  out += buffer;
}

}  // namespace

std::string shown_code_text(const std::string& utf8) {
  const std::u32string points = common::code_points(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const char32_t c = points[i];
    if (c == U'\r') {
      if (i + 1 < points.size() && points[i + 1] == U'\n') ++i;
      out += '\n';
    } else if (c == U'\n' || c == U'\t') {
      out += static_cast<char>(c);
    } else if (needs_escape(c)) {
      append_escape(out, c);
    } else {
      common::append_utf8(out, c);
    }
  }
  return out;
}

std::string shown_code_bytes(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char byte = bytes[i];
    const auto b = static_cast<unsigned char>(byte);
    if (b == '\r') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      out += '\n';
    } else if (b == '\n' || b == '\t' || (b >= 0x20 && b < 0x7F)) {
      out += byte;
    } else {
      append_escape(out, b);
    }
  }
  return out;
}

void sort_in_reading_order(std::vector<Code>& codes) {
  std::sort(codes.begin(), codes.end(),
            [](const Code& a, const Code& b) { return a.area.top < b.area.top; });
  // Rows are made top down: a code joins the row above when it overlaps that row's extent by
  // half its own height or more.
  struct Row {
    int bottom = 0;
    std::vector<Code> codes;
  };
  std::vector<Row> rows;
  for (Code& code : codes) {
    const int height = code.area.bottom - code.area.top;
    if (!rows.empty() &&
        (std::min(rows.back().bottom, code.area.bottom) - code.area.top) * 2 >= height) {
      rows.back().bottom = std::max(rows.back().bottom, code.area.bottom);
      rows.back().codes.push_back(std::move(code));
      continue;
    }
    rows.push_back({code.area.bottom, {}});
    rows.back().codes.push_back(std::move(code));
  }
  codes.clear();
  for (Row& row : rows) {
    std::stable_sort(row.codes.begin(), row.codes.end(),
                     [](const Code& a, const Code& b) { return a.area.left < b.area.left; });
    for (Code& code : row.codes) codes.push_back(std::move(code));
  }
}

}  // namespace orc
