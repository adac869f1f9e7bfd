#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "text_crops.h"

namespace bench {

enum class Kind { kChinese, kEnglish, kMixed, kCode };

struct Crop {
  Kind kind;
  QStringList lines;  // the truth
  text_crops::Style style;
  QString name() const;
};

const char* kind_name(Kind kind);

// Every text in every size 11-16 px, in three fonts and both themes, by a rotation that shows
// every font in both themes and most sizes. No two crops are alike.
std::vector<Crop> corpus();

}  // namespace bench
