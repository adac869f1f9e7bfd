/*
 * Opens the real dialog on a settings file in a temporary directory, works its widgets, then
 * compares the file's bytes, the number of notifications and the status line. UpdateConfigTest
 * supplies the directory, the file helpers and the counter; parameterised suites and local case
 * tables supply the rows. The order matters: the file is put in place before the dialog opens,
 * because the dialog reads it on construction, and set_by_another_program changes it afterwards to
 * play a second writer.
 */
#include "windows/update_config.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>

#include "settings/credentials.h"
#include "settings/engine_settings.h"
#include "settings/resource_path.h"
#include "settings/service_settings.h"
#include "settings/settings_keys.h"
#include "settings/settings_update.h"

namespace {

// Mixes a comment, upper and lower case keys and both delimiters, so a save shows what the normal
// form changes. "%%" stands for one percent sign, and Region is a key the dialog does not show but
// must keep. The text ends inside [service], so a line appended to it belongs to that section.
const char kFile[] =
    "# Credentials.\n"
    "[kesto]\n"
    "APP_ID = my-id\n"
    "API_KEY: my-key\n"
    "SECRET_KEY = my%%secret\n"
    "Region = north\n"
    "\n"
    "[default]\n"
    "APP_ID = f-id\n"
    "API_KEY = f-key\n"
    "SECRET_KEY = f%%secret\n"
    "\n"
    "[service]\n"
    "base_url = https://127.0.0.1:9\n";

// kFile in the normal form, with the given three lines of section "kesto".
std::string normal_form(const std::string& app_id = "my-id", const std::string& api_key = "my-key",
                        const std::string& secret_key = "my%%secret") {
  // The comment is gone, keys are in lower case, "API_KEY: my-key" has become "api_key = my-key"
  // and a blank line ends each section. Because the last section has one too, tests can append a
  // further section directly.
  return "[kesto]\napp_id = " + app_id + "\napi_key = " + api_key + "\nsecret_key = " + secret_key +
         "\nregion = north\n\n"
         "[default]\napp_id = f-id\napi_key = f-key\nsecret_key = f%%secret\n\n"
         "[service]\nbase_url = https://127.0.0.1:9\n\n";
}

// Running as root, only a file-size limit makes a write fail.
class FileSizeLimit {
 public:
  // The limit applies to the whole process, so an instance lives only around the one write that is
  // meant to fail.
  FileSizeLimit() {
    getrlimit(RLIMIT_FSIZE, &previous_);
    // By default this signal ends the process; ignored, it lets the write return an error that the
    // dialog can report.
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = previous_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the soft
    // one again without special rights.
    small.rlim_cur = 8;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    // The limit goes back first, so the signal cannot arise once its old handler is in force
    // again.
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, handler_);
  }

 private:
  struct rlimit previous_ {};
  void (*handler_)(int) = nullptr;
};

