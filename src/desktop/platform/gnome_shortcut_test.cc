// Adding the program's F4 to GNOME's custom keyboard shortcuts, with the real gsettings and
// GNOME's schema (gnome-settings-daemon-common), on a settings file of the test's own: the
// shortcuts already there are kept, ours is added once, and a key another shortcut holds is
// left alone.

#include <optional>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/gnome_shortcut.h"

namespace {

const QString kMediaKeys = "org.gnome.settings-daemon.plugins.media-keys";
const QString kBase = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
// Has to match kOurPath in gnome_shortcut.cc, which lies in an unnamed namespace and cannot be
// used from here.
const QString kOurs = kBase + "kesto-grab/";

// What gsettings prints for a key; fails the test when it cannot run.
QString gsettings_get(const QString& schema, const QString& key) {
  QProcess process;
  process.start("gsettings", {"get", schema, key});
  if (!process.waitForFinished(10000) || process.exitCode() != 0) return "<gsettings failed>";
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// No shell is involved, so `value` must already be GVariant text with its own quotes. A gsettings
// that cannot start or crashes gives a negative result and so counts as false too.
bool gsettings_set(const QString& schema, const QString& key, const QString& value) {
  return QProcess::execute("gsettings", {"set", schema, key, value}) == 0;
}

QString entry(const QString& path) { return kMediaKeys + ".custom-keybinding:" + path; }

// A custom shortcut already there.
struct Existing {
  QString path;
  QString name;
  QString binding;
};

}  // namespace

// Lets QTest::addColumn and QFETCH carry these types in the data tables.
Q_DECLARE_METATYPE(Existing)
Q_DECLARE_METATYPE(platform::GnomeShortcutOutcome::Kind)

class GnomeShortcutTest : public QObject {
  Q_OBJECT

 private:
  std::optional<QTemporaryDir> config_;

