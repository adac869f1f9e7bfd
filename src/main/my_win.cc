#include "my_win.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QMetaObject>
#include <QPointer>
#include <QVBoxLayout>

#include "kesto_engine.h"
#include "leave_screen.h"
#include "recognition_task.h"
#include "resource_path.h"

namespace {

const QString kRecognising = QStringLiteral("识别中…");
// Closing the window during a recognition must end the program promptly: the engines abandon
// their exchanges within a poll interval.
constexpr int kShutdownWaitMs = 800;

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
  setWindowIcon(QIcon(QString::fromStdString(settings::resource_path("image/logo.ico"))));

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

  auto* layout = new QVBoxLayout;
  layout->addWidget(textEdit);
  layout->addLayout(buttons);
  setLayout(layout);

  connect(this, &MyWin::oksignal_content, this, &MyWin::set_text_content, Qt::DirectConnection);
  connect(this, &MyWin::oksignal_update_config, this, &MyWin::read_config, Qt::DirectConnection);

  // The hotkey is an X11 one; other platforms (the tests' offscreen one) run without it.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    hotkey_ = std::make_unique<GlobalHotkey>("F4", [this] {
      QMetaObject::invokeMethod(
          this, [this] { btn->click(); }, Qt::QueuedConnection);
    });
  }
}

void MyWin::click_btn() { start_capture(false); }

void MyWin::click_btn2() { start_capture(true); }

void MyWin::start_capture(bool is_precision) {
  // An overlay still open already holds the screen as it is beneath both of them.
  const std::vector<QPixmap> screen_now = screenshot != nullptr && screenshot->isVisible()
                                              ? screenshot->snapshots()
                                              : std::vector<QPixmap>();
  // The newest capture wins: the recognition still under way is dropped with its overlay.
  end_recognising(true);
  auto content_single = [this] { emit oksignal_content(); };
  screenshot =
      std::make_unique<ScreenShotsWin>(APP_ID, API_KEY, SECRET_KEY, content_single, is_precision);
  screenshot->engine = engine != nullptr ? engine : make_engine();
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

std::shared_ptr<orc::Engine> MyWin::make_engine() const {
  zorv::ZorvOcr::Config client;
  client.base_url = service.base_url;
  client.ca_file = service.ca_file;
  return std::make_shared<orc::KestoEngine>(APP_ID.toStdString(), API_KEY.toStdString(),
                                            SECRET_KEY.toStdString(), std::move(client));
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
  const QString before = recognising_ ? before_plain_ : textEdit->toPlainText();
  end_recognising(false);
  textEdit->setText(is_add ? before + content : content);
  if (screenshot != nullptr) screenshot->close();
  show_normal_at_home();
}

void MyWin::read_config() {
  config = std::make_unique<settings::SettingsDocument>();
  const std::string path = settings::resource_path("config/config.ini");
  config->load(path);
  // A missing or broken file, or one without the "kesto" triple, leaves the triple empty: every
  // recognition then shows the failure message, and the dialog can still write the file.
  const std::optional<settings::Credentials> credentials = settings::read_credentials(*config);
  APP_ID = credentials ? QString::fromStdString(credentials->APP_ID) : QString();
  API_KEY = credentials ? QString::fromStdString(credentials->API_KEY) : QString();
  SECRET_KEY = credentials ? QString::fromStdString(credentials->SECRET_KEY) : QString();
  service = settings::read_service_settings(*config, path);
}
