#pragma once

#include <string>
#include <vector>

#include "ppocr/box_geometry.h"
#include "ppocr/onnx_runtime.h"
#include "ppocr/plane.h"

namespace orc::ppocr {

inline constexpr int kRecognitionHeight = 48;
// Narrower lines are padded to this width, as the recogniser was trained.
inline constexpr int kRecognitionMinWidth = 320;

// The part of `picture` under `box`, straightened to a rectangle of the box's own size. A box
// much taller than wide is vertical text, turned to read left to right.
Plane crop_box(const Plane& picture, const Quad& box);
// The recogniser's input (1 × 3 × 48 × w) for one line, and how many of its columns hold it.
Tensor recognition_input(const Plane& line);
// The angle classifier's input (1 × 3 × 48 × 192) for one line.
Tensor orientation_input(const Plane& line);
Plane turned_over(const Plane& line);

// `line` with blank margins of its background on both sides, a quarter of its height wide: a box
// drawn tight round a character or two leaves the recogniser too little of the blank it learnt
// to see around text.
Plane with_margins(const Plane& line);

// One character the recogniser read, at the time step where it first appeared.
struct ReadCharacter {
  std::string text;  // UTF-8; " " for the recogniser's own space class
  int step = 0;
  float probability = 0;
  int last_step = -1;  // the last step of its run; -1: `step` alone
};

// Greedy CTC decoding of `steps` × `classes` probabilities: the likeliest class at each step,
// repeats merged, blanks (class 0) dropped. Class i ≥ 1 is keys[i - 1]; the class after the last
// key is the space.
std::vector<ReadCharacter> decode_ctc(const float* probabilities, int steps, int classes,
                                      const std::vector<std::string>& keys);

// Where the recogniser's time steps fall in the line it was given: the input's width over its
// steps, scaled back to the line's own columns.
float columns_per_step(const Plane& line, int steps);

// How the line's ink is told from its background (the commonest grey), and the rows its text
// fills, leaving out rows with only a trace of ink (a neighbouring line's edge).
struct Ink {
  int background = 0;
  int level = 0;  // a pixel this far or further from the background is ink
  int first_row = 0;
  int last_row = -1;  // below first_row: no ink told from the background
  bool inked(std::uint8_t value) const;
};
Ink ink_of(const Plane& line);

// Which columns of a line hold ink, in any row its text fills, and how tall that ink is: about
// the text's em.
struct InkColumns {
  std::vector<std::uint8_t> inked;
  float height = 0;  // 0: no ink told from the background
};
InkColumns ink_columns(const Plane& line);

// `characters` without a doubtful letter or digit at either end where the line's ink runs into
// the box's edge: a box may take in a sliver of a neighbouring word, cut by its edge. A whole
// character the recogniser doubts (O or o, S or s) keeps a blank between it and the edge.
std::vector<ReadCharacter> without_slivers(std::vector<ReadCharacter> characters,
                                           const InkColumns& ink);

// What the line's pixels show between each two neighbouring characters: the widest run of columns
// without ink between their positions, and the height of the ink, by which a space is judged.
struct LineGaps {
  std::vector<float> blank;  // blank[i]: between characters i and i + 1
  float ink_height = 0;      // 0: no ink told from the background
};
LineGaps line_gaps(const Plane& line, const std::vector<ReadCharacter>& characters,
                   float columns_per_step);

// The line's text with a space wherever the gap between two characters, at least one of them
// Latin (ASCII), is as wide as a space of this text (nearly as wide as the recogniser's own
// spaces in it) and well wider than the line's usual gap between characters; between two Latin
// ones, their positions must also lie further apart than usual. Never between two Chinese
// characters; the recogniser's own spaces stay.
std::string with_spaces(const std::vector<ReadCharacter>& characters, const LineGaps& gaps);

}  // namespace orc::ppocr