// googletest builds a new fixture for each test, so every test starts with an empty directory and
// a zero counter. Tests that loop over a table share one fixture and reset the counter themselves
// where they check it.
class UpdateConfigTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // put() opens a file but creates no folder, so the folder has to exist first.
    ASSERT_TRUE(QDir(dir_.path()).mkpath("config"));
  }

  // Has to be the file the dialog finds through settings::locate for the same root, or the dialog
  // would report that there is none.
  std::string path() const { return dir_.path().toStdString() + "/config/config.ini"; }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // dialog is opened. Binary mode keeps line ends as they are, for exact comparison.
  void put(const std::string& bytes) const { std::ofstream(path(), std::ios::binary) << bytes; }
  std::string bytes() const {
    // A file that does not exist reads as an empty string.
    std::ifstream in(path(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The callback counts into the fixture, so the dialog must not outlive the test. It is shown at
  // once because tests use isVisible() to tell whether it has closed.
  std::unique_ptr<UpdateConfig> open_dialog() {
    auto dialog = std::make_unique<UpdateConfig>(
        settings::locate(dir_.path().toStdString(), nullptr, nullptr), [this] { ++notified_; });
    dialog->show();
    return dialog;
  }
  // What the main window holds after it rereads the file.
  std::vector<std::string> main_window_triple() const {
    settings::SettingsDocument doc;
    doc.load(path());
    auto triple = settings::read_credentials(doc);
    // An empty list makes the comparison in the test fail with a readable message instead of
    // reading a triple that is not there.
    if (!triple) return {};
    return {triple->APP_ID, triple->API_KEY, triple->SECRET_KEY};
  }
  // The text as typed or stored: "my%%secret" here is "my%secret" in main_window_triple().
  static std::vector<QString> editor_texts(const UpdateConfig& d) {
    return {d.app_id_Edit->text(), d.api_key_Edit->text(), d.secret_key_Edit->text()};
  }

  QTemporaryDir dir_;
  int notified_ = 0;
};

TEST_F(UpdateConfigTest, ShowsEngineFirstThenStoredTripleMaskedWithSignUpAddress) {
  put(kFile);
  auto dialog = open_dialog();
  EXPECT_EQ(editor_texts(*dialog), (std::vector<QString>{"my-id", "my-key", "my%%secret"}));
  EXPECT_EQ(dialog->secret_key_Edit->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dialog->windowFlags() & Qt::WindowStaysOnTopHint, Qt::WindowStaysOnTopHint);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("修改Kestoapi配置"));
  EXPECT_EQ(dialog->btn->text(), QStringLiteral("保存"));
  EXPECT_EQ(dialog->btn2->text(), QStringLiteral("恢复默认"));

  auto* grid = dialog->findChild<QGridLayout*>();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->itemAtPosition(0, 1)->widget(), dialog->engine_box);
  // Row 1 holds the account note, so the three credentials occupy rows 2 to 4 and the sign-up
  // address row 5.
  EXPECT_EQ(grid->itemAtPosition(4, 1)->widget(), dialog->secret_key_Edit);
  EXPECT_EQ(grid->itemAtPosition(5, 1)->widget(), dialog->secret_key_Edit2);
  EXPECT_EQ(dialog->secret_key_Edit2->text(), QString(kSignUpUrl));
  auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(5, 0)->widget());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), QStringLiteral("注册网址"));
  // A complete file gives the dialog nothing to remark on.
  EXPECT_TRUE(dialog->status_label->text().isEmpty());
}

