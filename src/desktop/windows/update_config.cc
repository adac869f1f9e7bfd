/*
 * Shows the settings dialog and writes the user's choices back to the settings file. The
 * constructor loads the file into `config`, decides through may_write_ whether writing is allowed,
 * then builds the widgets from what it loaded. Save and restore each edit a copy of `config` and
 * hand it to write_changes, which merges that copy with the file's content at that moment.
 * `config` is the base of the merge, so it must hold what this window last took from the file. A
 * successful save notifies the owner and closes the window; a restore does neither.
 */
#include "windows/update_config.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "settings/credentials.h"
#include "settings/engine_settings.h"
#include "settings/resource_path.h"
#include "settings/settings_keys.h"
#include "settings/settings_merge.h"
#include "settings/settings_update.h"

namespace {

using settings::CredentialStatus;
using settings::kCredentialKeys;

constexpr char kServiceSection[] = "service";

QString q(const std::string& text) { return QString::fromStdString(text); }

// Why a typed value was not stored, for the user.
QString refusal(const char* key, const settings::CredentialField& field) {
  // An empty result means the value was accepted, and save_config relies on that. There is no
  // default case, so a compiler can point out a status added later.
  switch (field.status) {
    case CredentialStatus::kOk:
    case CredentialStatus::kMissing:
      break;
    case CredentialStatus::kControlCharacter:
      return QStringLiteral("%1 含有控制字符（如换行符），配置文件无法原样保存。").arg(key);
    case CredentialStatus::kStrayPercent:
      return QStringLiteral("%1 含有单独的 \"%\"；百分号本身请写作 \"%%\"。").arg(key);
    case CredentialStatus::kUnreadable:
      return QStringLiteral("%1 的值无法读取（%2）。").arg(key, q(field.why));
    case CredentialStatus::kRefused:
      return QStringLiteral("%1 无法保存（%2）。").arg(key, q(field.why));
  }
  return {};
}

// A key as the dialog names it: the triple by its labels, anything else with its section.
QString key_name(const settings::SettingKey& key) {
  // For example, api_key in the credentials section becomes "API_KEY", while engine in the service
  // section becomes "[service] engine".
  if (key.section == settings::kCredentialsSection && settings::is_credential_key(key.key)) {
    return q(key.key).toUpper();
  }
  return QStringLiteral("[%1] %2").arg(q(key.section), q(key.key));
}

// The property is the state that the textEdited handler reads back; the style sheet is only its
// look, and an empty one restores the normal border.
void mark_invalid(QLineEdit* edit, bool invalid) {
  edit->setProperty("invalid", invalid);
  edit->setStyleSheet(invalid ? "QLineEdit { border: 1px solid #d00000; }" : "");
}

}  // namespace

