#pragma once

#include <functional>

#include <QString>

namespace platform {

// What adding the program's custom keyboard shortcut to GNOME gave.
struct GnomeShortcutOutcome {
  enum class Kind {
    kAdded,         // written: GNOME's media-keys daemon binds it at once
    kAlreadyThere,  // the program's shortcut was added before: nothing changed
    kTaken,         // another custom shortcut has the key: nothing changed
    kFailed,        // gsettings missing or refusing: nothing changed, or not all of it
  };
  Kind kind = Kind::kFailed;
  QString detail;  // kTaken: the other shortcut's name; kFailed: what went wrong
};

// Adds a GNOME custom keyboard shortcut (`name`, running `command` on `binding`, e.g. "F4") to
// the user's settings through the gsettings command, keeping the custom shortcuts already
// there. Never blocks: `done` runs once, from the event loop. Only when the user asks for it.
void add_gnome_shortcut(const QString& name, const QString& command, const QString& binding,
                        std::function<void(GnomeShortcutOutcome)> done);

// `program` as one word of a command line that GNOME splits as a shell would.
QString shell_word(const QString& program);

}  // namespace platform
