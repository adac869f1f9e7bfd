#include "windows/my_win.h"

#include <functional>
#include <mutex>

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include "hotkey_notice.h"
#include "orc/engine_module.h"
#include "platform/gnome_shortcut.h"
#include "settings/resource_path.h"
#include "settings/settings_check.h"
#include "settings_watch.h"
#include "text_box_steps.h"
#include "windows/recognition_task.h"

namespace {

const QString kRecognising = QStringLiteral("识别中…");
// Closing the window during a recognition must end the program promptly: the engines abandon
// their exchanges within a poll interval.
constexpr int kShutdownWaitMs = 800;

orc::Layout orc_layout(settings::DisplaySettings::Layout layout) {
  return layout == settings::DisplaySettings::Layout::kLines ? orc::Layout::kLines
                                                             : orc::Layout::kParagraphs;
}

}  // namespace

MyWin::MyWin(std::shared_ptr<platform::Platform> desktop, settings::Location files)
    : QWidget(nullptr), desktop_(std::move(desktop)), files_(std::move(files)) {
  is_add = false;
  setWindowFlags(Qt::WindowStaysOnTopHint);
  read_config();
  clipboard = QApplication::clipboard();
  initUi();
}

MyWin::~MyWin() {
  // The hotkey thread posts to this window: stop it before anything else goes. The platform
  // may outlive the window (main keeps it too): it starts no capture here any more.
  hotkey_.reset();
  desktop_->on_capture_requested(nullptr);
  // The overlay's recognition is cancelled with it; the engine abandons its exchange within a
  // poll interval, and the pool's thread must end before the application.
  screenshot.reset();
  RecognitionTask::wait_for_all(kShutdownWaitMs);
}

void MyWin::initUi() {
  setWindowTitle(QStringLiteral("截图"));
  resize(400, 300);

  btn = new QPushButton(QStringLiteral("普通识别"), this);
  connect(btn, &QPushButton::clicked, this, &MyWin::click_btn);
  btn2 = new QPushButton(QStringLiteral("精度识别"), this);
  connect(btn2, &QPushButton::clicked, this, &MyWin::click_btn2);
  btn3 = new QPushButton(QStringLiteral("追加文本"), this);
  connect(btn3, &QPushButton::clicked, this, &MyWin::click_btn3);
  btn_copy = new QPushButton(QStringLiteral("复制文本"), this);
  connect(btn_copy, &QPushButton::clicked, this, &MyWin::click_btn_copy);
  btn4 = new QPushButton(QStringLiteral("修改配置"), this);
  connect(btn4, &QPushButton::clicked, this, &MyWin::click_btn4);
  btn3->setCheckable(true);
  btn_cancel = new QPushButton(QStringLiteral("取消"), this);
  btn_cancel->setObjectName(QStringLiteral("cancel"));
  connect(btn_cancel, &QPushButton::clicked, this, &MyWin::cancel_recognition);
  // Its place is kept while hidden: the window does not widen when "识别中…" shows.
  QSizePolicy keep = btn_cancel->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  btn_cancel->setSizePolicy(keep);
  btn_cancel->hide();

  btn->setToolTip(
      QStringLiteral("框选屏幕上的一块区域，识别其中的文字（F4）：拖动鼠标框选，单击或按 "
                     "Esc 取消"));
  btn2->setToolTip(QStringLiteral("同普通识别，但识别得更仔细：较慢，错字更少"));
  btn3->setToolTip(
      QStringLiteral("按下时，新的结果另起一行加在已有文字之后；松开时，新的结果替换已有文字"));
  btn_copy->setToolTip(QStringLiteral("把文本框中的文字（包括你的修改）复制到剪贴板"));
  btn4->setToolTip(QStringLiteral("选择识别引擎，填写云服务的账号，设置文字的排列和自动复制"));
  btn_cancel->setToolTip(QStringLiteral("停止这次识别，文本框恢复原样（Esc）"));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btn);
  buttons->addWidget(btn2);
  buttons->addWidget(btn3);
  buttons->addWidget(btn_copy);
  buttons->addWidget(btn4);
  buttons->addWidget(btn_cancel);
  buttons->addStretch(1);

  textEdit = new QTextEdit(this);
  textEdit->setObjectName(QStringLiteral("textEdit"));
  // How to begin, for as long as there is no text to show.
  textEdit->setPlaceholderText(
      QStringLiteral("按 F4 或点“普通识别”，再拖动鼠标框选屏幕上的文字，识别结果会显示在这里。"
                     "框选时单击或按 Esc 取消。"));

  note_label = new QLabel(this);
  note_label->setObjectName(QStringLiteral("note"));
  note_label->setWordWrap(true);
  note_label->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* layout = new QVBoxLayout;
  layout->addWidget(textEdit);
  layout->addLayout(buttons);
  layout->addWidget(note_label);
  setLayout(layout);
  show_note();

  connect(this, &MyWin::oksignal_content, this, &MyWin::set_text_content, Qt::DirectConnection);
  connect(this, &MyWin::oksignal_update_config, this, &MyWin::read_config, Qt::DirectConnection);

  // What the window need not wait for comes once the event loop runs, after the first show.
  QTimer::singleShot(0, this, &MyWin::finish_start_up);
}

