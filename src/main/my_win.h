#pragma once

#include <memory>

#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTextEdit>
#include <QWidget>

#include "display_settings.h"
#include "engine.h"
#include "global_hotkey.h"
#include "screen_shots_win.h"
#include "service_settings.h"
#include "settings_document.h"
#include "update_config.h"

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
  // Handed to every new overlay; when empty, overlays use get_content with `service`.
  // Handed to every new overlay; when empty, overlays use `engine`.
  ScreenShotsWin::Recognizer recognizer;
  // What the settings file chose, made afresh by every read_config (obtain_engine).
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

 signals:
  void oksignal_content();
  void oksignal_update_config();

 private:
  void initUi();
  void start_capture(bool is_precision);
  void show_display_note();
  void obtain_engine(const std::string& settings_path);

  std::unique_ptr<GlobalHotkey> hotkey_;
};
