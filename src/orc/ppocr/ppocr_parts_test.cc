// The engine's stages that need no model: box finding, spaces from time steps, reading order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ppocr/box_geometry.h"
#include "ppocr/mark_widths.h"
#include "ppocr/text_detection.h"
#include "ppocr/text_lines.h"
#include "ppocr/text_recognition.h"

namespace orc::ppocr {
namespace {

// A line's ink drawn as text: '#' an inked column, anything else a blank one; 10 rows high.
InkColumns ink_drawn(const char* columns) {
  InkColumns ink;
  for (const char* p = columns; *p != '\0'; ++p) ink.inked.push_back(*p == '#');
  ink.height = 10;
  return ink;
}

// An upright box at (x, y), w wide and h high.
Quad box(float x, float y, float w, float h) {
  return Quad{Point{x, y}, Point{x + w, y}, Point{x + w, y + h}, Point{x, y + h}};
}

std::string text_of(const std::vector<ReadCharacter>& characters) {
  std::string text;
  for (const ReadCharacter& c : characters) text += c.text;
  return text;
}

// Characters with the blank columns between neighbours, on a line whose ink is 16 rows high: a
// space then needs 4 blank columns and twice the line's usual gap. Between two Latin letters it
// also needs them further apart (`steps`, the recogniser's positions; none: all at 0) than usual.
struct SpaceCase {
  const char* name;
  std::vector<const char*> characters;
  std::vector<float> blank;
  const char* expected;
  std::vector<int> steps = {};
};

TEST(WithSpaces, FromTheBlankColumnsBetweenCharacters) {
  const SpaceCase cases[] = {
      {"latin words", {"a", "b", "c", "d", "e"}, {1, 1, 5, 1}, "abc de", {0, 3, 6, 11, 14}},
      {"narrow gap, no space", {"a", "b", "c", "d"}, {1, 3, 1}, "abcd"},
      // Monospaced letters leave wide gaps around narrow ones: only twice the usual is a space.
      {"monospaced",
       {"p", "r", "i", "n", "t", ",", "i"},
       {3, 4, 4, 3, 3, 7},
       "print, i",
       {0, 3, 6, 9, 12, 15, 21}},
      // A narrow glyph's cell is nearly all blank, as wide as a space: but the next letter is
      // only one cell on ("car t. js").
      {"monospaced, no own spaces",
       {"g", "i", "t", "c", "a", "r", "t", ".", "j", "s"},
       {3, 4, 9, 3, 6, 4, 7, 4, 3},
       "git cart.js",
       {0, 3, 6, 11, 14, 17, 20, 23, 26, 29}},
      {"never between chinese", {"中", "文", "字"}, {8, 8}, "中文字"},
      {"chinese then latin", {"中", "文", "Q", "t", "安"}, {2, 6, 1, 6}, "中文 Qt 安"},
      {"full-width marks carry their own blank", {"4", "：", "找"}, {6, 6}, "4：找"},
      {"touching kinds", {"中", "文", "Q", "t", "安"}, {2, 2, 1, 2}, "中文Qt安"},
      {"none inside brackets", {"数", "(", "北", ")"}, {6, 6, 6}, "数 (北)"},
      {"own space kept once", {"a", " ", "b", " "}, {0, 0, 0}, "a b"},
      // The recogniser's own spaces say how wide a space is: the wide blank after a narrow
      // letter ("ver sion", "Restar t") falls short of them.
      {"narrower than own spaces",
       {"v", "e", "r", "s", " ", "a", "t"},
       {1, 1, 4, 3, 3, 1},
       "vers at"},
      {"as wide as own spaces",
       {"a", "b", " ", "c", "d"},
       {1, 3, 3, 6},
       "ab c d",
       {0, 3, 5, 7, 12}},
  };
  for (const SpaceCase& c : cases) {
    std::vector<ReadCharacter> read;
    for (std::size_t i = 0; i < c.characters.size(); ++i) {
      read.push_back({c.characters[i], c.steps.empty() ? 0 : c.steps[i], 1.0f});
    }
    EXPECT_EQ(with_spaces(read, {c.blank, 16}), c.expected) << c.name;
  }
  // A line whose ink cannot be told from its background gets no spaces of this kind.
  std::vector<ReadCharacter> read = {{"a", 0, 1}, {"b", 3, 1}};
  EXPECT_EQ(with_spaces(read, {{9}, 0}), "ab");
}

// Marks on a line drawn as columns ('#' ink, '.' blank) whose ink is 10 rows high, an em of 10
// columns; each character is read at the column given (one column a step).
struct MarkCase {
  const char* name;
  const char* columns;
  std::vector<std::pair<const char*, int>> characters;
  const char* expected;
};

TEST(WithMarkWidths, JudgesTheFormByTheRoomAMarkTakes) {
  const MarkCase cases[] = {
      // 文件(F): the brackets hug their neighbours, as no full-width one can.
      {"ascii brackets beside chinese",
       "#########.#########.##.#####.##",
       {{"文", 4}, {"件", 14}, {"（", 20}, {"F", 25}, {"）", 29}},
       "文件(F)"},
      {"full-width brackets keep their em",
       "#########.......##..#########..##.......#########",
       {{"日", 4}, {"（", 16}, {"星", 24}, {"）", 31}, {"至", 44}},
       "日（星）至"},
      {"ascii colon between digits",
       "#########.###.###.#.###.###",
       {{"时", 4}, {"2", 10}, {"3", 14}, {"：", 18}, {"5", 20}, {"9", 24}},
       "时23:59"},
      {"full-width colon keeps its em",
       "#########..##........#########",
       {{"示", 4}, {"：", 11}, {"系", 25}},
       "示：系"},
      // "99 ? "99+"": more room than any one mark takes, between Latin characters.
      {"spaced between latin",
       "#########..###..........###..........##",
       {{"数", 4}, {"9", 12}, {"？", 25}, {"\"", 38}},
       "数9?\""},
      // "Linux，Windows" in Chinese prose: an em between Latin words stays full width.
      {"an em between latin",
       "#########..####..##.......####",
       {{"中", 4}, {"x", 12}, {"，", 17}, {"W", 27}},
       "中x，W"},
      {"no chinese in the box", "###..##..........###", {{"a", 1}, {"，", 5}, {"b", 18}}, "a,b"},
      // An opening bracket at the box's start cannot be measured: its partner tells.
      {"bracket pair judged by one",
       "##.####.##.#########",
       {{"（", 0}, {"A", 4}, {"）", 8}, {"中", 14}},
       "(A)中"},
      // "（见3），": set before another Chinese mark, the closing bracket is trimmed half wide.
      {"trimmed beside another mark",
       "#########.......##..#########..###..##..##........",
       {{"新", 4}, {"（", 16}, {"见", 24}, {"3", 31}, {"）", 36}, {"，", 40}},
       "新（见3），"},
      // Ink wider than any mark runs into a neighbour: the blank beyond it is not the mark's.
      {"ink touching a neighbour",
       "#########..##########.###",
       {{"价", 4}, {"￥", 13}, {"1", 19}, {"2", 23}},
       "价￥12"},
      {"ascii yen next to its digit",
       "#########....######.###",
       {{"价", 4}, {"￥", 15}, {"1", 20}},
       "价¥1"},
      {"full-width yen keeps a blank",
       "#########..######...###",
       {{"价", 4}, {"￥", 13}, {"1", 21}},
       "价￥1"},
      // 'origin/main' 一致: a straight quote is ASCII, whatever room it has.
      {"full-width straight quotes",
       "##.######.##............#########",
       {{"＇", 0}, {"m", 5}, {"＇", 10}, {"一", 28}},
       "'m'一"},
  };
  for (const MarkCase& c : cases) {
    std::vector<ReadCharacter> read;
    for (const auto& [text, column] : c.characters) read.push_back({text, column, 1.0f, column});
    EXPECT_EQ(text_of(with_mark_widths(read, ink_drawn(c.columns), 1.0f)), c.expected) << c.name;
  }
}

TEST(WithEllipses, FullStopsAfterChineseAreOne) {
  const std::pair<std::vector<const char*>, const char*> cases[] = {
      {{"打", "开", ".", ".", "."}, "打开…"},
      {{"打", "开", ".", ".", " ", "C"}, "打开… C"},  // a Latin face's close-set dots
      {{"a", "b", ".", "."}, "ab.."},
      {{"说", ".", ".", ".", ".", ".", ".", "好"}, "说……好"},
      {{"a", "b", ".", ".", "."}, "ab..."},    // English keeps its full stops
      {{"中", ".", ".", ".", "."}, "中...."},  // four are no ellipsis
      {{"中", ".", " ", ".", "."}, "中. .."},  // nor stops apart
      {{"中", ".", "x", ".", ".", ".", "."}, "中.x...."},
  };
  for (const auto& [characters, expected] : cases) {
    std::vector<ReadCharacter> read;
    for (const char* c : characters) read.push_back({c, 0, 1.0f});
    EXPECT_EQ(text_of(with_ellipses(read)), expected);
  }
}

// A doubtful letter at a line's end is a sliver of a neighbouring word only where the ink runs
// into the box's edge; a whole one keeps a blank before the edge.
TEST(WithoutSlivers, DropsOnlyDoubtfulCharactersCutByTheEdge) {
  struct Case {
    const char* name;
    const char* columns;
    std::vector<std::pair<const char*, float>> characters;
    const char* expected;
  };
  const Case cases[] = {
      {"cut at both ends", "##..###..###..#", {{"t", 0.3f}, {"a", 1}, {"b", 1}, {"k", 0.5f}}, "ab"},
      {"whole at both ends",
       ".##..###..###..#.",
       {{"O", 0.4f}, {"a", 1}, {"b", 1}, {"S", 0.7f}},
       "OabS"},
      {"sure at the edge", "##..###..###..#", {{"t", 0.9f}, {"a", 1}, {"b", 1}, {"k", 1}}, "tabk"},
      {"a mark is no sliver",
       "##..###..###..#",
       {{"(", 0.3f}, {"a", 1}, {"b", 1}, {"中", 0.5f}},
       "(ab中"},
  };
  for (const Case& c : cases) {
    std::vector<ReadCharacter> read;
    for (const auto& [text, probability] : c.characters) read.push_back({text, 0, probability});
    EXPECT_EQ(text_of(without_slivers(read, ink_drawn(c.columns))), c.expected) << c.name;
  }
}

// The widest blank run between two characters' positions, in the line's columns.
TEST(LineGaps, MeasuresTheBlankColumnsBetweenPositions) {
  Plane line;
  line.width = 40;
  line.height = 10;
  line.pixels.assign(400, 255);
  for (int y = 2; y < 8; ++y) {
    for (int x : {2, 3, 4, 6, 7, 8, 20, 21, 22}) line.pixels[y * 40 + x] = 0;
  }
  const std::vector<ReadCharacter> read = {{"a", 0, 1}, {"b", 1, 1}, {"c", 4, 1}};
  const LineGaps gaps = line_gaps(line, read, 5.0f);  // steps at columns 2.5, 7.5, 22.5
  ASSERT_EQ(gaps.blank.size(), 2u);
  EXPECT_EQ(gaps.blank[0], 1);
  EXPECT_EQ(gaps.blank[1], 11);
  EXPECT_EQ(gaps.ink_height, 6);
}

TEST(DecodeCtc, MergesRepeatsAndDropsBlanks) {
  // Classes: blank, "x", "y", space.
  const std::vector<std::string> keys = {"x", "y"};
  const float p[][4] = {{0, 1, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0},
                        {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 1, 0}};
  const auto read = decode_ctc(&p[0][0], 7, 4, keys);
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[0].text + read[1].text + read[2].text + read[3].text, "xx y");
  EXPECT_EQ(read[1].step, 3);
  EXPECT_EQ(read[3].step, 5);
  // Where each run ends: a mark's ink is looked for over its whole run.
  EXPECT_EQ(read[0].last_step, 1);
  EXPECT_EQ(read[3].last_step, 6);
}

TEST(BoxGeometry, OffsetGrowsARectangleOnEverySide) {
  const std::vector<Point> rect = {{10, 10}, {50, 10}, {50, 20}, {10, 20}};
  const Quad grown = min_area_rect(convex_hull(offset_convex(rect, 2)));
  EXPECT_NEAR(grown[0].x, 8, 1e-3);
  EXPECT_NEAR(grown[0].y, 8, 1e-3);
  EXPECT_NEAR(grown[2].x, 52, 1e-3);
  EXPECT_NEAR(grown[2].y, 22, 1e-3);
}

TEST(BoxGeometry, LeastRectangleOfATiltedBar) {
  std::vector<Point> points;
  const float angle = 0.3f;
  for (float u : {0.0f, 40.0f}) {
    for (float v : {0.0f, 6.0f}) {
      points.push_back({100 + u * std::cos(angle) - v * std::sin(angle),
                        50 + u * std::sin(angle) + v * std::cos(angle)});
    }
  }
  const Quad box = min_area_rect(convex_hull(points));
  EXPECT_NEAR(short_side(box), 6, 1e-3);
  EXPECT_NEAR(std::hypot(box[1].x - box[0].x, box[1].y - box[0].y), 40, 1e-3);
}

// Two kernels of text on a map at half the picture's size: each grows back past its kernel and
// lands at picture scale; a faint region is no box.
TEST(BoxesFromMap, KernelsBecomeBoxesAtPictureScale) {
  const int w = 64, h = 32;
  std::vector<float> map(w * h, 0.0f);
  const auto fill = [&](int x0, int y0, int x1, int y1, float p) {
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) map[y * w + x] = p;
    }
  };
  fill(4, 4, 40, 9, 0.9f);
  fill(4, 20, 20, 25, 0.9f);
  fill(50, 20, 60, 25, 0.4f);  // above the pixel threshold, below the box threshold
  const std::vector<Quad> boxes = boxes_from_map(map.data(), w, h, 128, 64);
  ASSERT_EQ(boxes.size(), 2u);
  // Kernel 36 × 5 (pixel centres): grown by 36·5·2 / 82 ≈ 4.4 on each side, then doubled.
  EXPECT_NEAR(boxes[0][0].x, 2 * (4 - 4.4), 1.5);
  EXPECT_NEAR(boxes[0][2].x, 2 * (40 + 4.4), 1.5);
  EXPECT_NEAR(boxes[0][0].y, 0, 1.5);  // clamped at the picture's top
  EXPECT_NEAR(boxes[0][2].y, 2 * (9 + 4.4), 1.5);
}

