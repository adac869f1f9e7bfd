#pragma once

#include <functional>

class QWidget;

// Runs `then` once, from the event loop, after `window` (shown already) is first on the screen:
// a capture that starts the moment a window is shown would take it off a screen it has not
// reached yet. Nothing runs if the window goes first.
void when_exposed(QWidget* window, std::function<void()> then);