void MyWin::finish_start_up() {
  if (started_up_) return;
  started_up_ = true;
  // Decoding the icon loads an image plugin; the window manager takes the icon when it comes.
  setWindowIcon(QIcon(QString::fromStdString(settings::resource_path(files_, "image/logo.ico"))));
  // Platforms without a global hotkey (the tests' offscreen one) run without it.
  hotkey_ = desktop_->grab_hotkey("F4", [this] {
    QMetaObject::invokeMethod(
        this, [this] { btn->click(); }, Qt::QueuedConnection);
  });
  desktop_->on_capture_requested([this] { btn->click(); });
  // Where the desktop answers later (KDE's shortcut service), the line follows its answer.
  if (hotkey_ != nullptr) hotkey_->on_state_changed([this] { show_hotkey_notice(); });
  show_hotkey_notice();
}

void MyWin::show_hotkey_notice() {
  // A user whose F4 does nothing is told why, above the buttons that still work.
  const bool wayland_session = qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
  const QString current_desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
  const QString notice =
      hotkey_notice(desktop_->name(), hotkey_.get(), wayland_session, current_desktop);
  if (notice.isEmpty()) {
    if (hotkey_note != nullptr) hotkey_note->hide();
    return;
  }
  if (hotkey_note == nullptr) {
    hotkey_note = new QLabel(this);
    hotkey_note->setObjectName(QStringLiteral("hotkeyNote"));
    hotkey_note->setWordWrap(true);
    auto* row = new QHBoxLayout;
    row->addWidget(hotkey_note, 1);
    if (offers_gnome_shortcut(desktop_->name(), hotkey_.get(), wayland_session, current_desktop)) {
      add_shortcut_btn = new QPushButton(QStringLiteral("添加 F4 快捷键"), this);
      add_shortcut_btn->setObjectName(QStringLiteral("addShortcut"));
      add_shortcut_btn->setToolTip(
          QStringLiteral("在 GNOME 的 设置 → 键盘 → 自定义快捷键 中添加：按 F4 运行 "
                         "kesto-grab --capture"));
      connect(add_shortcut_btn, &QPushButton::clicked, this, &MyWin::add_gnome_shortcut);
      row->addWidget(add_shortcut_btn, 0, Qt::AlignTop);
    }
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, row);
  }
  hotkey_note->setText(notice);
  hotkey_note->show();
}

void MyWin::add_gnome_shortcut() {
  add_shortcut_btn->setEnabled(false);
  QPointer<MyWin> self = this;
  platform::add_gnome_shortcut(
      QStringLiteral("Kesto Grab"),
      platform::shell_word(QCoreApplication::applicationFilePath()) + QStringLiteral(" --capture"),
      QStringLiteral("F4"), [self](const platform::GnomeShortcutOutcome& outcome) {
        if (self == nullptr) return;
        self->hotkey_note->setText(gnome_shortcut_message(outcome));
        // Only a failure is worth another click: a second add finds the first.
        const bool again = outcome.kind == platform::GnomeShortcutOutcome::Kind::kFailed;
        self->add_shortcut_btn->setEnabled(again);
        self->add_shortcut_btn->setVisible(again);
      });
}

