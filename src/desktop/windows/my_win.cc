#include "windows/my_win.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "capture/leave_screen.h"
#include "hotkey_notice.h"
#include "orc/engine_module.h"
#include "settings/resource_path.h"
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

MyWin::MyWin() : QWidget(nullptr) {
  is_add = false;
  setWindowFlags(Qt::WindowStaysOnTopHint);
  read_config();
  clipboard = QApplication::clipboard();
  initUi();
}

MyWin::~MyWin() {
  // The hotkey thread posts to this window: stop it before anything else goes.
  hotkey_.reset();
  // The overlay's recognition is cancelled with it; its thread must end before the application.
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

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btn);
  buttons->addWidget(btn2);
  buttons->addWidget(btn3);
  buttons->addWidget(btn_copy);
  buttons->addWidget(btn4);
  buttons->addStretch(1);

  textEdit = new QTextEdit(this);
  textEdit->setObjectName(QStringLiteral("textEdit"));

  note_label = new QLabel(this);
  note_label->setObjectName(QStringLiteral("note"));
  note_label->setWordWrap(true);
  note_label->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* layout = new QVBoxLayout;
  layout->addWidget(textEdit);
  layout->addLayout(buttons);
  layout->addWidget(note_label);
  setLayout(layout);
  show_display_note();

  connect(this, &MyWin::oksignal_content, this, &MyWin::set_text_content, Qt::DirectConnection);
  connect(this, &MyWin::oksignal_update_config, this, &MyWin::read_config, Qt::DirectConnection);

  // What the window need not wait for comes once the event loop runs, after the first show.
  QTimer::singleShot(0, this, &MyWin::finish_start_up);
}

void MyWin::finish_start_up() {
  if (started_up_) return;
  started_up_ = true;
  // Decoding the icon loads an image plugin; the window manager takes the icon when it comes.
  setWindowIcon(QIcon(QString::fromStdString(settings::resource_path("image/logo.ico"))));
  // The hotkey is an X11 one; other platforms (the tests' offscreen one) run without it.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    hotkey_ = std::make_unique<GlobalHotkey>("F4", [this] {
      QMetaObject::invokeMethod(
          this, [this] { btn->click(); }, Qt::QueuedConnection);
    });
  }
  // A user whose F4 does nothing is told why, above the buttons that still work.
  const QString notice =
      hotkey_notice(QGuiApplication::platformName(), hotkey_.get(),
                    qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland"));
  if (!notice.isEmpty()) {
    hotkey_note = new QLabel(notice, this);
    hotkey_note->setObjectName(QStringLiteral("hotkeyNote"));
    hotkey_note->setWordWrap(true);
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, hotkey_note);
  }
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
  end_recognising(true);
  auto content_single = [this] { emit oksignal_content(); };
  screenshot =
      std::make_unique<ScreenShotsWin>(APP_ID, API_KEY, SECRET_KEY, content_single, is_precision);
  screenshot->layout = orc_layout(display.layout);
  screenshot->engine = engine;
  screenshot->recognition_started = [this] { show_recognising(); };
  screenshot->set_snapshots(screen_now);

  // Withdrawn and mapped again, the window is placed anew by the window manager: it comes back
  // where it was.
  if (isVisible() && !isMinimized()) home_ = pos();
  // The overlay takes its picture of the screen as it is shown: only once this window is off it.
  QPointer<ScreenShotsWin> overlay = screenshot.get();
  leave_screen(this, [overlay] {
    if (overlay != nullptr) overlay->showFullScreen();
  });
}

void MyWin::show_recognising() {
  if (!recognising_) {
    recognising_ = true;
    before_plain_ = textEdit->toPlainText();
    before_html_ = textEdit->toHtml();
  }
  textEdit->setReadOnly(true);
  textEdit->setPlainText(is_add ? before_plain_ + kRecognising : kRecognising);
  setCursor(Qt::BusyCursor);
  textEdit->viewport()->setCursor(Qt::BusyCursor);
  show_normal_at_home();
}

void MyWin::show_normal_at_home() {
  showNormal();
  if (home_) move(*home_);
}

void MyWin::end_recognising(bool restore) {
  if (!recognising_) return;
  recognising_ = false;
  if (restore) textEdit->setHtml(before_html_);
  textEdit->setReadOnly(false);
  textEdit->viewport()->setCursor(Qt::IBeamCursor);
  unsetCursor();
}

void MyWin::click_btn3() { is_add = !is_add; }

void MyWin::click_btn_copy() { clipboard->setText(textEdit->toPlainText()); }

void MyWin::click_btn4() {
  update_config = std::make_unique<UpdateConfig>([this] { emit oksignal_update_config(); });
  update_config->show();
}

void MyWin::set_text_content() {
  const QString content =
      screenshot != nullptr && screenshot->content ? *screenshot->content : QString();
  const bool failed = screenshot != nullptr && screenshot->content_failed;
  const QString before = recognising_ ? before_plain_ : textEdit->toPlainText();
  end_recognising(false);
  // Plain text: a recognised "<b>" or "a < b" is text, not markup for Qt to render away.
  textEdit->setPlainText(is_add ? before + content : content);
  // A failure is no text to paste, whichever message it shows: the clipboard keeps what it held.
  if (display.auto_copy && !failed) {
    clipboard->setText(textEdit->toPlainText());
  }
  if (screenshot != nullptr) screenshot->close();
  show_normal_at_home();
}

void MyWin::read_config() {
  config = std::make_unique<settings::SettingsDocument>();
  const std::string path = settings::settings_file_path();
  // Another user's settings folder is not read: the dialog says why.
  if (settings::settings_file_status()) config->load(path);
  // A missing or broken file, or one without the "kesto" triple, leaves the triple empty: every
  // recognition then shows the failure message, and the dialog can still write the file.
  const std::optional<settings::Credentials> credentials = settings::read_credentials(*config);
  APP_ID = credentials ? QString::fromStdString(credentials->APP_ID) : QString();
  API_KEY = credentials ? QString::fromStdString(credentials->API_KEY) : QString();
  SECRET_KEY = credentials ? QString::fromStdString(credentials->SECRET_KEY) : QString();
  service = settings::read_service_settings(*config, path);
  display = settings::read_display_settings(*config);
  show_display_note();
  // The engine replaced goes once the new one has started: language data they both use stays
  // loaded instead of being ended and loaded again.
  const std::shared_ptr<orc::Engine> previous = std::move(engine);
  obtain_engine(path);
  // A switch to the local engine in the dialog: its data loads now, not at the next capture.
  if (isVisible()) warm_engine();
}

void MyWin::show_display_note() {
  if (note_label == nullptr) return;  // read_config runs once before the widgets exist
  QStringList parts;
  for (const auto& ignored : display.ignored) {
    parts << QStringLiteral("%1 的值%2，按默认值 %3 处理")
                 .arg(QString::fromStdString(ignored.key),
                      ignored.value ? QStringLiteral("无法识别") : QStringLiteral("无法读取"),
                      QString::fromUtf8(settings::default_text(ignored.key)));
  }
  note_label->setText(parts.isEmpty()
                          ? QString()
                          : QStringLiteral("配置 [display] 中 ") +
                                parts.join(QStringLiteral("；")) + QStringLiteral("。"));
  note_label->setVisible(!parts.isEmpty());
}

void MyWin::obtain_engine(const std::string& settings_path) {
  engine = orc::make_engine_on_demand(*config, settings_path,
                                      orc::engine_module_paths_of_this_program());
}

void MyWin::warm_engine() {
  if (engine) engine->warm();
}
