// Asks the shown X11 windows of one process to close, as a window manager's close button does
// (WM_DELETE_WINDOW): the program then ends its own way. No input is faked; Xwayland on a
// desktop without a seat has none to give.
// Usage: kesto_x_close PID; exits 0 once at least one window was asked, 1 when none was found.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Atoms {
  Atom pid;
  Atom protocols;
  Atom delete_window;
};

bool owned_by(Display* display, Window window, const Atoms& atoms, unsigned long pid) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const bool read = XGetWindowProperty(display, window, atoms.pid, 0, 1, False, XA_CARDINAL, &type,
                                       &format, &count, &after, &data) == Success;
  const bool owned = read && data != nullptr && format == 32 && count == 1 &&
                     *reinterpret_cast<unsigned long*>(data) == pid;
  if (data != nullptr) XFree(data);
  return owned;
}

bool closes_on_request(Display* display, Window window, const Atoms& atoms) {
  Atom* protocols = nullptr;
  int count = 0;
  if (XGetWMProtocols(display, window, &protocols, &count) == 0) return false;
  bool found = false;
  for (int i = 0; i < count; ++i) found = found || protocols[i] == atoms.delete_window;
  XFree(protocols);
  return found;
}

bool shown(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

// The window manager may have put each window into a frame of its own: the whole tree is read.
void collect(Display* display, Window parent, std::vector<Window>* windows) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return;
  for (unsigned int i = 0; i < count; ++i) {
    windows->push_back(children[i]);
    collect(display, children[i], windows);
  }
  if (children != nullptr) XFree(children);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kesto_x_close PID\n");
    return 2;
  }
  const unsigned long pid = std::strtoul(argv[1], nullptr, 10);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "kesto_x_close: cannot open the display\n");
    return 2;
  }
  const Atoms atoms{XInternAtom(display, "_NET_WM_PID", False),
                    XInternAtom(display, "WM_PROTOCOLS", False),
                    XInternAtom(display, "WM_DELETE_WINDOW", False)};
  std::vector<Window> windows;
  collect(display, DefaultRootWindow(display), &windows);
  int asked = 0;
  for (const Window window : windows) {
    if (!owned_by(display, window, atoms, pid) || !shown(display, window) ||
        !closes_on_request(display, window, atoms)) {
      continue;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atoms.protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(atoms.delete_window);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    ++asked;
  }
  XSync(display, False);
  XCloseDisplay(display);
  return asked > 0 ? 0 : 1;
}