void MyWin::click_btn() { start_capture(false); }

void MyWin::click_btn2() { start_capture(true); }

void MyWin::start_capture(bool is_precision) {
  // The local engine's models load while the user drags: they are kept only while captures come.
  warm_engine();
  // An overlay still open already holds the screen as it is beneath both of them.
  const std::vector<QPixmap> screen_now = screenshot != nullptr && screenshot->isVisible()
                                              ? screenshot->snapshots()
                                              : std::vector<QPixmap>();
  // The newest capture wins: the recognition still under way is dropped with its overlay.
  end_recognising();
  // A settings fault stops everything here: no overlay, no engine, nothing sent.
  if (!settings_problems_.empty()) {
    show_note();
    QApplication::beep();
    return;
  }
  auto content_single = [this] { emit oksignal_content(); };
  screenshot = std::make_unique<ScreenShotsWin>(content_single, is_precision);
  screenshot->layout = orc_layout(display.layout);
  screenshot->codes = display.codes;
  screenshot->engine = engine;
  screenshot->recognition_started = [this] { show_recognising(); };
  screenshot->cancelled = [this] {
    if (desktop_->returns_after_cancel()) show_normal_at_home();
  };

  // Withdrawn and mapped again, the window is placed anew by the window manager: it comes back
  // where it was.
  if (isVisible() && !isMinimized()) home_ = pos();
  // The picture of the screen is taken only once this window is off it; the platform may take
  // its time (a portal asking the user), and a newer capture may have replaced this overlay.
  QPointer<MyWin> self = this;
  QPointer<ScreenShotsWin> overlay = screenshot.get();
  const auto show = [overlay](const std::vector<QPixmap>& screens) {
    if (overlay == nullptr) return;
    overlay->set_snapshots(screens);
    overlay->showFullScreen();
  };
  const platform::LeavingWindow leaving{windowHandle(),
                                        [self] {
                                          if (self != nullptr) self->hide();
                                        },
                                        [self] {
                                          if (self != nullptr) self->showMinimized();
                                        }};
  desktop_->leave_screen(leaving, [self, overlay, show, screen_now] {
    if (self == nullptr || overlay == nullptr) return;
    if (!screen_now.empty()) {
      show(screen_now);
      return;
    }
    self->desktop_->take_snapshot([self, overlay, show](const platform::Snapshot& snapshot) {
      if (self == nullptr || overlay == nullptr) return;
      if (snapshot.ok()) {
        show(snapshot.screens());
      } else {
        self->show_snapshot_failure(snapshot.message());
      }
    });
  });
}

void MyWin::show_snapshot_failure(const QString& message) {
  textEdit->setPlainText(is_add ? textEdit->toPlainText() + message : message);
  show_normal_at_home();
}

void MyWin::show_recognising() {
  if (!recognising_) {
    recognising_ = true;
    before_plain_ = textEdit->toPlainText();
    if (is_add) {
      append_text_step(textEdit, kRecognising);
    } else {
      replace_text_step(textEdit, kRecognising);
    }
  }
  textEdit->setReadOnly(true);
  btn_cancel->show();
  setCursor(Qt::BusyCursor);
  textEdit->viewport()->setCursor(Qt::BusyCursor);
  show_normal_at_home();
}

void MyWin::show_normal_at_home() {
  showNormal();
  if (home_) move(*home_);
}

void MyWin::end_recognising() {
  if (!recognising_) return;
  recognising_ = false;
  // The box was read-only since: the last step is "识别中…".
  take_back_step(textEdit);
  btn_cancel->hide();
  textEdit->setReadOnly(false);
  textEdit->viewport()->setCursor(Qt::IBeamCursor);
  unsetCursor();
}

void MyWin::click_btn3() { is_add = !is_add; }

// Esc stops a recognition from the main window too, not only from the overlay; the text box
// passes it on.
void MyWin::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && recognising_) {
    cancel_recognition();
    return;
  }
  QWidget::keyPressEvent(event);
}

void MyWin::cancel_recognition() {
  if (!recognising_) return;
  // The overlay owns the recognition: with it goes the exchange or the local engine's work.
  screenshot.reset();
  end_recognising();
}

