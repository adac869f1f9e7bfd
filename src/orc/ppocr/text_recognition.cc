#include "ppocr/text_recognition.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace orc::ppocr {

Plane crop_box(const Plane& picture, const Quad& box) {
  const auto distance = [](const Point& a, const Point& b) {
    return std::hypot(b.x - a.x, b.y - a.y);
  };
  const int width = std::max(1, int(std::max(distance(box[0], box[1]), distance(box[3], box[2]))));
  const int height = std::max(1, int(std::max(distance(box[0], box[3]), distance(box[1], box[2]))));
  Plane line;
  line.width = width;
  line.height = height;
  line.pixels.resize(std::size_t(width) * height);
  const Point across{(box[1].x - box[0].x) / width, (box[1].y - box[0].y) / width};
  const Point down{(box[3].x - box[0].x) / height, (box[3].y - box[0].y) / height};
  for (int v = 0; v < height; ++v) {
    for (int u = 0; u < width; ++u) {
      const float x = box[0].x + across.x * (u + 0.5f) + down.x * (v + 0.5f) - 0.5f;
      const float y = box[0].y + across.y * (u + 0.5f) + down.y * (v + 0.5f) - 0.5f;
      line.pixels[std::size_t(v) * width + u] =
          static_cast<std::uint8_t>(std::lround(sample(picture, x, y)));
    }
  }
  if (height >= 1.5f * width) {
    // Vertical text: turned a quarter anticlockwise, so that its top comes first.
    Plane turned;
    turned.width = height;
    turned.height = width;
    turned.pixels.resize(line.pixels.size());
    for (int y = 0; y < turned.height; ++y) {
      for (int x = 0; x < turned.width; ++x) {
        turned.pixels[std::size_t(y) * turned.width + x] = line.at(width - 1 - y, x);
      }
    }
    return turned;
  }
  return line;
}

Plane turned_over(const Plane& line) {
  Plane turned = line;
  std::reverse(turned.pixels.begin(), turned.pixels.end());
  return turned;
}

namespace {

// Letters and digits at either end of a line read with less confidence than this may be slivers.
constexpr float kEdgeConfidence = 0.8f;
// The narrowest space, as a share of the height of the line's ink.
constexpr float kSpaceShare = 0.25f;
// A gap is no space unless it is nearly as wide as the narrowest of the recogniser's own spaces
// in the line (its blank is wider by the space's own advance).
constexpr float kOwnSpaceShare = 0.85f;

// `line` scaled to `height` rows, its width by its aspect up to `max_width`, normalised to
// [-1, 1] in three equal channels and padded with zeros to `padded_width`.
Tensor line_tensor(const Plane& line, int height, int max_width, int padded_width) {
  const int width = std::clamp(
      int(std::ceil(height * float(line.width) / std::max(line.height, 1))), 1, max_width);
  const Plane scaled = resized(line, width, height);
  Tensor tensor;
  tensor.shape = {1, 3, height, padded_width};
  const std::size_t area = std::size_t(height) * padded_width;
  tensor.data.assign(3 * area, 0.0f);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float value = (scaled.at(x, y) / 255.0f - 0.5f) / 0.5f;
      for (int c = 0; c < 3; ++c) tensor.data[c * area + std::size_t(y) * padded_width + x] = value;
    }
  }
  return tensor;
}

bool is_latin(const std::string& glyph) {
  return glyph.size() == 1 && static_cast<unsigned char>(glyph[0]) < 0x80 && glyph[0] != ' ';
}

// The lower middle value, 0 for none: with a few spaces among a few letters it stays a letter gap.
float lower_median(std::vector<float> values) {
  if (values.empty()) return 0;
  const std::size_t middle = (values.size() - 1) / 2;
  std::nth_element(values.begin(), values.begin() + middle, values.end());
  return values[middle];
}

// Chinese punctuation and full-width forms carry their own blank inside the glyph; no space is
// ever written beside them.
bool is_wide_mark(const std::string& glyph) {
  if (glyph.size() < 2) return false;
  const unsigned char b0 = glyph[0], b1 = glyph[1], b2 = glyph.size() > 2 ? glyph[2] : 0;
  if (b0 == 0xE3 && b1 == 0x80) return true;                                // U+3000-303F
  if (b0 == 0xEF && (b1 == 0xBC || b1 == 0xBD)) return true;                // U+FF00-FF7F
  if (b0 == 0xE2 && b1 == 0x80 && (b2 >= 0x98 && b2 <= 0xA6)) return true;  // quotes, dots
  return b0 == 0xC2 && b1 == 0xB7;                                          // middle dot
}

}  // namespace

