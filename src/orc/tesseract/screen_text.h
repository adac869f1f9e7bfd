#pragma once

#include <string>

// Leptonica's image; its header stays out of the users of this one.
struct Pix;

namespace orc {

// How a screen capture is turned into the kind of page the recogniser reads best.
struct ScreenTextPreparation {
  float scale = 3.0f;  // UI text is 11-16 px high; the recogniser wants print-size lines
  int border = 12;     // background added around, in scaled pixels: text touching the edge is lost
};

// A grey copy of `pix`, dark text on a light background (light-on-dark captures are inverted),
// scaled and framed as `how` says; the frame has the grey of the background. nullptr when `pix`
// cannot be converted. The caller owns the result (pixDestroy).
Pix* prepare_screen_text(Pix* pix, const ScreenTextPreparation& how);

// Whether most of the grey image `grey` (8 bpp) is darker than mid-grey: light text on a dark
// theme.
bool dark_background(Pix* grey);

// One recognised line made fit for display: line breaks and surrounding blanks removed, the
// blanks the recogniser puts between Chinese characters taken out (they are not in the text),
// and punctuation in the form its neighbours write it: full width in Chinese text, ASCII between
// Latin words. Valid UTF-8 whatever `line` holds: each invalid part becomes one U+FFFD
// (common/utf8.h), which is no blank, no mark and no Chinese.
std::string tidy_line(const std::string& line);

// Whether `text` (UTF-8) holds a Chinese character (a CJK ideograph; marks do not count).
bool has_chinese_character(const std::string& text);

}  // namespace orc