// Keyboard users start at the engine, then the first field; going back reaches the buttons.
TEST_F(UpdateConfigTest, OpensInTheFirstFieldWithTheButtonsLastInTheFocusChain) {
  put(kFile);
  auto dialog = open_dialog();
  // Makes the window the active one without relying on a window manager, so that the Tab keys move
  // the focus.
  QApplication::setActiveWindow(dialog.get());
  EXPECT_EQ(dialog->focusWidget(), dialog->engine_box);
  QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(dialog->focusWidget(), dialog->app_id_Edit);
  // The first step back returns to the engine; the second wraps round to the end of the chain,
  // where the restore button is.
  QTest::keyClick(dialog->focusWidget(), Qt::Key_Backtab);
  QTest::keyClick(dialog->focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(dialog->focusWidget(), dialog->btn2);
  QTest::keyClick(dialog->focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(dialog->focusWidget(), dialog->btn);
}

TEST_F(UpdateConfigTest, SaveUnchangedWritesNormalFormNotifiesOnceAndCloses) {
  put(kFile);
  auto dialog = open_dialog();
  dialog->btn->click();
  // Neither an engine key nor a [display] section appears, although the dialog shows a choice for
  // both: defaults the file never named are not added.
  EXPECT_EQ(bytes(), normal_form());
  EXPECT_EQ(notified_, 1);
  EXPECT_FALSE(dialog->isVisible());
}

struct SaveCase {
  const char* name;
  QString app_id, api_key;  // typed into the editors
  // The values as the file holds them after the save, without their keys.
  std::string app_id_line, api_key_line;
  std::vector<std::string> triple;  // as the main window reads it back
};

// googletest finds this by argument lookup and prints the name in a failure, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SaveTest : public UpdateConfigTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(SaveTest, WrittenAsTypedAndReadBack) {
  const SaveCase& c = GetParam();
  put(kFile);
  auto dialog = open_dialog();
  dialog->app_id_Edit->setText(c.app_id);
  dialog->api_key_Edit->setText(c.api_key);
  // Typed over to show that the address is not a setting: a dialog opened after the save shows the
  // constant again.
  dialog->secret_key_Edit2->setText("https://elsewhere.example/");
  dialog->save_config();
  EXPECT_EQ(bytes(), normal_form(c.app_id_line, c.api_key_line));
  EXPECT_EQ(notified_, 1);
  EXPECT_EQ(main_window_triple(), c.triple);
  EXPECT_EQ(open_dialog()->secret_key_Edit2->text(), QString(kSignUpUrl));
}

// Each row follows a value from the editor to the file and back. "50%%" is written unchanged and
// read as "50%"; "%(api_key)s" is written unchanged and read as "k", the value of the key it
// names; the blanks around "id" reach the file and are dropped on reading. The untouched secret
// "my%%secret" reads as "my%secret" in all rows. The final lambda turns the row's name into the
// test's name, so names are limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Dialog, SaveTest,
    testing::Values(
        SaveCase{"BlanksAroundValue", "  id  ", "key", "  id  ", "key", {"id", "key", "my%secret"}},
        SaveCase{"EmptiedField", "", "key", "", "key", {"", "key", "my%secret"}},
        SaveCase{"DoubledPercent", "50%%", "key", "50%%", "key", {"50%", "key", "my%secret"}},
        SaveCase{"ReferenceToAnotherField",
                 "%(api_key)s",
                 "k",
                 "%(api_key)s",
                 "k",
                 {"k", "k", "my%secret"}}),
    [](const testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

TEST_F(UpdateConfigTest, RestoreShowsAndWritesFactoryTripleThenSaveKeepsIt) {
  put(kFile);
  auto dialog = open_dialog();
  dialog->btn2->click();
  // The percent sign stays doubled, so "kesto" yields exactly what "default" does.
  EXPECT_EQ(editor_texts(*dialog), (std::vector<QString>{"f-id", "f-key", "f%%secret"}));
  EXPECT_EQ(bytes(), normal_form("f-id", "f-key", "f%%secret"));
  // The restore has written the file, but it neither notifies nor closes; the save below does
  // both.
  EXPECT_EQ(notified_, 0);
  EXPECT_TRUE(dialog->isVisible());

  // The editors now hold "f%%secret" as stored. Had they shown "f%secret", this save would be
  // refused for its single percent sign.
  dialog->btn->click();
  EXPECT_EQ(bytes(), normal_form("f-id", "f-key", "f%%secret"));
  EXPECT_EQ(notified_, 1);
  EXPECT_EQ(main_window_triple(), (std::vector<std::string>{"f-id", "f-key", "f%secret"}));
}

struct IncompleteCase {
  const char* name;
  // No value means that no file is created at all, which differs from an empty file.
  std::optional<std::string> file;
  std::vector<QString> shown;
  const char* status;    // part of what the dialog says
  std::string expected;  // the file after typing a, b, c and saving
};

void PrintTo(const IncompleteCase& c, std::ostream* os) { *os << c.name; }

class IncompleteFileTest : public UpdateConfigTest,
                           public testing::WithParamInterface<IncompleteCase> {};

TEST_P(IncompleteFileTest, SaysWhatIsMissingAndSaveKeepsTheRest) {
  const IncompleteCase& c = GetParam();
  if (c.file) put(*c.file);
  auto dialog = open_dialog();
  EXPECT_EQ(editor_texts(*dialog), c.shown);
  EXPECT_TRUE(dialog->status_label->text().contains(QString::fromUtf8(c.status)))
      << dialog->status_label->text().toStdString();
  dialog->app_id_Edit->setText("a");
  dialog->api_key_Edit->setText("b");
  dialog->secret_key_Edit->setText("c");
  // Called directly rather than through the button; the button's click runs the same method.
  dialog->save_config();
  EXPECT_EQ(bytes(), c.expected);
  EXPECT_EQ(notified_, 1);
}

// Existing keys keep their places and missing ones are added after them: region and app_id stay
// first, then come api_key and secret_key. A missing [kesto] section is added after the sections
// already there. In the last row "5%" cannot be read as a value, so the dialog shows the raw text,
// and the save replaces it.
INSTANTIATE_TEST_SUITE_P(
    Dialog, IncompleteFileTest,
    testing::Values(IncompleteCase{"NoFile",
                                   std::nullopt,
                                   {"", "", ""},
                                   "未找到",
                                   "[kesto]\napp_id = a\napi_key = b\nsecret_key = c\n\n"},
                    IncompleteCase{"NoKestoSection",
                                   "[default]\napp_id = f\n[service]\nbase_url = u\n",
                                   {"", "", ""},
                                   "[kesto]",
                                   "[default]\napp_id = f\n\n[service]\nbase_url = u\n\n"
                                   "[kesto]\napp_id = a\napi_key = b\nsecret_key = c\n\n"},
                    IncompleteCase{
                        "KeysMissing",
                        "[kesto]\nregion = x\napp_id = 1\n",
                        {"1", "", ""},
                        "API_KEY、SECRET_KEY",
                        "[kesto]\nregion = x\napp_id = a\napi_key = b\nsecret_key = c\n\n"},
                    IncompleteCase{"UnreadableValueShownAsStored",
                                   "[kesto]\napp_id = 5%\napi_key = k\nsecret_key = s\n",
                                   {"5%", "k", "s"},
                                   "APP_ID",
                                   "[kesto]\napp_id = a\napi_key = b\nsecret_key = c\n\n"}),
    [](const testing::TestParamInfo<IncompleteCase>& info) { return info.param.name; });

// `act` does the typing as well as the save or restore, so one test body serves every way of being
// refused.
struct RefusalCase {
  const char* name;
  std::string file;
  std::function<void(UpdateConfig&)> act;
  const char* status;  // part of what the dialog says
  // False only for the file that cannot be parsed; after the other refusals the user can correct
  // the value or try again.
  bool buttons_enabled;
  int marked;  // index of the editor marked invalid, or -1
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public UpdateConfigTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, NothingWrittenNobodyNotifiedDialogStaysWithReason) {
  const RefusalCase& c = GetParam();
  put(c.file);
  auto dialog = open_dialog();
  // Compared again after the action: the dialog's document must not have taken over the values of
  // a failed save or restore.
  const std::string document = dialog->config.to_string();
  c.act(*dialog);
  // Compared with the original bytes, not the normal form, so even a write that only tidied the
  // file would be noticed.
  EXPECT_EQ(bytes(), c.file);
  EXPECT_EQ(notified_, 0);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->config.to_string(), document);
  EXPECT_TRUE(dialog->status_label->text().contains(QString::fromUtf8(c.status)))
      << dialog->status_label->text().toStdString();
  EXPECT_EQ(dialog->btn->isEnabled(), c.buttons_enabled);
  EXPECT_EQ(dialog->btn2->isEnabled(), c.buttons_enabled);
  // The order gives `marked` its meaning: 0 is APP_ID, 1 is API_KEY and 2 is SECRET_KEY.
  const QLineEdit* edits[] = {dialog->app_id_Edit, dialog->api_key_Edit, dialog->secret_key_Edit};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(edits[i]->property("invalid").toBool(), i == c.marked) << i;
  }
}

