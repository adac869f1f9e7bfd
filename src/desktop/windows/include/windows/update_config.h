#pragma once

#include <array>
#include <functional>

#include <QString>
#include <QWidget>

#include "settings/resource_path.h"
#include "settings/settings_document.h"
#include "windows/display_choices.h"

class QComboBox;
class QGridLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// Where a user signs up for credentials, on the service maker's web site.
inline constexpr char kSignUpUrl[] = "https://cloud.kestocloud.com/product/ocr/general";

// Credentials dialog. Emits `oksignal_update_config` after each successful save.
class UpdateConfig : public QWidget {
  Q_OBJECT
 public:
  // Edits the settings file of `files`.
  UpdateConfig(settings::Location files, std::function<void()> oksignal_update_config);

  void initUI();
  void save_config();
  void update_default_config();

  std::function<void()> oksignal_update_config;
  // The file as the dialog's fields show it: what it read at construction, and what it has
  // written since. A save writes only the keys that differ from it.
  settings::SettingsDocument config;
  QString config_path;
  // The triple as stored in section "kesto" when the dialog was built: what the editors show.
  QString APP_ID;
  QString API_KEY;
  QString SECRET_KEY;

  QLineEdit* app_id_Edit = nullptr;
  QLineEdit* api_key_Edit = nullptr;
  QLineEdit* secret_key_Edit = nullptr;
  QLineEdit* secret_key_Edit2 = nullptr;  // the sign-up address; never read back
  // Which engine recognises, from the key table; saved with the credentials. First in the
  // dialog: the account fields are disabled, and `account_note` says why, for an engine that
  // needs none.
  QComboBox* engine_box = nullptr;
  QLabel* account_note = nullptr;
  QPushButton* btn = nullptr;
  QPushButton* btn2 = nullptr;
  // Section "display": the layout of recognised text and copying on arrival.
  DisplayChoices* display_choices = nullptr;
  // What the dialog found missing or why it refused; the front end shows no message boxes.
  QLabel* status_label = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::array<QLineEdit*, 3> editors() const;
  bool engine_needs_account() const;
  void follow_engine();  // in the order of the keys
  // The engine row of the grid, and what the file's [service] engine says.
  void init_engine_choice(QGridLayout* grid, int row);
  QString engine_note() const;
  // Puts the chosen engine into `next`; a refusal's text, or an empty one.
  QString save_engine_choice(settings::SettingsDocument& next) const;
  void show_status(const QString& text, bool error);
  // Writes the keys `mine` changed from `config` into the file as it is now, so that what
  // another program (kesto-ocr config set) wrote meanwhile stays; then `config` is `mine`. A key
  // that was changed meanwhile is not written over: nothing is written, the status line names
  // it, and `again` (the button of this action) writes this window's value next time. False,
  // with the reason on the status line, when nothing was written.
  bool write_changes(const settings::SettingsDocument& mine, const QPushButton* again);
  // False when the file exists but could not be read or parsed: writing our (empty) document
  // would wipe it.
  bool may_write_ = true;
  QString refusal_;
  const settings::Location files_;
};
