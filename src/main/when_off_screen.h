#pragma once

#include <functional>

class QWidget;

// Runs `then` once `widget` has left the screen, i.e. the window system has unmapped it after a
// minimise, and the screen has settled (repaints beneath, the window manager's animation). Runs it
// at once when the widget is not on screen; after `timeout_ms` when it stays there (no window
// manager to minimise it).
void when_off_screen(QWidget* widget, std::function<void()> then, int timeout_ms = 300);
