/*
 * Drives and observes a running sway session by spawning command-line tools, plus one D-Bus call
 * to the screenshot portal. Queries turn swaymsg's JSON into outputs and windows in layout
 * coordinates, and the same coordinates feed the pointer helper, whose motion is scaled to the
 * size of the whole layout. Nothing is cached: each query asks sway again, so waiting for a state
 * means polling. Failures come back as false, nullopt or an empty list, and it is up to the caller
 * to assert on them.
 */
#include "sway_desktop.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

#include <gtest/gtest.h>

#include "desktop.h"

namespace wayland {

std::optional<int> skip_without_sway() {
  if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsEmpty("SWAYSOCK")) {
    std::printf("SKIP: not on a sway desktop; run it under scripts/wayland-session.sh\n");
    return 77;
  }
  for (const char* tool : {"swaymsg", "wtype", "wl-paste", "wl-copy"}) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) {
      std::printf("SKIP: %s is not installed (scripts/deps.sh --test installs it)\n", tool);
      return 77;
    }
  }
  return std::nullopt;
}

int run_sway_suite(int argc, char** argv) {
  // The check comes before QApplication is built, because Qt aborts the process when it can't
  // reach a display, and the exit code 77 would be lost.
  if (const auto skip = skip_without_sway()) return *skip;
  QApplication app(argc, argv);
  QApplication::setStyle("Fusion");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

namespace {

// nullopt means the command failed. Output that isn't JSON gives a null document instead, which
// callers read as an empty array or object and so as no outputs or windows.
std::optional<QJsonDocument> swaymsg(const QString& type) {
  const auto out = e2e::run("swaymsg", {"-r", "-t", type});
  if (!out) return std::nullopt;
  return QJsonDocument::fromJson(out->toUtf8());
}

// Missing keys read as 0, so an absent rectangle becomes an empty one at the origin.
QRect rect_of(const QJsonValue& value) {
  const QJsonObject r = value.toObject();
  return QRect(r["x"].toInt(), r["y"].toInt(), r["width"].toInt(), r["height"].toInt());
}

// Every view under `node`, each with the name of the output it lies on.
void collect_views(const QJsonObject& node, const QString& output, std::vector<Window>& found) {
  const QString type = node["type"].toString();
  // An output node replaces the inherited name for everything below it; other nodes pass it on
  // unchanged.
  const QString here = type == "output" ? node["name"].toString() : output;
  if (node.contains("pid") && (type == "con" || type == "floating_con")) {
    Window window;
    window.pid = static_cast<qint64>(node["pid"].toDouble());
    window.output = here;
    const QRect outer = rect_of(node["rect"]);
    const QRect inner = rect_of(node["window_rect"]);
    // window_rect is relative to rect. With rect 644x504 at (1280,0) and window_rect 640x480 at
    // (2,22), the content lies at (1282,22). The border below is 504-22-480 = 2 and the one on the
    // right 644-2-640 = 2, so the window counts as laid out.
    window.rect = QRect(outer.topLeft() + inner.topLeft(), inner.size());
    // Right after mapping sway lists a window with its title bar still inside its rect: the
    // border below the content then differs from the one on its right.
    window.laid_out =
        outer.height() - inner.y() - inner.height() == outer.width() - inner.x() - inner.width();
    window.fullscreen = node["fullscreen_mode"].toInt() != 0;
    window.focused = node["focused"].toBool();
    found.push_back(window);
  }
  for (const char* children : {"nodes", "floating_nodes"}) {
    for (const QJsonValue& child : node[children].toArray()) {
      collect_views(child.toObject(), here, found);
    }
  }
}

}  // namespace

std::vector<Output> outputs() {
  std::vector<Output> found;
  const auto doc = swaymsg("get_outputs");
  if (!doc) return found;
  for (const QJsonValue& value : doc->array()) {
    const QJsonObject o = value.toObject();
    if (!o["active"].toBool()) continue;
    found.push_back(
        {o["name"].toString(), rect_of(o["rect"]), o["scale"].toDouble(), o["focused"].toBool()});
  }
  return found;
}

QRect layout() {
  QRect box;
  // Uniting with a null QRect yields the other one, so the first output sets the box. 1280x800 at
  // (0,0) and 1024x768 at (1280,0) give 2304x800; with no outputs the box stays empty.
  for (const Output& output : outputs()) box |= output.rect;
  return box;
}

std::vector<Window> windows() {
  std::vector<Window> found;
  if (const auto doc = swaymsg("get_tree")) collect_views(doc->object(), QString(), found);
  return found;
}

std::vector<Window> windows_of(qint64 pid) {
  std::vector<Window> found;
  for (const Window& window : windows()) {
    if (window.pid == pid) found.push_back(window);
  }
  return found;
}

std::optional<Window> start_pattern(e2e::Child& pattern, const QStringList& arguments) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "wayland");
  pattern.setProcessEnvironment(environment);
  // The place it is given means nothing on Wayland; sway places it.
  pattern.start(KESTO_PATTERN_WINDOW, arguments + QStringList{"0", "0"});
  if (!pattern.waitForStarted()) return std::nullopt;
  const bool painted = e2e::wait_until(
      [&] {
        // No event loop runs here, so this call is what takes in the child's output. A complete
        // line from the child is the sign that it has painted.
        pattern.waitForReadyRead(25);
        return pattern.canReadLine();
      },
      e2e::kWindowTimeoutMs);
  if (!painted) return std::nullopt;
  // sway may still place and decorate a window it already lists: its place must hold for one
  // poll.
  std::optional<Window> before;
  const bool settled = e2e::wait_until(
      [&] {
        const auto mine = windows_of(pattern.processId());
        std::optional<Window> now;
        // Anything but exactly one laid-out, non-empty window leaves `now` unset.
        if (mine.size() == 1 && mine.front().laid_out && !mine.front().rect.isEmpty()) {
          now = mine.front();
        }
        const bool same =
            now && before && now->rect == before->rect && now->output == before->output;
        // Stored even when unset, so a poll without a usable window restarts the comparison. On
        // success it holds the newest reading, which is what gets returned.
        before = now;
        return same;
      },
      e2e::kWindowTimeoutMs);
  if (!settled) return std::nullopt;
  return before;
}

