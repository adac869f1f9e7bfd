#pragma once

#include <memory>
#include <optional>

#include <QClipboard>
#include <QLabel>
#include <QPoint>
#include <QPushButton>
#include <QString>
#include <QTextEdit>
#include <QWidget>

#include "orc/engine.h"
#include "platform/global_hotkey.h"
#include "settings/credentials.h"
#include "settings/display_settings.h"
#include "settings/service_settings.h"
#include "settings/settings_document.h"
#include "windows/screen_shots_win.h"
#include "windows/update_config.h"

// The main window: starts captures, shows their text, copies it, opens the credentials dialog.
class MyWin : public QWidget {
  Q_OBJECT

 public:
  MyWin();
  ~MyWin() override;

  bool is_add;
  QString APP_ID;
  QString API_KEY;
  QString SECRET_KEY;
  QClipboard* clipboard = nullptr;
  QPushButton* btn = nullptr;
  QPushButton* btn2 = nullptr;
  QPushButton* btn3 = nullptr;
  QPushButton* btn_copy = nullptr;
  QPushButton* btn4 = nullptr;
  QTextEdit* textEdit = nullptr;
  // Only when F4 cannot work: says why.
  QLabel* hotkey_note = nullptr;
  std::unique_ptr<ScreenShotsWin> screenshot;
  std::unique_ptr<UpdateConfig> update_config;
  std::unique_ptr<settings::SettingsDocument> config;
  // Where the recogniser talks to: the optional "service" section, read with the triple.
  settings::ServiceSettings service;
  // Optional section "display", read with the triple: the layout of the next capture's text and
  // whether delivered text goes to the clipboard at once.
  settings::DisplaySettings display;
  // One line under the buttons when a [display] value was read as its default; hidden otherwise.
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
  // Starts loading the engine's data in the background; called once the window is on screen.
  void warm_engine();
  // Grabs F4 (saying why when it cannot) and sets the icon: what the window need not wait for
  // before it shows. Runs once, from the event loop after construction.
  void finish_start_up();
  // Null until finish_start_up, and on platforms without a global hotkey.
  const GlobalHotkey* hotkey() const { return hotkey_.get(); }
  // From the release of a selection until its text is shown.
  bool recognising() const { return recognising_; }

 signals:
  void oksignal_content();
  void oksignal_update_config();

 private:
  void initUi();
  void start_capture(bool is_precision);
  void show_display_note();
  void obtain_engine(const std::string& settings_path);
  void show_recognising();
  // Leaves the busy state; `restore` puts back the text box as it was before it.
  void end_recognising(bool restore);
  void show_normal_at_home();

  std::unique_ptr<GlobalHotkey> hotkey_;
  bool recognising_ = false;
  bool started_up_ = false;
  std::optional<QPoint> home_;  // where the window was when the capture began
  QString before_plain_;        // the text box before the busy state, for append mode
  QString before_html_;         // the same with its formatting, to put back
};