// In the initialiser and the body alike, the callback's name means the parameter, which is moved
// from here. Later code that needs the callback must use the member; the same goes for `files` and
// files_.
UpdateConfig::UpdateConfig(settings::Location files, std::function<void()> oksignal_update_config)
    : QWidget(nullptr),
      oksignal_update_config(std::move(oksignal_update_config)),
      files_(std::move(files)) {
  setWindowFlags(Qt::WindowStaysOnTopHint);

  config_path = q(settings::settings_file_path(files_));
  // An unusable location is not read at all. kMissing then only fills the variable: the chain
  // below tests `usable` first, so it is not taken for an absent file.
  const settings::Status usable = settings::check_location(files_);
  std::string why;
  const auto loaded = usable ? config.load(config_path.toStdString(), &why)
                             : settings::SettingsDocument::LoadResult::kMissing;
  // Collected here and shown at the end, because the status label does not exist until initUI has
  // run.
  QStringList notes;
  if (!usable) {
    may_write_ = false;
    refusal_ = QStringLiteral(
                   "配置文件所在的文件夹属于其他用户（%1），为免改动他人的文件，未读取"
                   "配置，保存和恢复默认已停用。")
                   .arg(q(usable.message));
  } else if (loaded == settings::SettingsDocument::LoadResult::kParseError) {
    may_write_ = false;
    refusal_ = QStringLiteral("配置文件 %1 无法解析（%2），为免覆盖其内容，保存和恢复默认已停用。")
                   .arg(config_path, q(why));
  } else if (loaded == settings::SettingsDocument::LoadResult::kMissing) {
    // kMissing covers a file that is absent and one that could not be read. Only the absent one
    // may be created by a save; writing over the other would lose its content.
    if (QFileInfo::exists(config_path)) {
      may_write_ = false;
      refusal_ = QStringLiteral("无法读取配置文件（%1），为免覆盖其内容，保存和恢复默认已停用。")
                     .arg(q(why));
    } else {
      notes << QStringLiteral("未找到配置文件 %1，保存时将新建。").arg(config_path);
    }
  } else if (!config.has_section(settings::kCredentialsSection)) {
    notes << QStringLiteral("配置文件中没有 [kesto] 节，保存时将新建。");
  } else {
    // In the order of kCredentialKeys, so one index picks the key, the field and the member. The
    // members take the stored text, not its meaning: "my%%secret" stays doubled and is written
    // back as it was.
    QString* members[] = {&APP_ID, &API_KEY, &SECRET_KEY};
    QStringList missing;
    const settings::CredentialFields fields = settings::stored_credentials(config);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // The member stays empty and the remaining keys are still read.
      if (fields[i].status == CredentialStatus::kMissing) {
        missing << kCredentialKeys[i];
        continue;
      }
      *members[i] = q(fields[i].stored);
      if (fields[i].status == CredentialStatus::kUnreadable) {
        notes << QStringLiteral("%1 的值无法读取（%2），主窗口得不到它；输入框中是文件里的原文。")
                     .arg(kCredentialKeys[i], q(fields[i].why));
      }
    }
    if (!missing.isEmpty()) {
      notes.prepend(QStringLiteral("[kesto] 节缺少 %1，对应输入框为空。").arg(missing.join("、")));
    }
  }

  setWindowIcon(QIcon(q(settings::resource_path(files_, "image/logo.ico"))));
  // Must come after the loading above, since the widgets take their first values from the members
  // and from `config`, and before display_choices is used, since initUI creates it.
  initUI();
  const QStringList display_notes = display_choices->load(config);
  if (may_write_) notes << display_notes;

  if (may_write_) notes << engine_note();
  // engine_note returns an empty string when it has nothing to say, which would otherwise add a
  // blank line to the joined text.
  notes.removeAll(QString());
  if (!may_write_) {
    // Disabled buttons do not stop the Enter key, which calls save_config directly; save and
    // restore therefore check may_write_ themselves too.
    btn->setEnabled(false);
    btn2->setEnabled(false);
    show_status(refusal_, true);
  } else {
    show_status(notes.join("\n"), false);
  }
}

