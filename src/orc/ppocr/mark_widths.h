#pragma once

#include <vector>

#include "ppocr/text_recognition.h"

namespace orc::ppocr {

// The recogniser often gives a full-width mark where the screen shows an ASCII one ("文件（F)"
// for "文件(F)", "23：59", "¥" as "￥"): it learnt mostly from Chinese print. The form is judged
// from the room the mark takes in the line:
// - a box without a Chinese character has ASCII marks: full-width ones belong to Chinese text;
// - a full-width mark fills an em of its own, so one whose neighbours' ink lies clearly closer
//   than that is ASCII; one with much more room between two Latin characters has spaces beside
//   it, which Chinese punctuation never has, and is ASCII too;
// - beside another Chinese mark the room says nothing: browsers and typesetters set one of
//   "），" half wide;
// - a pair of brackets is of one kind: too little room for either proves both ASCII, and one the
//   room cannot tell (at a box's end) takes its partner's form;
// - a full-width yen sign keeps a fifth of an em blank on either side, an ASCII one next to none:
//   one whose digit follows closer than that is "¥";
// - full-width straight quotes ("＇", "＂") are all but unknown on screens, where the recogniser
//   gives them for ASCII ones beside Chinese text ("分支 'origin/main' 一致"): they are ASCII.
// Marks the room cannot tell stay as read.
std::vector<ReadCharacter> with_mark_widths(std::vector<ReadCharacter> characters,
                                            const InkColumns& ink, float columns_per_step);

// Chinese writes its ellipsis "…" ("……" in prose), which the recogniser reads as three full
// stops, or two where a Latin face sets the dots close: two or three of them right after a
// Chinese character are one ellipsis, six are two. After Latin text they stay full stops.
std::vector<ReadCharacter> with_ellipses(std::vector<ReadCharacter> characters);

}  // namespace orc::ppocr
