#pragma once

#include <QString>
#include <vector>

// Crops of screens a browser draws: the benchmark's own HTML pages (news, notices, docs, desktop
// and shop UI, tables, a code editor, a terminal, coloured backgrounds) rendered by headless
// Chromium in several sizes, faces and themes, each marked block cut out as a crop with the text
// the page holds as its truth. Beside the blocks, large captures as a drag over half a page or a
// window takes them: runs of blocks one below the other, the whole window, that window on a large
// screen, and two windows side by side on it.
namespace bench {

struct ScreenCrop {
  QString file;  // the PNG
  QString page;  // the page it was cut from: news, docs, table, ...
  // "block" (one marked block), "region" (several stacked blocks, their texts top to bottom),
  // "screen" (the whole window in one capture, where the order of its text is plain),
  // "fullscreen" (that window alone on a 2560x1440 screen) or "side" (two windows side by side
  // on such a screen, scored without order)
  QString kind;
  QString script;  // Chinese, English, mixed or code
  QString style;   // size, theme and faces, for the misread listing
  QString truth;
};

// Renders every page of pages_folder in its variants into folder: one PNG per marked block and a
// crops.json listing them. With `only` (a page's name without .html), that page alone is drawn,
// in the variants a full render gives it, and its crops take the place of its earlier ones in
// crops.json; the other pages' crops stay. With `held_out_faces`, the pages are drawn in other
// faces than the corpus's (bench/ocr/setup.sh --held-out installs them). On failure, returns
// false with the reason in *problem.
bool render_screens(const QString& pages_folder, const QString& folder, QString* problem,
                    const QString& only = QString(), bool held_out_faces = false);

// The crops a previous render_screens left in folder; empty if there are none.
std::vector<ScreenCrop> load_screens(const QString& folder);

}  // namespace bench