Tensor recognition_input(const Plane& line) {
  const int width =
      int(std::ceil(kRecognitionHeight * float(line.width) / std::max(line.height, 1)));
  const int padded = std::max(kRecognitionMinWidth, width);
  return line_tensor(line, kRecognitionHeight, padded, padded);
}

Plane with_margins(const Plane& line) {
  const int margin = std::max(1, (line.height + 2) / 4);
  const std::uint8_t background = static_cast<std::uint8_t>(ink_of(line).background);
  Plane wider;
  wider.width = line.width + 2 * margin;
  wider.height = line.height;
  wider.pixels.assign(std::size_t(wider.width) * wider.height, background);
  for (int y = 0; y < line.height; ++y) {
    std::copy_n(line.pixels.begin() + std::size_t(y) * line.width, line.width,
                wider.pixels.begin() + std::size_t(y) * wider.width + margin);
  }
  return wider;
}

Tensor orientation_input(const Plane& line) { return line_tensor(line, 48, 192, 192); }

std::vector<ReadCharacter> decode_ctc(const float* probabilities, int steps, int classes,
                                      const std::vector<std::string>& keys) {
  std::vector<ReadCharacter> read;
  int previous = 0;
  for (int t = 0; t < steps; ++t) {
    const float* row = probabilities + std::size_t(t) * classes;
    const int best = int(std::max_element(row, row + classes) - row);
    if (best != 0 && best == previous && !read.empty()) read.back().last_step = t;
    if (best != 0 && best != previous) {
      const std::size_t key = std::size_t(best) - 1;
      if (key < keys.size()) {
        read.push_back({keys[key], t, row[best], t});
      } else if (key == keys.size()) {
        read.push_back({" ", t, row[best], t});
      }
    }
    previous = best;
  }
  return read;
}

float columns_per_step(const Plane& line, int steps) {
  const int width =
      int(std::ceil(kRecognitionHeight * float(line.width) / std::max(line.height, 1)));
  const int padded = std::max(kRecognitionMinWidth, width);
  return float(padded) / std::max(steps, 1) * float(line.width) / std::max(width, 1);
}

bool Ink::inked(std::uint8_t value) const { return std::abs(value - background) >= level; }

Ink ink_of(const Plane& line) {
  Ink ink;
  if (line.width == 0 || line.height == 0) return ink;
  int histogram[256] = {};
  for (std::uint8_t v : line.pixels) ++histogram[v];
  ink.background = int(std::max_element(histogram, histogram + 256) - histogram);
  int contrast = 0;
  for (std::uint8_t v : line.pixels) contrast = std::max(contrast, std::abs(v - ink.background));
  if (contrast < 40) return ink;
  ink.level = std::max(contrast * 2 / 5, 20);
  std::vector<int> row_ink(line.height, 0);
  for (int y = 0; y < line.height; ++y) {
    for (int x = 0; x < line.width; ++x) row_ink[y] += ink.inked(line.at(x, y)) ? 1 : 0;
  }
  const int most = *std::max_element(row_ink.begin(), row_ink.end());
  ink.first_row = line.height;
  for (int y = 0; y < line.height; ++y) {
    if (row_ink[y] * 20 <= most) continue;
    ink.first_row = std::min(ink.first_row, y);
    ink.last_row = std::max(ink.last_row, y);
  }
  return ink;
}

InkColumns ink_columns(const Plane& line) {
  InkColumns columns;
  const Ink ink = ink_of(line);
  if (ink.last_row < ink.first_row) return columns;
  columns.inked.assign(line.width, 0);
  for (int y = ink.first_row; y <= ink.last_row; ++y) {
    for (int x = 0; x < line.width; ++x) {
      if (ink.inked(line.at(x, y))) columns.inked[x] = 1;
    }
  }
  columns.height = float(ink.last_row - ink.first_row + 1);
  return columns;
}

std::vector<ReadCharacter> without_slivers(std::vector<ReadCharacter> characters,
                                           const InkColumns& ink) {
  const auto sliver = [](const ReadCharacter& c) {
    return c.probability < kEdgeConfidence && c.text.size() == 1 &&
           std::isalnum(static_cast<unsigned char>(c.text[0]));
  };
  if (ink.inked.empty()) return characters;
  if (!characters.empty() && ink.inked.back() && sliver(characters.back())) characters.pop_back();
  if (!characters.empty() && ink.inked.front() && sliver(characters.front())) {
    characters.erase(characters.begin());
  }
  return characters;
}