  // Turns the callback into a return value: the event loop runs here until the answer comes, for
  // at most 20 seconds. Both failures of the wait are reported as kFailed with a detail of their
  // own, so a comparison shows which one it was.
  static platform::GnomeShortcutOutcome add(const QString& command) {
    std::optional<platform::GnomeShortcutOutcome> outcome;
    platform::add_gnome_shortcut("Kesto Grab", command, "F4",
                                 [&](platform::GnomeShortcutOutcome got) { outcome = got; });
    // Never before this returns: the caller's window is not kept waiting.
    if (outcome) return {platform::GnomeShortcutOutcome::Kind::kFailed, "answered at once"};
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 20000)) {
      return {platform::GnomeShortcutOutcome::Kind::kFailed, "no answer"};
    }
    return *outcome;
  }

 private slots:
  void initTestCase() {
    // The gsettings processes, the test's own and the program's, inherit this environment. The
    // keyfile backend stores settings in a plain file below XDG_CONFIG_HOME, so the user's real
    // shortcuts stay out of it.
    qputenv("GSETTINGS_BACKEND", "keyfile");
    QVERIFY2(QProcess::execute("gsettings", {"list-keys", kMediaKeys}) == 0,
             "gsettings and GNOME's media-keys schema are needed: scripts/deps.sh --test installs "
             "libglib2.0-bin and gnome-settings-daemon-common");
  }

  // A settings file of each case's own.
  void init() {
    // emplace removes the folder of the case before and makes a new one, so no shortcut carries
    // over.
    config_.emplace();
    QVERIFY(config_->isValid());
    qputenv("XDG_CONFIG_HOME", config_->path().toUtf8());
  }

  void adds_once_and_keeps_the_others_data() {
    QTest::addColumn<QList<Existing>>("existing");
    QTest::addColumn<platform::GnomeShortcutOutcome::Kind>("kind");
    QTest::addColumn<QString>("detail");
    using Kind = platform::GnomeShortcutOutcome::Kind;
    const Existing terminal{kBase + "custom0/", "Terminal", "<Super>t"};
    QTest::newRow("none before") << QList<Existing>{} << Kind::kAdded << "";
    // "<Ctrl>F4" contains F4 but is another key, so a search for part of the text would wrongly
    // report it as taken.
    QTest::newRow("others kept") << QList<Existing>{terminal,
                                                    {kBase + "custom1/", "Mail", "<Ctrl>F4"}}
                                 << Kind::kAdded << "";
    // The holder comes second, so the search has to go on past the first entry; the detail
    // expected is the holder's name.
    QTest::newRow("F4 taken") << QList<Existing>{terminal, {kBase + "custom1/", "Notes", "F4"}}
                              << Kind::kTaken << "Notes";
  }
  void adds_once_and_keeps_the_others() {
    QFETCH(QList<Existing>, existing);
    QFETCH(platform::GnomeShortcutOutcome::Kind, kind);
    QFETCH(QString, detail);
    QStringList paths;
    for (const Existing& shortcut : existing) {
      // The single quotes make the text a GVariant string; the names and keys in the table need no
      // escaping.
      QVERIFY(gsettings_set(entry(shortcut.path), "name", "'" + shortcut.name + "'"));
      QVERIFY(gsettings_set(entry(shortcut.path), "binding", "'" + shortcut.binding + "'"));
      paths << "'" + shortcut.path + "'";
    }
    if (!paths.isEmpty()) {
      QVERIFY(gsettings_set(kMediaKeys, "custom-keybindings", "[" + paths.join(", ") + "]"));
    }
    // Read back rather than built from `paths`, because gsettings prints an empty list as "@as
    // []".
    const QString before = gsettings_get(kMediaKeys, "custom-keybindings");

    const platform::GnomeShortcutOutcome first = add("/usr/bin/kesto-grab --capture");
    QCOMPARE(first.kind, kind);
    QCOMPARE(first.detail, detail);
    if (kind == platform::GnomeShortcutOutcome::Kind::kTaken) {
      // Nothing may have been written: the list is as before, and our entry still has the schema's
      // default key, an empty string.
      QCOMPARE(gsettings_get(kMediaKeys, "custom-keybindings"), before);
      QCOMPARE(gsettings_get(entry(kOurs), "binding"), QString("''"));
      return;
    }
    // Ours is expected last, after the others in their old order; with none before, the list holds
    // our path alone.
    paths << "'" + kOurs + "'";
    QCOMPARE(gsettings_get(kMediaKeys, "custom-keybindings"), "[" + paths.join(", ") + "]");
    QCOMPARE(gsettings_get(entry(kOurs), "name"), QString("'Kesto Grab'"));
    QCOMPARE(gsettings_get(entry(kOurs), "command"), QString("'/usr/bin/kesto-grab --capture'"));
    QCOMPARE(gsettings_get(entry(kOurs), "binding"), QString("'F4'"));
    // Their entries must be untouched as well, not only their places in the list.
    for (const Existing& shortcut : existing) {
      QCOMPARE(gsettings_get(entry(shortcut.path), "binding"), "'" + shortcut.binding + "'");
    }

    // A second click finds it there and adds nothing.
    const platform::GnomeShortcutOutcome second = add("/usr/bin/kesto-grab --capture");
    QCOMPARE(second.kind, platform::GnomeShortcutOutcome::Kind::kAlreadyThere);
    QCOMPARE(gsettings_get(kMediaKeys, "custom-keybindings"), "[" + paths.join(", ") + "]");
  }

  // A program in a folder whose name a shell would split or unquote reaches GNOME as written.
  void command_with_quotes_and_spaces() {
    const QString program = "/opt/it's mine/kesto-grab";
    const QString command = platform::shell_word(program) + " --capture";
    // As the shell reads it: '/opt/it' then \' then 's mine/kesto-grab', joined into one word. The
    // option stays outside the quotes, so it is a word of its own.
    QCOMPARE(command, QString("'/opt/it'\\''s mine/kesto-grab' --capture"));
    QCOMPARE(platform::shell_word("/usr/bin/kesto-grab"), QString("/usr/bin/kesto-grab"));
    QCOMPARE(add(command).kind, platform::GnomeShortcutOutcome::Kind::kAdded);
    // gsettings prints a string that contains a single quote between double quotes and doubles its
    // backslash, so the one backslash stored appears as two.
    QCOMPARE(gsettings_get(entry(kOurs), "command"),
             QString("\"'/opt/it'\\\\''s mine/kesto-grab' --capture\""));
  }

  void without_gsettings() {
    const QByteArray path = qgetenv("PATH");
    // The case's own folder holds no gsettings, so the program cannot be found when the first run
    // starts.
    qputenv("PATH", config_->path().toUtf8());
    const platform::GnomeShortcutOutcome outcome = add("/usr/bin/kesto-grab --capture");
    // Put back before the checks: a failing QCOMPARE returns at once and would leave the later
    // cases without gsettings.
    qputenv("PATH", path);
    QCOMPARE(outcome.kind, platform::GnomeShortcutOutcome::Kind::kFailed);
    QVERIFY(outcome.detail.contains("gsettings"));
  }
};

// A QCoreApplication is enough: the shortcut code needs an event loop for its processes, but no
// display.
QTEST_GUILESS_MAIN(GnomeShortcutTest)
#include "gnome_shortcut_test.moc"
