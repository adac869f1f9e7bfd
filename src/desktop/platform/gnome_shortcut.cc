/*
 * Adds a custom keyboard shortcut to GNOME by running gsettings, and quotes a program's path for a
 * shell. A ShortcutAdder reads the list of custom shortcuts, stops if its own entry is listed,
 * compares the key of each listed entry with the wanted one, and writes only when none has it.
 * Each run starts the next from its finished handler, so the caller is not blocked and an event
 * loop must be running. Every way out of the chain goes through finish, which answers the caller
 * once.
 */
#include "platform/gnome_shortcut.h"

#include <utility>

#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

namespace platform {
namespace {

const QString kMediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kList = QStringLiteral("custom-keybindings");
// The program's own entry: a fixed path, so that a second click finds it.
const QString kOurPath =
    QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/kesto-grab/");

QString entry_schema(const QString& path) {
  return kMediaKeys + QStringLiteral(".custom-keybinding:") + path;
}

// The strings of a value gsettings prints: "@as []", "['/a/', '/b/']", "'F4'", "\"it's\"".
QStringList strings_in(const QString& text) {
  // What stands outside quotes, such as "@as", brackets and commas, is skipped, so "@as []" gives
  // an empty list.
  QStringList found;
  for (int i = 0; i < text.size(); ++i) {
    const QChar quote = text[i];
    if (quote != QLatin1Char('\'') && quote != QLatin1Char('"')) continue;
    QString value;
    // Ends with i on the closing quote; the outer loop's ++i then steps past it, or it would open
    // another string.
    for (++i; i < text.size() && text[i] != quote; ++i) {
      // A backslash is dropped and the character after it kept as it is, so an escaped quote does
      // not end the string.
      if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) ++i;
      value += text[i];
    }
    found << value;
  }
  return found;
}

// A string as GVariant text, which `gsettings set` reads.
QString gvariant_string(const QString& value) {
  QString escaped = value;
  // Backslashes first: done second, this would also double the ones put before quotes. The value
  // it's becomes 'it\'s'.
  escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
  return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString gvariant_strings(const QStringList& values) {
  QStringList quoted;
  for (const QString& value : values) quoted << gvariant_string(value);
  return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// One gsettings run after another, each from the event loop; deletes itself when done.
class ShortcutAdder : public QObject {
 public:
  // Takes no parent: finish disposes of the object through deleteLater, so it must be made with
  // new.
  ShortcutAdder(QString name, QString command, QString binding,
                std::function<void(GnomeShortcutOutcome)> done)
      : name_(std::move(name)),
        command_(std::move(command)),
        binding_(std::move(binding)),
        done_(std::move(done)) {}

  void start() {
    run({QStringLiteral("get"), kMediaKeys, kList}, [this](const QString& out) {
      paths_ = strings_in(out);
      // Being in the list is enough: the name, command and key stored in the entry are not
      // compared with the ones asked for.
      if (paths_.contains(kOurPath)) {
        finish({GnomeShortcutOutcome::Kind::kAlreadyThere, QString()});
        return;
      }
      check(0);
    });
  }

 private:
  // Whether the custom shortcut at paths_[index] or any after it has our key.
  void check(int index) {
    // Past the last entry, or at once for an empty list: nobody holds the key.
    if (index == paths_.size()) {
      write();
      return;
    }
    const QString schema = entry_schema(paths_[index]);
    run({QStringLiteral("get"), schema, QStringLiteral("binding")},
        [this, index, schema](const QString& out) {
          const QStringList binding = strings_in(out);
          // The whole text is compared, ignoring case: "f4" counts as F4, "<Ctrl>F4" does not.
          if (binding.isEmpty() ||
              binding.front().trimmed().compare(binding_, Qt::CaseInsensitive) != 0) {
            check(index + 1);
            return;
          }
          run({QStringLiteral("get"), schema, QStringLiteral("name")}, [this](const QString& out) {
            // value(0) gives an empty name when the output holds no string.
            finish({GnomeShortcutOutcome::Kind::kTaken, strings_in(out).value(0)});
          });
        });
  }

  // The entry first, then the list that names it: GNOME never sees an entry half written.
  void write() {
    const QString schema = entry_schema(kOurPath);
    run({QStringLiteral("set"), schema, QStringLiteral("name"), gvariant_string(name_)},
        [this, schema](const QString&) {
          run({QStringLiteral("set"), schema, QStringLiteral("command"), gvariant_string(command_)},
              [this, schema](const QString&) {
                run({QStringLiteral("set"), schema, QStringLiteral("binding"),
                     gvariant_string(binding_)},
                    [this](const QString&) {
                      // The set replaces the whole list, so the paths read at the start are
                      // written back with ours at the end; leaving them out would drop the user's
                      // other shortcuts.
                      run({QStringLiteral("set"), kMediaKeys, kList,
                           gvariant_strings(paths_ + QStringList{kOurPath})},
                          [this](const QString&) {
                            finish({GnomeShortcutOutcome::Kind::kAdded, QString()});
                          });
                    });
              });
        });
  }

  // `then` gets the standard output, and only after a normal exit with code 0; any other end
  // finishes the whole chain as kFailed.
  void run(const QStringList& arguments, std::function<void(const QString&)> then) {
    auto* process = new QProcess(this);
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
      // A program that failed to start sends no finished(), so that case is answered here. A crash
      // sends both signals and is left to the other handler.
      if (error != QProcess::FailedToStart) return;  // finished() reports the rest
      process->deleteLater();
      finish({GnomeShortcutOutcome::Kind::kFailed, QStringLiteral("找不到 gsettings 命令")});
    });
    connect(
        process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
        [this, process, then = std::move(then)](int code, QProcess::ExitStatus status) {
          process->deleteLater();
          if (status != QProcess::NormalExit || code != 0) {
            // Only the first line of the error output is passed on as the reason.
            const QString why =
                QString::fromUtf8(process->readAllStandardError()).trimmed().section('\n', 0, 0);
            finish({GnomeShortcutOutcome::Kind::kFailed,
                    why.isEmpty() ? QStringLiteral("gsettings 出错") : why});
            return;
          }
          then(QString::fromUtf8(process->readAllStandardOutput()));
        });
    process->start(QStringLiteral("gsettings"), arguments);
  }

  void finish(GnomeShortcutOutcome outcome) {
    // An empty done_ marks the answer as given; a second call does nothing.
    if (!done_) return;
    const auto done = std::move(done_);
    // A moved-from std::function is in an unspecified state, so it is emptied explicitly for the
    // check above.
    done_ = nullptr;
    // Not a plain delete: this runs inside a signal handler of a QProcess that is a child of this
    // object.
    deleteLater();
    done(std::move(outcome));
  }

  const QString name_;
  const QString command_;
  const QString binding_;
  std::function<void(GnomeShortcutOutcome)> done_;
  QStringList paths_;  // the custom shortcuts already there, kept in their order
};

}  // namespace

void add_gnome_shortcut(const QString& name, const QString& command, const QString& binding,
                        std::function<void(GnomeShortcutOutcome)> done) {
  (new ShortcutAdder(name, command, binding, std::move(done)))->start();
}

// A path of harmless characters comes back unchanged. Anything else, the empty string included, is
// put in single quotes, and a quote inside closes them, adds an escaped one and opens them again:
// it's becomes 'it'\''s'.
QString shell_word(const QString& program) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+:@%=-]+$"));
  if (plain.match(program).hasMatch()) return program;
  QString quoted = program;
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace platform