LineGaps line_gaps(const Plane& line, const std::vector<ReadCharacter>& characters,
                   float columns_per_step) {
  LineGaps gaps;
  gaps.blank.assign(characters.size() > 0 ? characters.size() - 1 : 0, 0.0f);
  const Ink ink = ink_of(line);
  if (ink.last_row < ink.first_row) return gaps;
  // A box reaches a little into the lines above and below: the blank columns are looked for in
  // the middle half of its rows.
  std::vector<std::uint8_t> inked(line.width, 0);
  for (int y = (line.height + 3) / 4; 4 * y < 3 * line.height; ++y) {
    for (int x = 0; x < line.width; ++x) {
      if (ink.inked(line.at(x, y))) inked[x] = 1;
    }
  }
  gaps.ink_height = float(ink.last_row - ink.first_row + 1);
  for (std::size_t i = 0; i + 1 < characters.size(); ++i) {
    const int from = std::clamp(int((characters[i].step + 0.5f) * columns_per_step), 0, line.width);
    const int to =
        std::clamp(int((characters[i + 1].step + 0.5f) * columns_per_step), 0, line.width);
    int run = 0, widest = 0;
    for (int x = from; x < to; ++x) {
      run = inked[x] ? 0 : run + 1;
      widest = std::max(widest, run);
    }
    gaps.blank[i] = float(widest);
  }
  return gaps;
}

std::string with_spaces(const std::vector<ReadCharacter>& characters, const LineGaps& gaps) {
  // A space is about a quarter of the text's height or more; the gap between two letters of a
  // word is a fraction of that, but some fonts (monospaced ones, digits) leave wide gaps around
  // narrow glyphs, so a space must also be clearly wider than the line's own usual gap.
  // Gaps between Latin letters say what is usual for Latin text; Chinese characters keep their
  // own, wider ones.
  std::vector<float> between;
  for (std::size_t i = 0; i < gaps.blank.size(); ++i) {
    if (is_latin(characters[i].text) && is_latin(characters[i + 1].text)) {
      between.push_back(gaps.blank[i]);
    }
  }
  const float usual = lower_median(between);
  float space = std::max(kSpaceShare * gaps.ink_height,
                         usual + std::max(2.0f, kSpaceShare / 2 * gaps.ink_height));
  // Where the recogniser wrote spaces itself, they show how wide this text's spaces are: on
  // small or monospaced text the gaps beside narrow letters (r, t, i, punctuation) pass the
  // rule above, but stay well short of a real space.
  float own = 0;
  for (std::size_t i = 1; i + 1 < characters.size() && i < gaps.blank.size(); ++i) {
    if (characters[i].text != " " || characters[i - 1].text == " " ||
        characters[i + 1].text == " ") {
      continue;
    }
    // The space's position splits the blank between its neighbours in two.
    const float across = gaps.blank[i - 1] + gaps.blank[i];
    own = own == 0 ? across : std::min(own, across);
  }
  space = std::max(space, kOwnSpaceShare * own);
  // Monospaced text leaves nearly a whole cell blank beside a narrow glyph ("car t", "gi t"), as
  // wide as a space of proportional text; but a space moves the next letter a cell further on.
  // Between two letters, a space also needs them further apart than the line's usual pitch.
  std::vector<float> pitches;
  for (std::size_t i = 0; i + 1 < characters.size(); ++i) {
    if (is_latin(characters[i].text) && is_latin(characters[i + 1].text)) {
      pitches.push_back(float(characters[i + 1].step - characters[i].step));
    }
  }
  const float usual_pitch = lower_median(pitches);

  std::string text;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const ReadCharacter& b = characters[i];
    if (b.text == " ") {
      if (!text.empty() && text.back() != ' ') text += ' ';
      continue;
    }
    if (i > 0 && gaps.ink_height > 0 && i - 1 < gaps.blank.size()) {
      const ReadCharacter& a = characters[i - 1];
      const bool either_latin = is_latin(a.text) || is_latin(b.text);
      // A bracket's curve leaves a wide blank in the middle rows on its inner side, where text
      // puts no space.
      const bool inside_brackets = a.text == "(" || b.text == ")";
      if (either_latin && !inside_brackets && !is_wide_mark(a.text) && !is_wide_mark(b.text) &&
          a.text != " " && !text.empty() && text.back() != ' ' && gaps.blank[i - 1] >= space &&
          (!is_latin(a.text) || !is_latin(b.text) || float(b.step - a.step) > usual_pitch)) {
        text += ' ';
      }
    }
    text += b.text;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace orc::ppocr
