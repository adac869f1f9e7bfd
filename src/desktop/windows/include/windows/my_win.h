#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QClipboard>
#include <QLabel>
#include <QPoint>
#include <QPushButton>
#include <QString>
#include <QTextEdit>
#include <QWidget>

#include "orc/engine.h"
#include "platform/global_hotkey.h"
#include "platform/platform.h"
#include "settings/display_settings.h"
#include "settings/resource_path.h"
#include "settings/settings_document.h"
#include "windows/screen_shots_win.h"
#include "windows/update_config.h"

class SettingsWatch;

// The main window: starts captures, shows their text, copies it, opens the credentials dialog.
// It keeps the platform chosen at start-up; the tests' offscreen one by default there.
class MyWin : public QWidget {
  Q_OBJECT

 public:
  // `files`: where the settings file and the icon are; the running program's by default.
  explicit MyWin(std::shared_ptr<platform::Platform> desktop = platform::choose_platform(),
                 settings::Location files = settings::running_location());
  ~MyWin() override;

  bool is_add;
  QClipboard* clipboard = nullptr;
  QPushButton* btn = nullptr;
  QPushButton* btn2 = nullptr;
  QPushButton* btn3 = nullptr;
  QPushButton* btn_copy = nullptr;
  QPushButton* btn4 = nullptr;
  // Shown while "识别中…" is: stops the recognition and puts the text back, as Esc does.
  QPushButton* btn_cancel = nullptr;
  QTextEdit* textEdit = nullptr;
  // Only when F4 cannot work: says why.
  QLabel* hotkey_note = nullptr;
  // Beside that line on a GNOME Wayland session: adds F4 to GNOME's custom shortcuts, only
  // when clicked.
  QPushButton* add_shortcut_btn = nullptr;
  std::unique_ptr<ScreenShotsWin> screenshot;
  std::unique_ptr<UpdateConfig> update_config;
  // The settings as last read: the engine is made from them.
  std::unique_ptr<settings::SettingsDocument> config;
  // Optional section "display": the layout of the next capture's text and
  // whether delivered text goes to the clipboard at once.
  settings::DisplaySettings display;
  // One line under the buttons: the settings file's first fault, which stops every capture until
  // it is mended, or a [display] value read as its default; hidden otherwise.
  QLabel* note_label = nullptr;
  // Handed to every new overlay: what the settings file chose, made afresh by every read_config
  // (obtain_engine). Tests put a fake in its place.
  std::shared_ptr<orc::Engine> engine;

  void click_btn();
  void click_btn2();
  void click_btn3();
  void click_btn_copy();
  void click_btn4();
  void set_text_content();
  void read_config();
  // Stops the recognition under way, if any, and puts the text box back as it was.
  void cancel_recognition();
  // The faults of the settings file as last read: while there is one nothing is recognised.
  const std::vector<std::string>& settings_problems() const { return settings_problems_; }
  // Starts loading the engine's data in the background; called once the window is on screen.
  void warm_engine();
  // Grabs F4 (saying why when it cannot) and sets the icon: what the window need not wait for
  // before it shows. Runs once, from the event loop after construction.
  void finish_start_up();
  // Null until finish_start_up, and on platforms without a global hotkey.
  const GlobalHotkey* hotkey() const { return hotkey_.get(); }
  // From the release of a selection until its text is shown.
  bool recognising() const { return recognising_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 signals:
  void oksignal_content();
  void oksignal_update_config();

 private:
  void initUi();
  void start_capture(bool is_precision);
  void show_note();
  // The line about F4, as the hotkey is now: shown, changed or hidden.
  void show_hotkey_notice();
  void add_gnome_shortcut();
  void obtain_engine(const std::string& settings_path);
  void show_recognising();
  // Leaves the busy state: "识别中…" is taken back, the text box is as it was before it.
  void end_recognising();
  // Watches the settings file from now on: a change, by any program, is read for the next
  // capture.
  void watch_settings(const std::string& path);
  void show_normal_at_home();
  // The platform could not take the screen: the overlay never shows, the text box says why.
  void show_snapshot_failure(const QString& message);

  std::shared_ptr<platform::Platform> desktop_;
  const settings::Location files_;
  std::unique_ptr<GlobalHotkey> hotkey_;
  std::unique_ptr<SettingsWatch> settings_watch_;
  std::vector<std::string> settings_problems_;
  QString settings_text_;  // the file as last read: a change elsewhere in its folder is no change
  bool recognising_ = false;
  bool started_up_ = false;
  std::optional<QPoint> home_;  // where the window was when the capture began
  QString before_plain_;        // the text box before the busy state, for the copy button
};