void UpdateConfig::initUI() {
  auto* app_id_label = new QLabel("APP_ID");
  auto* api_key_label = new QLabel("API_KEY");
  auto* secret_key_label = new QLabel("SECRET_KEY");
  auto* sign_up_label = new QLabel(QStringLiteral("注册网址"));

  app_id_Edit = new QLineEdit(APP_ID);
  api_key_Edit = new QLineEdit(API_KEY);
  secret_key_Edit = new QLineEdit(SECRET_KEY);
  secret_key_Edit->setEchoMode(QLineEdit::Password);
  // Only for reading and copying: it is not among editors(), so text typed here is not saved.
  secret_key_Edit2 = new QLineEdit(kSignUpUrl);
  secret_key_Edit2->setCursorPosition(0);  // the host is the part worth seeing

  // The engine first: whether the account below is needed at all depends on it.
  auto* grid = new QGridLayout;
  grid->setSpacing(10);
  init_engine_choice(grid, 0);
  account_note = new QLabel(QStringLiteral("所选引擎在本机识别，不需要账号：下面的账号不会用到。"));
  account_note->setObjectName("accountNote");
  account_note->setWordWrap(true);
  grid->addWidget(account_note, 1, 0, 1, 2);
  grid->addWidget(app_id_label, 2, 0);
  grid->addWidget(app_id_Edit, 2, 1);
  grid->addWidget(api_key_label, 3, 0);
  grid->addWidget(api_key_Edit, 3, 1);
  grid->addWidget(secret_key_label, 4, 0);
  grid->addWidget(secret_key_Edit, 4, 1);
  grid->addWidget(sign_up_label, 5, 0);
  grid->addWidget(secret_key_Edit2, 5, 1);
  // The whole sign-up address shows: it is there to be read and copied.
  secret_key_Edit2->setMinimumWidth(
      secret_key_Edit2->fontMetrics().horizontalAdvance(QString(kSignUpUrl)) + 16);

  btn = new QPushButton(QStringLiteral("保存"), this);
  btn2 = new QPushButton(QStringLiteral("恢复默认"), this);
  btn->setToolTip(QStringLiteral("写入配置文件并关闭（Enter）；Esc 关闭而不保存"));
  btn2->setToolTip(
      QStringLiteral("把 APP_ID、API_KEY、SECRET_KEY 恢复为配置文件 [default] "
                     "节中的出厂值并立即写入文件；识别引擎和显示设置不变"));
  connect(btn, &QPushButton::clicked, this, [this] { save_config(); });
  connect(btn2, &QPushButton::clicked, this, [this] { update_default_config(); });
  for (QLineEdit* edit : editors()) {
    // textEdited fires for the user's typing but not for setText, so code that fills a field must
    // clear its mark itself.
    connect(edit, &QLineEdit::textEdited, this, [edit] {
      if (edit->property("invalid").toBool()) mark_invalid(edit, false);
    });
  }

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btn);
  buttons->addWidget(btn2);
  buttons->addStretch(1);

  status_label = new QLabel;
  status_label->setObjectName("status");
  status_label->setWordWrap(true);
  status_label->setTextInteractionFlags(Qt::TextSelectableByMouse);

  display_choices = new DisplayChoices(this);

  auto* layout = new QVBoxLayout;
  layout->addLayout(grid);
  layout->addWidget(display_choices);
  layout->addLayout(buttons);
  layout->addWidget(status_label);
  // The labels, fields and nested layouts were made without a parent; this hands them to the
  // window, which then deletes them.
  setLayout(layout);

  // As wide as what it holds needs, at any scale: the fonts' own measures decide.
  move(300, 300);
  // 350 by 300 is the least; larger fonts or longer texts raise it through the size hint.
  resize(sizeHint().expandedTo(QSize(350, 300)));
  setWindowTitle(QStringLiteral("修改Kestoapi配置"));

  // Keyboard users start at the engine and reach the buttons last, in reading order.
  const QList<QWidget*> chain = {engine_box,
                                 app_id_Edit,
                                 api_key_Edit,
                                 secret_key_Edit,
                                 secret_key_Edit2,
                                 display_choices->layout_Box,
                                 display_choices->auto_copy_Box,
                                 display_choices->codes_Box,
                                 btn,
                                 btn2};
  // Each call links one neighbour to the next, so the list order is the Tab order. The widgets
  // must already share a window, which setLayout saw to.
  for (int i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
  engine_box->setFocus();
  // The engine was selected before its signal was connected and before account_note existed, so
  // the first state has to be applied here.
  follow_engine();
}

void UpdateConfig::init_engine_choice(QGridLayout* grid, int row) {
  engine_box = new QComboBox;
  engine_box->setObjectName("engine");
  engine_box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // The key table's engines, each with what it means for the user.
  const settings::KeyInfo& engine_key = *settings::find_key(kServiceSection, "engine");
  // The label is for the reader; the item data carries the table's name for the engine, and that
  // is what gets parsed and saved. Items keep the table's order, so an index into the table is
  // also an index into the box.
  for (const char* name : engine_key.values) {
    const bool service = settings::parse_engine(name) == settings::EngineKind::kKesto;
    const QString label = service ? QStringLiteral("Kesto 云识别（需要账号，截图发送到云服务）")
                          : QString(name) == QLatin1String("tesseract")
                              ? QStringLiteral("Tesseract 本地识别（离线，旧版引擎）")
                              : QStringLiteral("本地识别（离线，不需要账号）");
    engine_box->addItem(label, QString(name));
  }
  // The value the file names, as written; none means the service.
  const std::string named =
      config.get(kServiceSection, "engine").value_or(engine_key.default_value);
  // Negative when the table does not know the name: with "engine = cloud" the box shows the
  // default, and engine_note tells the user why.
  const int chosen = settings::choice_index(engine_key, named);
  engine_box->setCurrentIndex(
      chosen >= 0 ? chosen : settings::choice_index(engine_key, engine_key.default_value));
  auto* label = new QLabel(QStringLiteral("识别引擎"));
  label->setBuddy(engine_box);
  grid->addWidget(label, row, 0);
  grid->addWidget(engine_box, row, 1);
  connect(engine_box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          [this] { follow_engine(); });
}

