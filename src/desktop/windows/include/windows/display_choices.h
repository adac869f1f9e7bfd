#pragma once

#include <QGroupBox>
#include <QStringList>

#include "settings/settings_document.h"

class QCheckBox;
class QComboBox;

// The settings dialog's block for section "display": how recognised lines are laid out, and
// whether delivered text goes to the clipboard at once. It offers only values the program knows.
class DisplayChoices : public QGroupBox {
 public:
  explicit DisplayChoices(QWidget* parent = nullptr);

  // Shows what the document holds; one note for each value that is read as its default.
  QStringList load(const settings::SettingsDocument& doc);
  // Sets the choices into `doc` where they differ from what it yields, making section "display"
  // when needed: a file that never named them is left without them while they are the defaults.
  // Returns why a value was refused; `doc` is then only partly changed.
  QStringList apply(settings::SettingsDocument& doc) const;

  QComboBox* layout_Box = nullptr;  // item data: the value written, "paragraphs" or "lines"
  QCheckBox* auto_copy_Box = nullptr;
};
