#pragma once

// Whether a compositing manager runs on the X display (it owns _NET_WM_CM_S<screen>). Only then
// does X honour window opacity. False when no X display can be opened.
bool x11_compositor_running();
