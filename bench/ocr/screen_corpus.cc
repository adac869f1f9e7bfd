#include "screen_corpus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace bench {
namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 1400;
// A large screen, for captures of all of it.
constexpr int kScreenWidth = 2560;
constexpr int kScreenHeight = 1440;

// Face stacks a Debian desktop has: Latin text in the first face, Chinese falling back to the
// CJK one, as a browser does.
struct Faces {
  const char* name;
  const char* sans;
  const char* serif;
  const char* mono;
};
const Faces kFaces[] = {
    {"DejaVu + WenQuanYi Micro Hei", R"("DejaVu Sans", "WenQuanYi Micro Hei")",
     R"("DejaVu Serif", "WenQuanYi Micro Hei")",
     R"("DejaVu Sans Mono", "WenQuanYi Micro Hei Mono")"},
    {"Noto CJK", R"("Noto Sans CJK SC")", R"("Noto Serif CJK SC")", R"("Noto Sans Mono CJK SC")"},
    {"Liberation + Noto CJK", R"("Liberation Sans", "Noto Sans CJK SC")",
     R"("Liberation Serif", "Noto Serif CJK SC")", R"("Liberation Mono", "Noto Sans Mono CJK SC")"},
    {"WenQuanYi Zen Hei", R"("WenQuanYi Zen Hei")", R"("WenQuanYi Zen Hei")",
     R"("WenQuanYi Zen Hei Mono")"},
};
// Other faces a Linux desktop ships, none of them in the stacks above, for a check on text in
// faces the engine's rules were not drawn from: GNOME's Cantarell with Android's Chinese
// fallback, Roboto with a Ming face, Open Sans with a Kai face, Noto Sans with Noto CJK.
const Faces kHeldOutFaces[] = {
    {"Cantarell + Droid Sans Fallback", R"("Cantarell", "Droid Sans Fallback")",
     R"("Noto Serif", "AR PL UMing CN")", R"("Hack", "Droid Sans Fallback")"},
    {"Roboto + AR PL UMing", R"("Roboto", "AR PL UMing CN")", R"("Noto Serif", "AR PL UMing CN")",
     R"("JetBrains Mono", "AR PL UMing CN")"},
    {"Open Sans + LXGW WenKai", R"("Open Sans", "LXGW WenKai")", R"("Noto Serif", "LXGW WenKai")",
     R"("LXGW WenKai Mono", "LXGW WenKai")"},
    {"Noto Sans + Noto CJK", R"("Noto Sans", "Noto Sans CJK SC")",
     R"("Noto Serif", "Noto Serif CJK SC")", R"("Hack", "Noto Sans Mono CJK SC")"},
};
constexpr int kFaceCount = sizeof(kFaces) / sizeof(kFaces[0]);
static_assert(sizeof(kHeldOutFaces) / sizeof(kHeldOutFaces[0]) == kFaceCount);
constexpr int kVariants = 3;

struct Variant {
  int size;
  bool dark;
  const Faces* faces;
};

// Three variants a page, shifted from page to page, so that the corpus has every size 11-16 px,
// both themes and every face stack on most pages.
Variant variant(int page, int v, bool held_out_faces) {
  const Faces* faces = held_out_faces ? kHeldOutFaces : kFaces;
  return {11 + (2 * v + page) % 6, (v + page) % 2 == 1, &faces[(v + page) % kFaceCount]};
}

// The page's blocks marked data-crop report their box (the text's, or with data-crop="element"
// the element's own, borders and all) and their text in a comment --dump-dom shows, with all the
// page's text.
const char* const kReportBoxes = R"(<script>
(function () {
  var out = [];
  document.querySelectorAll('[data-crop]').forEach(function (e) {
    var box;
    if (e.dataset.crop === 'element') {
      box = e.getBoundingClientRect();
    } else {
      var range = document.createRange();
      range.selectNodeContents(e);
      box = range.getBoundingClientRect();
    }
    out.push({x: box.left, y: box.top, w: box.width, h: box.height,
              element: e.dataset.crop === 'element', text: e.innerText});
  });
  var json = JSON.stringify({blocks: out, text: document.body.innerText});
  document.body.appendChild(document.createComment(
      'CROPS ' + btoa(unescape(encodeURIComponent(json)))));
})();
</script>)";

