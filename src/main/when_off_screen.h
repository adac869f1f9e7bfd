#pragma once

#include <functional>

class QWidget;

// Runs `then` once `widget` has left the screen, i.e. the window system has unmapped it after a
// minimise, and windows beneath have had a moment to repaint. Runs it at once when the widget is
// not on screen; after `timeout_ms` when it stays there (no window manager to minimise it).
void when_off_screen(QWidget* widget, std::function<void()> then, int timeout_ms = 300);