// "识别中…" is no text to copy: while it shows, the text it stands in front of is copied.
void MyWin::click_btn_copy() {
  clipboard->setText(recognising_ ? before_plain_ : textEdit->toPlainText());
}

void MyWin::click_btn4() {
  update_config = std::make_unique<UpdateConfig>(files_, [this] { emit oksignal_update_config(); });
  update_config->show();
}

void MyWin::set_text_content() {
  const QString content =
      screenshot != nullptr && screenshot->content ? *screenshot->content : QString();
  const bool failed = screenshot != nullptr && screenshot->content_failed;
  end_recognising();
  // Plain text: a recognised "<b>" or "a < b" is text, not markup for Qt to render away. One
  // step of the box's history, a failure message too: Ctrl+Z brings the earlier text back.
  if (is_add) {
    append_text_step(textEdit, content);
  } else {
    replace_text_step(textEdit, content);
  }
  // A failure is no text to paste, whichever message it shows: the clipboard keeps what it held.
  if (display.auto_copy && !failed) {
    clipboard->setText(textEdit->toPlainText());
  }
  if (screenshot != nullptr) screenshot->close();
  show_normal_at_home();
}

void MyWin::read_config() {
  config = std::make_unique<settings::SettingsDocument>();
  const std::string path = settings::settings_file_path(files_);
  // Another user's settings folder is not read: the dialog says why.
  const settings::Status usable = settings::check_location(files_);
  if (usable) config->load(path);
  settings_problems_ =
      usable ? settings::check_settings_file(path) : std::vector<std::string>{usable.message};
  QFile file(QString::fromStdString(path));
  settings_text_ = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  // A missing or broken file, or one without the "kesto" triple, gives an engine whose every
  // recognition shows the failure message; the dialog can still write the file.
  display = settings::read_display_settings(*config);
  show_note();
  // The engine replaced goes once the new one has started: language data they both use stays
  // loaded instead of being ended and loaded again.
  const std::shared_ptr<orc::Engine> previous = std::move(engine);
  // A faulty file makes no engine: what it would choose is not what the user meant.
  if (settings_problems_.empty()) obtain_engine(path);
  if (!settings_watch_) watch_settings(path);
  // A switch to the local engine in the dialog: its data loads now, not at the next capture.
  if (isVisible()) warm_engine();
}

void MyWin::watch_settings(const std::string& path) {
  settings_watch_ = std::make_unique<SettingsWatch>(QString::fromStdString(path), [this, path] {
    QFile file(QString::fromStdString(path));
    const QString now =
        file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    if (now != settings_text_) read_config();
  });
}

void MyWin::show_note() {
  if (note_label == nullptr) return;  // read_config runs once before the widgets exist
  if (!settings_problems_.empty()) {
    QString line = QStringLiteral("配置有误，改正前不会识别：") +
                   QString::fromStdString(settings_problems_.front());
    if (settings_problems_.size() > 1) {
      line += QStringLiteral("（另有 %1 处）").arg(settings_problems_.size() - 1);
    }
    note_label->setText(line);
    // Every fault, where the line has room for the first only.
    QStringList all{QString::fromStdString(files_.settings_file)};
    for (const std::string& problem : settings_problems_) all << QString::fromStdString(problem);
    note_label->setToolTip(all.join(QLatin1Char('\n')));
    note_label->setVisible(true);
    return;
  }
  note_label->clear();
  note_label->setToolTip(QString());
  note_label->setVisible(false);
}

void MyWin::obtain_engine(const std::string& settings_path) {
  engine = orc::make_engine_on_demand(*config, settings_path);
}

namespace {
// The engine a warm-up uses crosses to the pool's thread through this lock, which
// ThreadSanitizer sees; QThreadPool's own is a futex it does not.
std::mutex warm_hand_over;
}  // namespace

void MyWin::warm_engine() {
  if (!engine) return;
  // The first warm-up loads the engines' module (tens of milliseconds): not on the GUI thread.
  std::function<void()> warm = [held = engine] {
    { std::lock_guard<std::mutex> taken(warm_hand_over); }
    held->warm();
  };
  { std::lock_guard<std::mutex> handed(warm_hand_over); }
  QThreadPool::globalInstance()->start(std::move(warm));
}