// Boxes of one row that overlap were read twice where they overlap ("2019- 9-11-02"): they are
// one box. Boxes that only come near, or lie on other rows, or stand upright, stay apart.
TEST(JoinedOverlaps, BoxesOfARowThatOverlapAreOne) {
  const auto bounds = [](const std::vector<Quad>& boxes) {
    std::vector<std::vector<float>> out;
    for (const Quad& q : boxes) out.push_back({q[0].x, q[0].y, q[2].x, q[2].y});
    return out;
  };
  struct Case {
    const char* name;
    std::vector<Quad> boxes;
    std::vector<std::vector<float>> expected;  // left, top, right, bottom
  };
  const Case cases[] = {
      {"overlapping in a row", {box(10, 10, 50, 20), box(50, 12, 60, 20)}, {{10, 10, 110, 32}}},
      {"a chain of three",
       {box(10, 10, 50, 20), box(100, 10, 50, 20), box(55, 10, 50, 20)},
       {{10, 10, 150, 30}}},
      {"near, not overlapping",
       {box(10, 10, 50, 20), box(62, 10, 50, 20)},
       {{10, 10, 60, 30}, {62, 10, 112, 30}}},
      {"rows that touch",
       {box(10, 10, 100, 20), box(10, 25, 100, 20)},
       {{10, 10, 110, 30}, {10, 25, 110, 45}}},
      {"vertical text stays",
       {box(10, 10, 20, 80), box(15, 60, 20, 80)},
       {{10, 10, 30, 90}, {15, 60, 35, 140}}},
  };
  for (const Case& c : cases) EXPECT_EQ(bounds(joined_overlaps(c.boxes)), c.expected) << c.name;
}