bool sway(const QString& command) {
  const auto out = e2e::run("swaymsg", {"-r", command});
  if (!out) return false;
  for (const QJsonValue& result : QJsonDocument::fromJson(out->toUtf8()).array()) {
    if (!result.toObject()["success"].toBool()) return false;
  }
  return true;
}

bool pointer(const QStringList& actions) {
  const QRect box = layout();
  // The helper is told only a size, such as 2304x800, and not an origin. A layout starting
  // elsewhere than (0,0) would shift every position, so it is refused.
  if (box.isEmpty() || box.topLeft() != QPoint(0, 0)) return false;
  return e2e::run(KESTO_WL_POINTER,
                  QStringList{QString("%1x%2").arg(box.width()).arg(box.height())} + actions)
      .has_value();
}

namespace {

QStringList move_action(QPoint at) {
  return {"move", QString::number(at.x()), QString::number(at.y())};
}

}  // namespace

bool move_to(QPoint at) { return pointer(move_action(at)); }

bool click(QPoint at) {
  return pointer(move_action(at) + QStringList{"pause", "50", "press", "pause", "50", "release"});
}

bool drag(QPoint from, QPoint to) {
  const QStringList pause = {"pause", "50"};
  // The stop halfway gives the target a motion with the button held before the end point: from
  // (10,10) to (110,50) it passes (60,30).
  return pointer(move_action(from) + pause + QStringList{"press"} + pause +
                 move_action((from + to) / 2) + pause + move_action(to) + pause +
                 QStringList{"release"});
}

bool key(const QString& name) { return e2e::run("wtype", {"-s", "200", "-k", name}).has_value(); }

std::optional<QString> clipboard_text() { return e2e::run("wl-paste", {"--no-newline"}); }

bool clear_clipboard() { return e2e::run("wl-copy", {"--clear"}).has_value(); }

namespace {

// Catches the portal request's Response signal.
class Response : public QObject {
  Q_OBJECT
 public:
  // Empty until the signal arrives, which is how the waiting loop tells no answer from code 0,
  // success.
  std::optional<uint> code;
  QVariantMap results;

 public slots:
  // The parameter types must stay in step with the SLOT() string in portal_screenshot(), which is
  // matched at run time and not by the compiler.
  void arrived(uint response, const QVariantMap& values) {
    code = response;
    results = values;
  }
};

}  // namespace

std::optional<QImage> portal_screenshot(int timeout_ms) {
  // Counts up so that each request has its own path, and a late answer to an earlier one can't be
  // taken for this one's.
  static int requests = 0;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return std::nullopt;
  // The request's object path is known before the call: subscribe first, so that a quick
  // answer is not lost.
  const QString token = QString("kesto_test_%1").arg(++requests);
  // The portal builds the path from the caller's unique bus name without its colon and with dots
  // as underscores: ":1.42" becomes "1_42", and the first request ends in "1_42/kesto_test_1".
  const QString sender = bus.baseService().mid(1).replace('.', '_');
  const QString path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
  Response response;
  if (!bus.connect("org.freedesktop.portal.Desktop", path, "org.freedesktop.portal.Request",
                   "Response", &response, SLOT(arrived(uint, QVariantMap)))) {
    return std::nullopt;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Screenshot", "Screenshot");
  // handle_token must be the same token as in the subscribed path, or the answer arrives on
  // another object.
  call << QString() << QVariantMap{{"handle_token", token}, {"interactive", false}};
  // The reply only confirms that the request was made; the picture's location follows in the
  // signal. The wait for that signal has its own timeout_ms, counted from here.
  const QDBusMessage reply = bus.call(call, QDBus::Block, timeout_ms);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    std::printf("portal: %s\n", qPrintable(reply.errorMessage()));
    return std::nullopt;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!response.code && std::chrono::steady_clock::now() < deadline) {
    // Delivers the signal to `response`; without it `code` would stay empty until the deadline.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 25);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!response.code || *response.code != 0) return std::nullopt;
  const QString file = QUrl(response.results["uri"].toString()).toLocalFile();
  QImage image(file);
  // The pixels are already in memory, so the file can go. It is removed even when it didn't load,
  // leaving nothing for the next call to read by mistake.
  QFile::remove(file);
  if (image.isNull()) return std::nullopt;
  return image;
}

}  // namespace wayland

#include "sway_desktop.moc"