QString page_html(const QString& body, const Variant& v) {
  return QStringLiteral(R"(<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><style>
:root { --size: %1px; --sans: %2; --serif: %3; --mono: %4; }
body { margin: 0; padding: 24px; font-family: var(--sans); font-size: var(--size);
       line-height: 1.6; background: var(--bg); color: var(--fg); }
body.light { --bg: #ffffff; --fg: #1f2328; --muted: #656d76; --panel: #f3f4f6; --line: #c9ced6;
             --accent: #0b62c9; }
body.dark { --bg: #1b1d21; --fg: #d8dbe0; --muted: #9aa1ab; --panel: #2a2d33; --line: #4a4f58;
            --accent: #58a6ff; }
</style></head><body class="%5">
%6
%7
</body></html>
)")
      .arg(v.size)
      .arg(QString::fromLatin1(v.faces->sans), QString::fromLatin1(v.faces->serif),
           QString::fromLatin1(v.faces->mono), v.dark ? "dark" : "light", body,
           QString::fromLatin1(kReportBoxes));
}

QStringList chromium_arguments(const QString& profile) {
  return {"--headless",
          "--no-sandbox",
          "--disable-gpu",
          "--hide-scrollbars",
          "--force-device-scale-factor=1",
          "--user-data-dir=" + profile,
          QStringLiteral("--window-size=%1,%2").arg(kWidth).arg(kHeight)};
}

QString script_of(const QString& page, const QString& truth) {
  if (page == "editor" || page == "terminal") return "code";
  bool han = false, latin = false;
  for (uint c : truth.toUcs4()) {
    han = han || (c >= 0x4E00 && c <= 0x9FFF);
    latin = latin || (c < 128 && QChar::isLetter(c));
  }
  return han && latin ? "mixed" : han ? "Chinese" : "English";
}

// Screenshot and layout of one page, both from Chromium, side by side.
bool render_page(const QString& chromium, const QString& html_file, const QString& png_file,
                 const QString& profiles, QJsonArray* boxes, QString* text, QString* problem) {
  const QString url = QUrl::fromLocalFile(html_file).toString();
  QProcess shot, dom;
  shot.setProcessChannelMode(QProcess::MergedChannels);
  shot.start(chromium, chromium_arguments(profiles + "/shot") << "--screenshot=" + png_file << url);
  dom.setReadChannel(QProcess::StandardOutput);
  dom.start(chromium, chromium_arguments(profiles + "/dom") << "--dump-dom" << url);
  shot.waitForFinished(120000);
  dom.waitForFinished(120000);
  const QString dumped = QString::fromUtf8(dom.readAllStandardOutput());
  const QRegularExpressionMatch m =
      QRegularExpression("<!--CROPS ([A-Za-z0-9+/=]+)-->").match(dumped);
  if (!m.hasMatch() || !QFile::exists(png_file)) {
    *problem = "chromium drew no page or no layout for " + html_file;
    return false;
  }
  const QJsonObject layout =
      QJsonDocument::fromJson(QByteArray::fromBase64(m.captured(1).toLatin1())).object();
  *boxes = layout["blocks"].toArray();
  *text = layout["text"].toString();
  return true;
}

// Runs of blocks in page order, each wholly below the one before, whose common box (with `pad`
// around it) meets no other block: a capture of such a run reads top to bottom with no doubt
// about the order, and holds no text its truth lacks. Runs of one block are left out.
std::vector<std::vector<int>> stacked_runs(const std::vector<QRect>& blocks, int pad) {
  std::vector<std::vector<int>> runs;
  const auto clear = [&](const std::vector<int>& run, const QRect& box) {
    for (int k = 0; k < int(blocks.size()); ++k) {
      if (std::find(run.begin(), run.end(), k) == run.end() && box.intersects(blocks[k])) {
        return false;
      }
    }
    return true;
  };
  std::vector<int> run;
  QRect box;
  const auto close = [&] {
    if (run.size() > 1) runs.push_back(run);
    run.clear();
  };
  for (int k = 0; k < int(blocks.size()); ++k) {
    if (!run.empty()) {
      std::vector<int> longer = run;
      longer.push_back(k);
      const QRect grown = box.united(blocks[k]);
      if (blocks[k].top() > box.bottom() && clear(longer, grown.adjusted(-pad, -pad, pad, pad))) {
        run = longer;
        box = grown;
        continue;
      }
      close();
    }
    run = {k};
    box = blocks[k];
  }
  close();
  return runs;
}

// Whether a capture of all the blocks at once reads in page order: any two blocks side by side
// are one line each, the earlier on the left, so that a reader's lines, top to bottom and left
// to right, follow the page.
bool in_page_order(const std::vector<QRect>& blocks, int line_height) {
  for (std::size_t a = 0; a < blocks.size(); ++a) {
    for (std::size_t b = a + 1; b < blocks.size(); ++b) {
      const QRect &first = blocks[a], &second = blocks[b];
      if (first.top() > second.bottom() || second.top() > first.bottom()) continue;
      if (first.height() >= 2 * line_height || second.height() >= 2 * line_height ||
          first.left() >= second.left()) {
        return false;
      }
    }
  }
  return true;
}

// Two windows side by side on a large screen, composed from the whole-window captures of each
// variant two pages at a time: text across the screen's width, which a detector limited to
// 1280 px sees at half its size. The lines of the two windows meet in rows across both, so this
// kind's truth (both windows' texts) is scored without order. Made again from the listing's
// windows after every render.
void add_side_by_side(const QString& folder, QJsonArray* listing) {
  QJsonArray kept;
  std::map<QString, std::vector<QJsonObject>> windows;  // by variant
  for (const QJsonValue& v : *listing) {
    const QJsonObject o = v.toObject();
    if (o["kind"].toString() == "side") continue;
    kept.append(o);
    if (o["kind"].toString() == "screen") {
      windows[o["file"].toString().section('-', 1, 1)].push_back(o);
    }
  }
  *listing = kept;
  for (auto& [variant, list] : windows) {
    // In page order, whichever pages this render drew.
    std::sort(list.begin(), list.end(), [](const QJsonObject& a, const QJsonObject& b) {
      return a["file"].toString() < b["file"].toString();
    });
    for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
      const QJsonObject &left = list[i], &right = list[i + 1];
      const QImage a(folder + "/" + left["file"].toString());
      const QImage b(folder + "/" + right["file"].toString());
      QImage large(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
      large.fill(a.pixel(0, 0));
      QPainter painter(&large);
      painter.drawImage(0, 0, a);
      painter.drawImage(kScreenWidth - b.width(), 0, b);
      painter.end();
      const QString pair = left["page"].toString() + "+" + right["page"].toString();
      const QString file = QStringLiteral("side-%1-%2.png").arg(pair, variant);
      large.save(folder + "/" + file);
      listing->append(
          QJsonObject{{"file", file},
                      {"page", pair},
                      {"kind", "side"},
                      {"script", "mixed"},
                      {"style", left["style"].toString() + " | " + right["style"].toString()},
                      {"truth", left["truth"].toString() + "\n" + right["truth"].toString()}});
    }
  }
}

}  // namespace

bool render_screens(const QString& pages_folder, const QString& folder, QString* problem,
                    const QString& only, bool held_out_faces) {
  const QString chromium = QStandardPaths::findExecutable("chromium");
  if (chromium.isEmpty()) {
    *problem = "no chromium on the PATH (bench/ocr/setup.sh installs it)";
    return false;
  }
  const QStringList pages = QDir(pages_folder).entryList({"*.html"}, QDir::Files, QDir::Name);
  if (pages.isEmpty()) {
    *problem = "no pages in " + pages_folder;
    return false;
  }
  if (!only.isEmpty() && !pages.contains(only + ".html")) {
    *problem = "no page " + only + ".html in " + pages_folder;
    return false;
  }
  QDir().mkpath(folder + "/html");
  QTemporaryDir profiles;
  QJsonArray listing;
  if (!only.isEmpty()) {
    // The other pages' crops as they were.
    QFile earlier(folder + "/crops.json");
    if (earlier.open(QIODevice::ReadOnly)) {
      for (const QJsonValue& v : QJsonDocument::fromJson(earlier.readAll()).array()) {
        if (v.toObject()["page"].toString() != only) listing.append(v);
      }
    }
  }
  for (int p = 0; p < pages.size(); ++p) {
    const QString page = QFileInfo(pages[p]).completeBaseName();
    // The page keeps its place in the listing: its variants are those of a full render.
    if (!only.isEmpty() && page != only) continue;
    QFile source(pages_folder + "/" + pages[p]);
    source.open(QIODevice::ReadOnly);
    const QString body = QString::fromUtf8(source.readAll());
    for (int v = 0; v < kVariants; ++v) {
      const Variant var = variant(p, v, held_out_faces);
      const QString stem = QStringLiteral("%1-%2").arg(page).arg(v);
      const QString html_file = folder + "/html/" + stem + ".html";
      QFile html(html_file);
      html.open(QIODevice::WriteOnly | QIODevice::Truncate);
      html.write(page_html(body, var).toUtf8());
      html.close();
      const QString shot = folder + "/html/" + stem + ".png";
      QFile::remove(shot);
      QJsonArray boxes;
      QString page_text;
      if (!render_page(chromium, html_file, shot, profiles.path(), &boxes, &page_text, problem)) {
        return false;
      }
      const QImage screen(shot);
      const QString style =
          QStringLiteral("%1px %2 %3")
              .arg(var.size)
              .arg(var.dark ? "dark" : "light", QString::fromLatin1(var.faces->name));
      std::vector<QRect> blocks;
      QStringList truths;
      for (int k = 0; k < boxes.size(); ++k) {
        const QJsonObject b = boxes[k].toObject();
        // A little of the surroundings, as a drag around the text takes; a block drawn with its
        // own border or colour is taken with a thin margin around it.
        const int pad = b["element"].toBool() ? 3 : 6;
        const double x = b["x"].toDouble(), y = b["y"].toDouble();
        const QRect tight = QRect(
            QPoint(std::floor(x), std::floor(y)),
            QPoint(std::ceil(x + b["w"].toDouble()) - 1, std::ceil(y + b["h"].toDouble()) - 1));
        blocks.push_back(tight);
        const QRect box = tight.adjusted(-pad, -pad, pad, pad);
        if (!screen.rect().contains(box)) {
          *problem = QStringLiteral("block %1 of %2 lies outside the %3x%4 window")
                         .arg(k)
                         .arg(html_file)
                         .arg(kWidth)
                         .arg(kHeight);
          return false;
        }
        const QString file = QStringLiteral("%1-%2.png").arg(stem).arg(k, 2, 10, QChar('0'));
        screen.copy(box).save(folder + "/" + file);
        const QString truth = b["text"].toString().trimmed();
        truths.push_back(truth);
        listing.append(QJsonObject{{"file", file},
                                   {"page", page},
                                   {"kind", "block"},
                                   {"script", script_of(page, truth)},
                                   {"style", style},
                                   {"truth", truth}});
      }
      // A region is taken with more of its surroundings than a block, as a drag over a large
      // part of a screen takes it; never past the window.
      constexpr int kRegionPad = 10;
      // `whole`: the whole window, blank parts and all, as a capture of a window takes it.
      const auto save_region = [&](const std::vector<int>& run, const QString& kind,
                                   const QString& file, bool whole) {
        QRect box;
        QStringList texts;
        for (int k : run) {
          box = box.united(blocks[k]);
          texts.push_back(truths[k]);
        }
        box = whole
                  ? screen.rect()
                  : box.adjusted(-kRegionPad, -kRegionPad, kRegionPad, kRegionPad) & screen.rect();
        screen.copy(box).save(folder + "/" + file);
        const QString truth = texts.join('\n');
        listing.append(QJsonObject{{"file", file},
                                   {"page", page},
                                   {"kind", kind},
                                   {"script", script_of(page, truth)},
                                   {"style", style},
                                   {"truth", truth}});
      };
      // The whole window as one capture, when its order is plain and the blocks hold all its
      // text (an editor's line numbers are in no block).
      const auto letters = [](QString text) { return text.remove(QRegularExpression("\\s")); };
      if (in_page_order(blocks, int(std::ceil(var.size * 1.6))) &&
          letters(page_text) == letters(truths.join(""))) {
        std::vector<int> all(blocks.size());
        for (std::size_t k = 0; k < all.size(); ++k) all[k] = int(k);
        save_region(all, "screen", stem + "-screen.png", true);
        // The same window's content on a large screen, its blank part grown to the screen's size
        // in the page's own background: what a capture of a whole screen with one maximised
        // window holds.
        QImage large(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
        large.fill(screen.pixel(0, 0));
        QPainter painter(&large);
        painter.drawImage(0, 0, screen);
        painter.end();
        const QString file = stem + "-fullscreen.png";
        large.save(folder + "/" + file);
        QJsonObject entry = listing.last().toObject();
        entry["file"] = file;
        entry["kind"] = "fullscreen";
        listing.append(entry);
      }
      const auto runs = stacked_runs(blocks, kRegionPad);
      for (std::size_t r = 0; r < runs.size(); ++r) {
        save_region(runs[r], "region", QStringLiteral("%1-r%2.png").arg(stem).arg(r), false);
      }
    }
  }
  add_side_by_side(folder, &listing);
  if (!only.isEmpty()) {
    // In the order of a full render: by page, variant and block, as the file names go.
    std::vector<QJsonValue> sorted(listing.begin(), listing.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const QJsonValue& a, const QJsonValue& b) {
      return a.toObject()["file"].toString() < b.toObject()["file"].toString();
    });
    listing = QJsonArray();
    for (const QJsonValue& v : sorted) listing.append(v);
  }
  QFile out(folder + "/crops.json");
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(QJsonDocument(listing).toJson()) < 0) {
    *problem = "cannot write " + out.fileName();
    return false;
  }
  return true;
}

std::vector<ScreenCrop> load_screens(const QString& folder) {
  QFile in(folder + "/crops.json");
  if (!in.open(QIODevice::ReadOnly)) return {};
  std::vector<ScreenCrop> crops;
  for (const QJsonValue& v : QJsonDocument::fromJson(in.readAll()).array()) {
    const QJsonObject o = v.toObject();
    crops.push_back({folder + "/" + o["file"].toString(), o["page"].toString(),
                     o["kind"].toString("block"), o["script"].toString(), o["style"].toString(),
                     o["truth"].toString()});
  }
  return crops;
}

}  // namespace bench