// The detector's size: twice the picture, shrunk by whichever limit bites first, sides rounded
// to 32.
TEST(DetectionSize, UpscaledWithinTheSideAndPixelLimits) {
  struct Case {
    const char* name;
    int width, height, side_limit;
    long pixel_limit;
    int expected_width, expected_height;
  };
  const Case cases[] = {
      {"small crop: twice its size", 300, 100, 1280, 0, 608, 192},
      {"side limit", 1000, 500, 1280, 0, 1280, 640},
      {"pixel limit under the side limit", 1000, 1000, 2560, 1'000'000, 992, 992},
      {"side limit under the pixel limit", 2000, 100, 1280, 1'000'000, 1280, 64},
      {"pixel limit not reached", 300, 100, 2560, 1'000'000, 608, 192},
      {"a sliver keeps 32", 2000, 4, 1280, 0, 1280, 32},
  };
  for (const Case& c : cases) {
    const DetectionSize size = detection_size(
        c.width, c.height, detection_scale(c.width, c.height, c.side_limit, 2.0f, c.pixel_limit));
    EXPECT_EQ(size.width, c.expected_width) << c.name;
    EXPECT_EQ(size.height, c.expected_height) << c.name;
  }
}

// The inked part of a capture: the ink's bounds with the margin, kept inside the picture, on a
// light or a dark background; a blank picture stays whole.
TEST(InkedWindow, BoundsTheInkWithAMargin) {
  struct Case {
    const char* name;
    std::uint8_t background, ink;
    int x0, y0, x1, y1;  // the ink's rectangle, inclusive; x0 < 0: none
    Window expected;
  };
  const Case cases[] = {
      {"dark on white", 255, 20, 30, 40, 59, 49, {22, 32, 46, 26}},
      {"light on dark", 30, 220, 30, 40, 59, 49, {22, 32, 46, 26}},
      {"at the edges: the margin stops there", 255, 0, 0, 0, 99, 9, {0, 0, 100, 18}},
      {"faint panel is background", 255, 235, 30, 40, 59, 49, {0, 0, 100, 80}},
      {"blank", 255, 0, -1, 0, 0, 0, {0, 0, 100, 80}},
  };
  for (const Case& c : cases) {
    Plane picture{100, 80, std::vector<std::uint8_t>(100 * 80, c.background)};
    for (int y = c.y0; c.x0 >= 0 && y <= c.y1; ++y) {
      for (int x = c.x0; x <= c.x1; ++x) picture.pixels[y * 100 + x] = c.ink;
    }
    const Window w = inked_window(picture, 8);
    EXPECT_EQ((std::vector<int>{w.x, w.y, w.width, w.height}),
              (std::vector<int>{c.expected.x, c.expected.y, c.expected.width, c.expected.height}))
        << c.name;
  }
  // The cut holds the window's pixels, row by row.
  Plane picture{4, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
  const Plane part = cut(picture, {1, 1, 2, 2});
  EXPECT_EQ(part.width, 2);
  EXPECT_EQ(part.pixels, (std::vector<std::uint8_t>{5, 6, 9, 10}));
}

// The detector sees a capture's inked part only where that lets it see the text larger: a
// large capture with its text in a corner, not a crop or a capture full of text.
TEST(DetectionWindow, CutsOnlyWhereTheTextIsSeenLarger) {
  struct Case {
    const char* name;
    int width, height;
    int x0, y0, x1, y1;  // the ink's rectangle, inclusive
    int side_limit;
    long pixel_limit;
    bool cut;
  };
  const Case cases[] = {
      {"crop: seen at twice its size either way", 400, 120, 20, 20, 379, 99, 1280, 0, false},
      {"screen, text in a corner", 2560, 1440, 60, 40, 459, 119, 1280, 0, true},
      {"screen, text in a corner, pixel budget", 2560, 1440, 60, 40, 459, 119, 2560, 1'600'000,
       true},
      {"screen full of text", 2560, 1440, 10, 10, 2549, 1429, 1280, 0, false},
      {"window on a screen", 2560, 1440, 700, 20, 1699, 1419, 1280, 0, true},
      {"a little blank round the text", 1400, 1000, 30, 30, 1369, 969, 1280, 0, false},
  };
  for (const Case& c : cases) {
    Plane picture{c.width, c.height,
                  std::vector<std::uint8_t>(std::size_t(c.width) * c.height, 255)};
    for (int y = c.y0; y <= c.y1; ++y) {
      for (int x = c.x0; x <= c.x1; ++x) picture.pixels[std::size_t(y) * c.width + x] = 0;
    }
    const Window w = detection_window(picture, c.side_limit, 2.0f, c.pixel_limit, 16);
    const Window inked = inked_window(picture, 16);
    const Window expected = c.cut ? inked : Window{0, 0, c.width, c.height};
    EXPECT_EQ((std::vector<int>{w.x, w.y, w.width, w.height}),
              (std::vector<int>{expected.x, expected.y, expected.width, expected.height}))
        << c.name;
  }
}

// What the limits would shrink below the least scale is seen in tiles at that scale: each within
// the detector's tile side, inside the window, overlapping its neighbours by at least the overlap,
// together covering the window; what they let be seen large enough stays whole.
TEST(DetectionTiles, CoverWhatWouldBeSeenTooSmall) {
  struct Case {
    const char* name;
    Window window;
    int side_limit;
    long pixel_limit;
    float least_scale;
    int across, down;  // the tiles expected; 1 × 1: the window whole at its own scale
  };
  const Case cases[] = {
      {"crop", {0, 0, 400, 120}, 1280, 0, 0.75f, 1, 1},
      {"window seen at 0.91", {0, 0, 1000, 1400}, 1280, 0, 0.75f, 1, 1},
      {"large screen", {0, 0, 2560, 1440}, 1280, 0, 0.75f, 2, 1},
      {"large screen, pixel budget", {0, 0, 2560, 1440}, 2560, 1'600'000, 1.0f, 3, 2},
      {"long screenshot", {0, 0, 900, 12000}, 1280, 0, 0.75f, 1, 8},
      {"part of a capture", {300, 200, 5000, 3000}, 1280, 0, 0.75f, 4, 2},
  };
  constexpr int kSide = 1280, kOverlap = 96;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Tile> tiles = detection_tiles(c.window, c.side_limit, 2.0f, c.pixel_limit,
                                                    c.least_scale, kSide, kOverlap);
    ASSERT_EQ(tiles.size(), std::size_t(c.across * c.down));
    if (tiles.size() == 1) {
      const Window& w = tiles[0].window;
      EXPECT_EQ((std::vector<int>{w.x, w.y, w.width, w.height}),
                (std::vector<int>{c.window.x, c.window.y, c.window.width, c.window.height}));
      EXPECT_EQ(tiles[0].scale, detection_scale(c.window.width, c.window.height, c.side_limit, 2.0f,
                                                c.pixel_limit));
      continue;
    }
    for (const Tile& t : tiles) {
      EXPECT_EQ(t.scale, c.least_scale);
      EXPECT_LE(t.window.width * t.scale, kSide + 1);
      EXPECT_LE(t.window.height * t.scale, kSide + 1);
    }
    // Row by row, left to right: each axis's spans start at the window, end at its far edge and
    // overlap.
    for (int row = 0; row < c.down; ++row) {
      for (int col = 0; col < c.across; ++col) {
        const Window& w = tiles[row * c.across + col].window;
        if (col == 0) {
          EXPECT_EQ(w.x, c.window.x);
        }
        if (col == c.across - 1) {
          EXPECT_EQ(w.x + w.width, c.window.x + c.window.width);
        }
        if (col > 0) {
          const Window& left = tiles[row * c.across + col - 1].window;
          EXPECT_GE(left.x + left.width - w.x, kOverlap);
        }
        if (row == 0) {
          EXPECT_EQ(w.y, c.window.y);
        }
        if (row == c.down - 1) {
          EXPECT_EQ(w.y + w.height, c.window.y + c.window.height);
        }
        if (row > 0) {
          const Window& above = tiles[(row - 1) * c.across + col].window;
          EXPECT_GE(above.y + above.height - w.y, kOverlap);
        }
      }
    }
  }
}

