/*
 * Shows the display settings as a group of form fields and carries them between a settings
 * document and the widgets. The layout box keeps the settings text as item data, so load finds an
 * entry by the same text that apply later writes. Both methods return messages for the user
 * instead of failing: notes about values that were ignored, and problems with values that could
 * not be stored.
 */
#include "windows/display_choices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>

#include "settings/display_settings.h"

namespace {

using Layout = settings::DisplaySettings::Layout;

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

DisplayChoices::DisplayChoices(QWidget* parent) : QGroupBox(QStringLiteral("显示"), parent) {
  setObjectName(QStringLiteral("display"));
  layout_Box = new QComboBox;
  layout_Box->setObjectName(QStringLiteral("layout"));
  layout_Box->addItem(QStringLiteral("合并成段落"), settings::layout_text(Layout::kParagraphs));
  layout_Box->addItem(QStringLiteral("保留原有分行"), settings::layout_text(Layout::kLines));
  auto_copy_Box = new QCheckBox(QStringLiteral("识别完成后自动复制到剪贴板"));
  auto_copy_Box->setObjectName(QStringLiteral("auto_copy"));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("文字排列"), layout_Box);
  form->addRow(auto_copy_Box);
  // The fields were made without a parent; setting the layout makes them children of this group
  // box, which then deletes them.
  setLayout(form);
}

QStringList DisplayChoices::load(const settings::SettingsDocument& doc) {
  const settings::DisplaySettings display = settings::read_display_settings(doc);
  layout_Box->setCurrentIndex(layout_Box->findData(settings::layout_text(display.layout)));
  auto_copy_Box->setChecked(display.auto_copy);
  QStringList notes;
  for (const auto& ignored : display.ignored) {
    // Short: the choices beside it already show which values there are.
    notes << QStringLiteral("[display] 中 %1 的值%2，这里显示默认值；保存时写入所选的值。")
                 .arg(q(ignored.key),
                      ignored.value ? QStringLiteral("无法识别") : QStringLiteral("无法读取"));
  }
  return notes;
}

QStringList DisplayChoices::apply(settings::SettingsDocument& doc) const {
  const std::pair<const char*, std::string> choices[] = {
      {settings::kLayoutKey, layout_Box->currentData().toString().toStdString()},
      {settings::kAutoCopyKey, settings::auto_copy_text(auto_copy_Box->isChecked())},
  };
  QStringList problems;
  for (const auto& [key, wanted] : choices) {
    // A key counts as named when it stands in the display section or in DEFAULT.
    const bool named = doc.raw(settings::kDisplaySection, key) || doc.raw("DEFAULT", key);
    const auto now = doc.get(settings::kDisplaySection, key);
    // A named key is left alone if it already has the wanted value; an absent one if the choice
    // equals the default, so saving does not fill the document with defaults. A named but
    // unrecognised value differs from the choice and is replaced, as load's note announces.
    if (named ? now == wanted : wanted == settings::default_text(key)) continue;
    // Checked before the section is added, so a refused value leaves no empty section behind; the
    // other choice is still tried.
    if (const auto refused = settings::refuse_value(settings::kDisplaySection, key, wanted)) {
      problems << QStringLiteral("显示设置无法保存（%1）。").arg(q(*refused));
      continue;
    }
    if (!doc.has_section(settings::kDisplaySection)) doc.add_section(settings::kDisplaySection);
    if (const settings::Status set = doc.set(settings::kDisplaySection, key, wanted); !set) {
      problems << QStringLiteral("%1 无法保存（%2）。").arg(key, q(set.message));
    }
  }
  return problems;
}