bool UpdateConfig::engine_needs_account() const {
  return settings::parse_engine(engine_box->currentData().toString().toStdString()) ==
         settings::EngineKind::kKesto;
}

// Disabled fields keep their text and save_config still reads them, so choosing a local engine
// does not erase the stored account.
void UpdateConfig::follow_engine() {
  const bool needed = engine_needs_account();
  for (QLineEdit* edit : editors()) edit->setEnabled(needed);
  secret_key_Edit2->setEnabled(needed);
  account_note->setVisible(!needed);
}

// Reached when the focused child leaves a key unhandled, as a line edit does with Esc and Enter.
void UpdateConfig::keyPressEvent(QKeyEvent* event) {
  // A window of its own, not a QDialog: Esc and Enter do here what they do in dialogs.
  switch (event->key()) {
    case Qt::Key_Escape:
      close();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      save_config();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

QString UpdateConfig::engine_note() const {
  // Asks the loaded document, not the box, because the box already shows the default in place of
  // an unknown name.
  const std::string problem = settings::read_engine_settings(config).problem;
  if (problem.empty()) return {};
  return QStringLiteral(
             "配置文件中的识别引擎无法识别（%1），目前使用 Kesto 云识别；保存时写入所选引擎。")
      .arg(q(problem));
}

// Changes only `next` and returns an empty string on success, otherwise the text for the user.
QString UpdateConfig::save_engine_choice(settings::SettingsDocument& next) const {
  const std::string chosen = engine_box->currentData().toString().toStdString();
  // A file without the key already means the service: saving it unchanged adds nothing.
  const bool has_key = next.raw(kServiceSection, "engine").has_value();
  // With no key in the file, choosing the service writes nothing, while choosing "local" goes on
  // to add the section if needed and sets "engine = local".
  if (!has_key && chosen == settings::engine_name(settings::EngineKind::kKesto) &&
      settings::read_engine_settings(next).engine == settings::EngineKind::kKesto) {
    return {};
  }
  if (!next.has_section(kServiceSection)) next.add_section(kServiceSection);
  if (settings::Status set = next.set(kServiceSection, "engine", chosen); !set) {
    return QStringLiteral("识别引擎无法保存（%1）。").arg(q(set.message));
  }
  return {};
}

// The order must match kCredentialKeys: save_config and update_default_config pair editors and
// fields by index.
std::array<QLineEdit*, 3> UpdateConfig::editors() const {
  return {app_id_Edit, api_key_Edit, secret_key_Edit};
}

void UpdateConfig::show_status(const QString& text, bool error) {
  status_label->setText(text);
  status_label->setProperty("error", error);
  status_label->setStyleSheet(error ? "QLabel { color: #b00020; }" : "");
}

// Merges three documents: `config` as the base, `mine` as this window wants it and `now` as the
// file stands. If the base and `mine` both say "my-key" and the file says "their-key", theirs
// stays; a key changed only here takes this window's value. Returns true once the file is written;
// otherwise it has already put the reason in the status line. `again` is the button whose text the
// conflict message names.
bool UpdateConfig::write_changes(const settings::SettingsDocument& mine, const QPushButton* again) {
  std::vector<settings::SettingKey> conflicts;
  const settings::UpdateStatus written = settings::update_settings_file(
      config_path.toStdString(), settings::MissingFile::kCreate,
      [&](settings::SettingsDocument& now) {
        settings::Merge merge = settings::merge_changes(config, mine, now);
        // Moved out of the callback, since the message naming the keys is put together after the
        // update has returned.
        conflicts = std::move(merge.conflicts);
        // Say the base holds "my-key", the file "theirs" and this window "my-new-key". The first
        // attempt stops here and the base becomes "theirs". On the next one the base equals the
        // file, so only this window's change is left and it is written.
        if (!conflicts.empty()) {
          // Told once: the same action again writes this window's values over theirs.
          for (const settings::SettingKey& key : conflicts) config.adopt(now, key.section, key.key);
          return settings::Status::failure("changed meanwhile");
        }
        now = std::move(merge.merged);
        return settings::Status::success();
      });
  switch (written.result) {
    case settings::UpdateStatus::Result::kWritten:
      // The next write from this window is compared with what it has just saved.
      config = mine;
      return true;
    case settings::UpdateStatus::Result::kDeclined: {
      QStringList names;
      for (const settings::SettingKey& key : conflicts) names << key_name(key);
      show_status(QStringLiteral("此窗口打开后，其他程序修改了配置文件中的 %1；为免覆盖那次修改，"
                                 "未保存，文件未改动。再次点击“%2”将以此窗口中的值覆盖它。")
                      .arg(names.join(QStringLiteral("、")), again->text()),
                  true);
      return false;
    }
    case settings::UpdateStatus::Result::kUnreadable:
      show_status(QStringLiteral("无法读取配置文件的当前内容（%1），未保存，文件未改动。")
                      .arg(q(written.message)),
                  true);
      return false;
    case settings::UpdateStatus::Result::kNotWritten:
      // Shares the message after the switch, which says that the file is unchanged.
      break;
    case settings::UpdateStatus::Result::kDamaged:
      show_status(
          QStringLiteral("无法写入配置文件：%1。文件可能已损坏，请检查。").arg(q(written.message)),
          true);
      return false;
  }
  show_status(QStringLiteral("无法写入配置文件：%1。文件未改动。").arg(q(written.message)), true);
  return false;
}

void UpdateConfig::save_config() {
  if (!may_write_) {
    show_status(refusal_, true);
    return;
  }
  // Work on a copy: a refused or failed save leaves the dialog's document as it was.
  settings::SettingsDocument next = config;
  const auto edits = editors();
  settings::CredentialTexts typed;
  for (std::size_t i = 0; i < typed.size(); ++i) typed[i] = edits[i]->text().toStdString();
  // Every field is checked before anything is decided, so the user sees all refusals at once, and
  // a single one stops the whole save.
  const settings::CredentialFields fields = settings::store_credentials(next, typed);
  QStringList refused;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const QString problem = refusal(kCredentialKeys[i], fields[i]);
    // Also takes the mark off a field that has been corrected since the last attempt.
    mark_invalid(edits[i], !problem.isEmpty());
    if (!problem.isEmpty()) refused << problem;
  }
  refused << display_choices->apply(next);
  if (const QString engine = save_engine_choice(next); !engine.isEmpty()) refused << engine;
  if (!refused.isEmpty()) {
    show_status(refused.join("\n") + QStringLiteral("\n未保存，文件未改动。"), true);
    return;
  }

  if (!write_changes(next, btn)) return;
  show_status(QString(), false);
  // Called after the write, so an owner that rereads the file finds the new values.
  if (oksignal_update_config) oksignal_update_config();
  close();
}

void UpdateConfig::update_default_config() {
  if (!may_write_) {
    show_status(refusal_, true);
    return;
  }
  settings::SettingsDocument next = config;
  const settings::FactoryRestore restore = settings::restore_factory_credentials(next);
  // In the failing cases `failed` is the index of the field at fault, used for both the key name
  // and the reason.
  switch (restore.result) {
    case settings::FactoryRestore::Result::kRestored:
      break;
    case settings::FactoryRestore::Result::kNoFactorySection:
      show_status(QStringLiteral("配置文件中没有 [default] 节，无法恢复默认。未做任何改动。"),
                  true);
      return;
    case settings::FactoryRestore::Result::kUnreadable:
      show_status(QStringLiteral("无法读取 [default] 节的 %1（%2），无法恢复默认。未做任何改动。")
                      .arg(kCredentialKeys[restore.failed], q(restore.fields[restore.failed].why)),
                  true);
      return;
    case settings::FactoryRestore::Result::kRefused:
      show_status(QStringLiteral("无法恢复默认：%1。未做任何改动。")
                      .arg(q(restore.fields[restore.failed].why)),
                  true);
      return;
  }
  // The editors are filled only after the write has succeeded, so a failed restore leaves what the
  // user had typed.
  if (!write_changes(next, btn2)) return;
  const auto edits = editors();
  for (int i = 0; i < 3; ++i) {
    mark_invalid(edits[i], false);
    edits[i]->setText(q(restore.fields[i].stored));
  }
  show_status(
      QStringLiteral("已将 APP_ID、API_KEY、SECRET_KEY 恢复为 [default] 节中的出厂值并写入文件。"),
      false);
}
