#pragma once

#include <QString>

#include "platform/global_hotkey.h"
#include "platform/gnome_shortcut.h"

// The main window's one line about F4 when it cannot work: why, and what to use instead. Empty
// when the hotkey works. `hotkey` is null when the platform has no hotkey of ours. In a Wayland
// session an X11 grab succeeds through XWayland but sees F4 only while an X11 window has the
// focus, so it is reported as not working too. On Wayland no program may grab a key of its own:
// the line says how this desktop (`current_desktop`, $XDG_CURRENT_DESKTOP) binds one to
// `kesto-grab --capture`.
QString hotkey_notice(const QString& platform_name, const GlobalHotkey* hotkey,
                      bool wayland_session, const QString& current_desktop = QString());

// Where this desktop binds a key to a command, for `kesto-grab --capture`.
QString capture_shortcut_advice(const QString& current_desktop);

// Whether the line offers to add the shortcut to GNOME's settings with one click: on a GNOME
// Wayland session, where the program has no hotkey of its own.
bool offers_gnome_shortcut(const QString& platform_name, const GlobalHotkey* hotkey,
                           bool wayland_session, const QString& current_desktop);

// What the line says once that shortcut has been asked for.
QString gnome_shortcut_message(const platform::GnomeShortcutOutcome& outcome);