// Calls the methods themselves, since clicking a disabled button does nothing. Each has to refuse
// on its own.
void save_and_restore(UpdateConfig& d) {
  d.save_config();
  d.update_default_config();
}

// A failed restore must not fill the fields with factory values that never reached the file.
void restore_keeps_editors(UpdateConfig& d) {
  d.update_default_config();
  EXPECT_EQ(d.app_id_Edit->text(), "my-id");
}

// A refused value marks its own editor, whereas an unreadable file, a missing factory value, a
// failed write or a display setting marks none, hence -1. Rows starting from kFile also show that
// its comment and spelling survive a refusal.
INSTANTIATE_TEST_SUITE_P(
    Dialog, RefusalTest,
    testing::Values(RefusalCase{"Unparsable", "[kesto]\napp_id = a\nno delimiter here\n",
                                save_and_restore, "无法解析", false, -1},
                    RefusalCase{"StrayPercent", kFile,
                                [](UpdateConfig& d) {
                                  d.api_key_Edit->setText("5%");
                                  d.save_config();
                                },
                                "API_KEY", true, 1},
                    RefusalCase{"UnknownReference", kFile,
                                [](UpdateConfig& d) {
                                  // Well formed, but it names a key that does not exist, so it has
                                  // no value to stand for.
                                  d.secret_key_Edit->setText("%(nothing)s");
                                  d.save_config();
                                },
                                "SECRET_KEY", true, 2},
                    RefusalCase{"ControlCharacter", kFile,
                                [](UpdateConfig& d) {
                                  // The hex escape ends before "[", which is not a hex digit, so
                                  // the text holds one control character among ordinary ones.
                                  d.secret_key_Edit->setText(QString::fromUtf8("s3cr\x1b[2Jt"));
                                  d.save_config();
                                },
                                "SECRET_KEY 含有控制字符", true, 2},
                    RefusalCase{"RestoreWithoutDefault", "[kesto]\napp_id = my-id\n",
                                restore_keeps_editors, "[default]", true, -1},
                    RefusalCase{"RestoreDefaultKeyMissing",
                                "[kesto]\napp_id = my-id\n[default]\napp_id = f\n",
                                restore_keeps_editors, "API_KEY", true, -1},
                    RefusalCase{"SaveCannotWrite", kFile,
                                [](UpdateConfig& d) {
                                  // Ends with the lambda, before the test reads the file and
                                  // reports its results.
                                  FileSizeLimit limit;
                                  d.app_id_Edit->setText("new-id");
                                  d.save_config();
                                },
                                "无法写入", true, -1},
                    // The controls offer only known values; one slipped in is still refused.
                    RefusalCase{"UnknownLayout", kFile,
                                [](UpdateConfig& d) {
                                  // Adds an entry whose data the setting does not accept and
                                  // selects it as the last one, a state the user cannot reach
                                  // through the box.
                                  QComboBox* box = d.display_choices->layout_Box;
                                  box->addItem("columns", "columns");
                                  box->setCurrentIndex(box->count() - 1);
                                  d.save_config();
                                },
                                "[display] layout takes only paragraphs or lines", true, -1},
                    RefusalCase{"RestoreCannotWrite", kFile,
                                [](UpdateConfig& d) {
                                  FileSizeLimit limit;
                                  restore_keeps_editors(d);
                                },
                                "无法写入", true, -1}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// Each row gives the section as found, what the dialog shows for it, the choice made and the
// section as saved.
struct DisplayCase {
  const char* name;
  std::string display;  // appended to kFile
  QString shown_layout;
  bool shown_auto_copy;
  const char* note;  // part of what the dialog says; "" for nothing
  QString layout;    // chosen before the save
  bool auto_copy;
  std::string saved;  // appended to the normal form of kFile
};

void PrintTo(const DisplayCase& c, std::ostream* os) { *os << c.name; }

class DisplayTest : public UpdateConfigTest, public testing::WithParamInterface<DisplayCase> {};

// The display block shows what the file holds and saves what is chosen; a file that never named a
// display setting stays without it while the choice is the default.
TEST_P(DisplayTest, ShowsAndSavesTheChoices) {
  const DisplayCase& c = GetParam();
  put(kFile + c.display);
  auto dialog = open_dialog();
  DisplayChoices* choices = dialog->display_choices;
  EXPECT_EQ(choices->layout_Box->currentData().toString(), c.shown_layout);
  EXPECT_EQ(choices->auto_copy_Box->isChecked(), c.shown_auto_copy);
  // With no note expected the status line must be empty, so an unexpected remark fails the row as
  // well.
  if (*c.note) {
    EXPECT_TRUE(dialog->status_label->text().contains(QString::fromUtf8(c.note)))
        << dialog->status_label->text().toStdString();
  } else {
    EXPECT_TRUE(dialog->status_label->text().isEmpty())
        << dialog->status_label->text().toStdString();
  }
  // Looked up by the stored value, which does not depend on the label or on the order of the
  // entries.
  choices->layout_Box->setCurrentIndex(choices->layout_Box->findData(c.layout));
  choices->auto_copy_Box->setChecked(c.auto_copy);
  dialog->btn->click();
  EXPECT_EQ(bytes(), normal_form() + c.saved);
  EXPECT_EQ(notified_, 1);
  EXPECT_FALSE(dialog->isVisible());
}

// A key already in the file is rewritten even when the choice is the default: BackToDefaults ends
// with "layout = paragraphs", not without the key. A key that was absent is added only when the
// choice differs, so OtherKeysKept gains layout but no auto_copy. Values that are unknown or
// unreadable show as the default, are named in the status line and are replaced on saving.
INSTANTIATE_TEST_SUITE_P(
    Dialog, DisplayTest,
    testing::Values(
        DisplayCase{"NoSectionKeptDefaults", "", "paragraphs", false, "", "paragraphs", false, ""},
        DisplayCase{"NoSectionChoices", "", "paragraphs", false, "", "lines", true,
                    "[display]\nlayout = lines\nauto_copy = true\n\n"},
        DisplayCase{"ValuesShown", "\n[display]\nLayout = Lines\nauto_copy: TRUE\n", "lines", true,
                    "", "lines", true, "[display]\nlayout = lines\nauto_copy = true\n\n"},
        DisplayCase{"BackToDefaults", "\n[display]\nlayout = lines\nauto_copy = true\n", "lines",
                    true, "", "paragraphs", false,
                    "[display]\nlayout = paragraphs\nauto_copy = false\n\n"},
        DisplayCase{"UnknownValueNotedAndReplaced", "\n[display]\nlayout = columns\n", "paragraphs",
                    false, "layout 的值无法识别", "paragraphs", false,
                    "[display]\nlayout = paragraphs\n\n"},
        DisplayCase{"UnreadableValueNotedAndReplaced", "\n[display]\nauto_copy = 5%\n",
                    "paragraphs", false, "auto_copy 的值无法读取", "paragraphs", false,
                    "[display]\nauto_copy = false\n\n"},
        DisplayCase{"OtherKeysKept", "\n[display]\nfont = mono\n", "paragraphs", false, "", "lines",
                    false, "[display]\nfont = mono\nlayout = lines\n\n"}),
    [](const testing::TestParamInfo<DisplayCase>& info) { return info.param.name; });

// Reading codes is on unless the file turns it off; the box shows it and saves a change only.
TEST_F(UpdateConfigTest, CodesChoiceShownAndSaved) {
  const struct {
    const char* name;
    std::string display;  // appended to kFile
    bool shown;
    bool chosen;
    std::string saved;  // appended to the normal form of kFile
  } cases[] = {
      {"default kept", "", true, true, ""},
      {"turned off", "", true, false, "[display]\ncodes = false\n\n"},
      {"turned on again", "\n[display]\ncodes = FALSE\n", false, true,
       "[display]\ncodes = true\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one fixture, and each expects exactly one notification of its own.
    notified_ = 0;
    put(kFile + c.display);
    auto dialog = open_dialog();
    QCheckBox* box = dialog->display_choices->codes_Box;
    EXPECT_EQ(box->isChecked(), c.shown);
    EXPECT_EQ(box->text(), QStringLiteral("识别二维码和条形码"));
    box->setChecked(c.chosen);
    dialog->btn->click();
    EXPECT_EQ(bytes(), normal_form() + c.saved);
    EXPECT_EQ(notified_, 1);
  }
}

TEST_F(UpdateConfigTest, CorrectedValueSavesAfterRefusal) {
  put(kFile);
  auto dialog = open_dialog();
  dialog->api_key_Edit->setText("5%");
  dialog->save_config();
  // Stops here unless the first value was refused; otherwise the second save would prove nothing.
  ASSERT_EQ(notified_, 0);
  dialog->api_key_Edit->setText("5%%");
  dialog->save_config();
  // setText does not emit textEdited, so it is the second save that has taken the mark off.
  EXPECT_FALSE(dialog->api_key_Edit->property("invalid").toBool());
  EXPECT_EQ(bytes(), normal_form("my-id", "5%%"));
  EXPECT_EQ(notified_, 1);
  EXPECT_EQ(main_window_triple(), (std::vector<std::string>{"my-id", "5%", "my%secret"}));
}

// The engine choice sits beside the credentials and is saved with them; a file without the key
// saved with the service chosen stays without it (the normal-form tests above).
TEST_F(UpdateConfigTest, EngineChoiceShownAndSavedWithTheCredentials) {
  // The rows cover leaving a local engine, adding the key to a file without a [service] section,
  // the third engine in both directions, and a name the program does not know, which shows the
  // default together with an explanation.
  const struct {
    const char* name;
    std::string file;
    const char* shown;   // engine_name of the selection when the dialog opens
    const char* status;  // part of what the dialog says, "" for nothing
    const char* pick;
    const char* saved;  // the [service] section after the save
  } cases[] = {
      {"file says local",
       "[kesto]\napp_id = a\napi_key = b\nsecret_key = c\n[service]\nengine = local\n", "local", "",
       "kesto", "[service]\nengine = kesto\n\n"},
      {"no key: the service; pick local", "[kesto]\napp_id = a\napi_key = b\nsecret_key = c\n",
       "kesto", "", "local", "[service]\nengine = local\n\n"},
      {"file says tesseract",
       "[kesto]\napp_id = a\napi_key = b\nsecret_key = c\n[service]\nengine = tesseract\n",
       "tesseract", "", "local", "[service]\nengine = local\n\n"},
      {"pick tesseract", "[kesto]\napp_id = a\napi_key = b\nsecret_key = c\n", "kesto", "",
       "tesseract", "[service]\nengine = tesseract\n\n"},
      {"unknown value explained",
       "[kesto]\napp_id = a\napi_key = b\nsecret_key = c\n[service]\nengine = cloud\n", "kesto",
       "engine takes only kesto, local or tesseract", "local", "[service]\nengine = local\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    notified_ = 0;
    put(c.file);
    auto dialog = open_dialog();
    ASSERT_NE(dialog->engine_box, nullptr);
    EXPECT_EQ(dialog->engine_box->count(), 3);
    EXPECT_EQ(dialog->engine_box->currentData().toString(), c.shown);
    auto* grid = dialog->findChild<QGridLayout*>();
    EXPECT_EQ(grid->itemAtPosition(0, 1)->widget(), dialog->engine_box);
    if (*c.status == '\0') {
      EXPECT_TRUE(dialog->status_label->text().isEmpty())
          << dialog->status_label->text().toStdString();
    } else {
      EXPECT_TRUE(dialog->status_label->text().contains(c.status))
          << dialog->status_label->text().toStdString();
    }
    dialog->engine_box->setCurrentIndex(dialog->engine_box->findData(c.pick));
    dialog->btn->click();
    EXPECT_EQ(notified_, 1);
    const std::string file = bytes();
    // Searches for the section only, as the credentials around it are covered by other tests.
    EXPECT_NE(file.find(c.saved), std::string::npos) << file;
    settings::SettingsDocument doc;
    doc.load(path());
    // Reads the file back through the settings code as well, so the saved name is one the program
    // understands.
    EXPECT_EQ(settings::read_engine_settings(doc).engine, *settings::parse_engine(c.pick));
  }
}

// The engines are the key table's; one that needs no account disables the account's fields and
// says so on one line.
TEST_F(UpdateConfigTest, AccountFieldsFollowTheEngine) {
  // Lands in [service], the last section of kFile. The capital T checks that the name is matched
  // without regard to case.
  put(std::string(kFile) + "engine = Tesseract\n");
  auto dialog = open_dialog();
  std::vector<std::string> offered;
  for (int i = 0; i < dialog->engine_box->count(); ++i) {
    offered.push_back(dialog->engine_box->itemData(i).toString().toStdString());
  }
  // Compared as a whole, so the box must offer the table's engines in the table's order, with none
  // added or left out.
  const auto& table = settings::find_key("service", "engine")->values;
  EXPECT_EQ(offered, std::vector<std::string>(table.begin(), table.end()));
  EXPECT_EQ(dialog->engine_box->currentData().toString(), "tesseract");
  // Goes from an engine without an account to the service and back to one without, so the fields
  // are seen switching both ways.
  for (const char* engine : {"tesseract", "kesto", "local"}) {
    SCOPED_TRACE(engine);
    dialog->engine_box->setCurrentIndex(dialog->engine_box->findData(engine));
    const bool account = std::string(engine) == "kesto";
    for (QLineEdit* edit : {dialog->app_id_Edit, dialog->api_key_Edit, dialog->secret_key_Edit}) {
      EXPECT_EQ(edit->isEnabled(), account);
    }
    // isVisible() is true only while the window itself is shown, which open_dialog sees to.
    EXPECT_EQ(dialog->account_note->isVisible(), !account);
  }
}

// Esc closes without writing; Enter saves and closes, as in any dialog.
TEST_F(UpdateConfigTest, EscClosesUnsavedEnterSaves) {
  put(kFile);
  auto dialog = open_dialog();
  dialog->app_id_Edit->setText("typed-id");
  // Sent to a field and not to the window, so the test also shows that the field passes the key
  // on.
  QTest::keyClick(dialog->app_id_Edit, Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(notified_, 0);
  // Still the original text with its comment, so closing did not even rewrite the file in the
  // normal form.
  EXPECT_EQ(bytes(), kFile);

  dialog = open_dialog();
  dialog->app_id_Edit->setText("typed-id");
  QTest::keyClick(dialog->app_id_Edit, Qt::Key_Return);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(notified_, 1);
  EXPECT_NE(bytes().find("app_id = typed-id"), std::string::npos) << bytes();
}

// Everything it holds fits, the whole sign-up address too, at 100 % and at 200 % (a font twice
// as large stands in for the scale: Qt lays out in logical pixels).
TEST_F(UpdateConfigTest, WideEnoughForWhatItHolds) {
  put(kFile);
  for (int factor : {1, 2}) {
    SCOPED_TRACE(factor);
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * factor);
    // Set before the dialog is opened, because the dialog measures its texts while it is being
    // built.
    QApplication::setFont(font);
    auto dialog = open_dialog();
    const QLineEdit* url = dialog->secret_key_Edit2;
    EXPECT_GE(url->width(), url->fontMetrics().horizontalAdvance(QString(kSignUpUrl)));
    EXPECT_GE(dialog->engine_box->width(), dialog->engine_box->sizeHint().width());
    // Undoes the scaling for the next round and for later tests, since the font belongs to the
    // whole application.
    font.setPointSizeF(font.pointSizeF() / factor);
    QApplication::setFont(font);
  }
}

// What `kesto-ocr config set SECTION KEY VALUE` does to the file while the dialog is open.
void set_by_another_program(const std::string& path, const std::string& section,
                            const std::string& key, const std::string& value) {
  // Goes through the same update function as the dialog. kRefuse fits here because the file has to
  // exist already; a missing one means the test was set up wrongly.
  const settings::UpdateStatus set = settings::update_settings_file(
      path, settings::MissingFile::kRefuse, [&](settings::SettingsDocument& doc) {
        if (!doc.has_section(section)) doc.add_section(section);
        return doc.set(section, key, value);
      });
  // A failure returns from this helper only, and the calling test carries on.
  ASSERT_TRUE(set) << set.message;
}

// The dialog writes only what its user changed: a value another program set meanwhile stays,
// after a save as after a restore.
TEST_F(UpdateConfigTest, KeepsWhatAnotherProgramSetWhileItWasOpen) {
  // In the first row the user changes app_id while another program changes api_key. The editor
  // still shows "my-key", but as it was not touched, "their-key" remains in the file beside
  // "new-id". The display section, which the dialog had not seen, remains as well. In the second
  // row a restore changes the three credentials and keeps the new base_url.
  const struct {
    const char* name;
    std::vector<std::array<const char*, 3>> meanwhile;  // section, key, value
    std::function<void(UpdateConfig&)> act;
    std::string expected;
  } cases[] = {
      {"save",
       {{"kesto", "api_key", "their-key"}, {"display", "layout", "lines"}},
       [](UpdateConfig& d) {
         d.app_id_Edit->setText("new-id");
         d.btn->click();
       },
       normal_form("new-id", "their-key") + "[display]\nlayout = lines\n\n"},
      {"restore",
       {{"service", "base_url", "https://127.0.0.1:8"}},
       [](UpdateConfig& d) { d.btn2->click(); },
       "[kesto]\napp_id = f-id\napi_key = f-key\nsecret_key = f%%secret\nregion = north\n\n"
       "[default]\napp_id = f-id\napi_key = f-key\nsecret_key = f%%secret\n\n"
       "[service]\nbase_url = https://127.0.0.1:8\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(kFile);
    auto dialog = open_dialog();
    // Must follow open_dialog(): done earlier, these values would be part of what the dialog
    // loaded and there would be nothing to merge.
    for (const auto& [section, key, value] : c.meanwhile) {
      set_by_another_program(path(), section, key, value);
    }
    c.act(*dialog);
    EXPECT_EQ(bytes(), c.expected);
    // Changes to different keys are no conflict, so no error is shown.
    EXPECT_FALSE(dialog->status_label->property("error").toBool())
        << dialog->status_label->text().toStdString();
  }
}

// A key the user changed that another program changed too is not written over silently: nothing
// is written and the status line names it; the same click again writes the dialog's value.
TEST_F(UpdateConfigTest, SameKeyChangedMeanwhileIsNamedThenOverwrittenOnRequest) {
  // The two rows cover both forms of a key's name in the message: a credential by its label, any
  // other key with its section.
  const struct {
    const char* name;
    const char* section;
    const char* key;
    std::function<void(UpdateConfig&)> change;
    const char* named;
    std::string written;  // a line of the file after the second click
  } cases[] = {
      {"credential", "kesto", "api_key",
       [](UpdateConfig& d) { d.api_key_Edit->setText("my-new-key"); }, "API_KEY",
       "api_key = my-new-key\n"},
      {"engine", "service", "engine",
       [](UpdateConfig& d) { d.engine_box->setCurrentIndex(d.engine_box->findData("local")); },
       "[service] engine", "engine = local\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    notified_ = 0;
    put(kFile);
    auto dialog = open_dialog();
    set_by_another_program(path(), c.section, c.key, "theirs");
    // Taken after the other program's write, so the first click can be shown to leave exactly that
    // content.
    const std::string theirs = bytes();
    c.change(*dialog);
    dialog->btn->click();
    EXPECT_EQ(bytes(), theirs);
    EXPECT_EQ(notified_, 0);
    EXPECT_TRUE(dialog->isVisible());
    const QString status = dialog->status_label->text();
    EXPECT_TRUE(dialog->status_label->property("error").toBool());
    EXPECT_TRUE(status.contains(QString::fromUtf8(c.named))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("其他程序修改了"))) << status.toStdString();
    // The message names the key but does not repeat the other program's value, which might be a
    // secret.
    EXPECT_FALSE(status.contains("theirs")) << status.toStdString();

    // The first click made "theirs" the dialog's base for this key. Base and file now agree, so
    // the dialog's value is the only change and is written.
    dialog->btn->click();
    EXPECT_NE(bytes().find(c.written), std::string::npos) << bytes();
    EXPECT_EQ(notified_, 1);
  }
}

}  // namespace

// googletest takes its own flags out of argv before Qt reads it. The QApplication must exist
// before any widget is made, and it lives until the last test has run.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