TEST(LinesOf, RowsTopToBottomBoxesLeftToRight) {
  const std::vector<ReadBox> boxes = {{box(200, 42, 80, 20), "年龄"},
                                      {box(10, 40, 80, 20), "姓名"},
                                      {box(10, 10, 300, 20), "标题"},
                                      {box(200, 72, 80, 20), "30"},
                                      {box(10, 70, 80, 22), "张三"}};
  const std::vector<std::string> expected = {"标题", "姓名 年龄", "张三 30"};
  EXPECT_EQ(lines_of(boxes), expected);
}

// A blank lane down a whole capture parts columns, read one after the other, unless the rows on
// either side line up across it, as a table's, a form's or a menu's do.
TEST(LinesOf, ColumnsOneAfterTheOther) {
  struct Case {
    const char* name;
    std::vector<ReadBox> boxes;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"two windows side by side",
       {{box(10, 10, 200, 16), "a1"},
        {box(10, 36, 200, 16), "a2"},
        {box(10, 62, 200, 16), "a3"},
        {box(400, 20, 200, 16), "b1"},
        {box(400, 52, 200, 16), "b2"}},
       {"a1", "a2", "a3", "b1", "b2"}},
      {"a sidebar beside a page, itself in two columns",
       {{box(10, 10, 60, 16), "nav1"},
        {box(10, 50, 60, 16), "nav2"},
        {box(150, 18, 200, 16), "p1"},
        {box(150, 42, 200, 16), "p2"},
        {box(420, 30, 150, 16), "q1"}},
       {"nav1", "nav2", "p1", "p2", "q1"}},
      {"a menu: labels and shortcuts in rows",
       {{box(10, 10, 80, 16), "Open"},
        {box(300, 11, 50, 14), "Ctrl+O"},
        {box(10, 36, 80, 16), "Save"},
        {box(300, 37, 50, 14), "Ctrl+S"}},
       {"Open Ctrl+O", "Save Ctrl+S"}},
      {"a label beside the first of a paragraph's lines",
       {{box(10, 10, 40, 16), "Note:"},
        {box(100, 10, 300, 16), "first"},
        {box(100, 34, 300, 16), "second"}},
       {"Note: first", "second"}},
      {"a narrow gap is a space, not a lane",
       {{box(10, 10, 100, 16), "left"},
        {box(120, 30, 100, 16), "right"},
        {box(10, 50, 100, 16), "below"}},
       {"left", "right", "below"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lines_of(c.boxes), c.expected) << c.name;
}

// A box goes with the area its centre is in: one reaching into a code from beside it stays.
TEST(Outside, DropsBoxesCentredInAnArea) {
  const std::vector<Area> code = {{0, 0, 100, 100}};
  const std::vector<ReadBox> boxes = {{box(30, 40, 40, 20), "inside"},
                                      {box(80, 40, 60, 20), "reaching in"},
                                      {box(120, 40, 60, 20), "beside"}};
  std::vector<std::string> kept;
  for (const ReadBox& read : outside(boxes, code)) kept.push_back(read.text);
  EXPECT_EQ(kept, (std::vector<std::string>{"reaching in", "beside"}));
  EXPECT_EQ(outside(boxes, {}).size(), boxes.size());
}

}  // namespace
}  // namespace orc::ppocr
