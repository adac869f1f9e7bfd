// Start-up, memory and hotkey latency of the release program on a desktop of its own, measured
// from outside as a user's desktop sees it: a private Xvfb (1920x1080) with openbox, X map
// events on the root window, resident memory from /proc, keys and drags through XTest.
//
//   bench_desktop FLOOR PROGRAM [RUNS]
//
// FLOOR is a minimal Qt widgets window (bench_floor_window), PROGRAM the program to measure,
// placed beside its config/ (run.sh prepares one whose service address refuses at once).
// With BENCH_MONITORS set ("1280x800+0+0 1024x768+1280+0", the primary first) the desktop of
// $DISPLAY is used as it is, window manager included, and F4 counts until the overlay's window
// on every monitor is mapped.
// Prints "startup_ms floor|program median", "startup_ratio", "idle_mb floor|program",
// "mb_after_capture 1|10", "f4_overlay_ms p50|p95|max".

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Monitor {
  int width, height, x, y;
};
// The private Xvfb's one screen, or BENCH_MONITORS.
std::vector<Monitor> monitors = {{1920, 1080, 0, 0}};

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

pid_t spawn(const std::vector<std::string>& argv, int keep_fd = -1) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (keep_fd < 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

double resident_mb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

class Desktop {
 public:
  // The desktop of $DISPLAY, already running with its window manager.
  bool attach() {
    dpy_ = XOpenDisplay(nullptr);
    if (dpy_ == nullptr) return false;
    root_ = DefaultRootWindow(dpy_);
    XSelectInput(dpy_, root_, SubstructureNotifyMask);
    drain();
    return true;
  }

  bool start() {
    const std::string width = std::to_string(monitors[0].width);
    const std::string height = std::to_string(monitors[0].height);
    char file[] = "/tmp/bench_desktop_XXXXXX";
    const int fd = mkstemp(file);
    // BENCH_ROOT=white: a white desktop beneath the main window, as a page in a browser.
    const char* root = std::getenv("BENCH_ROOT");
    const bool white = root != nullptr && std::string(root) == "white";
    xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(fd), "-screen", "0",
                   width + "x" + height + "x24", "-nolisten", "tcp", white ? "-wr" : "-br"},
                  fd);
    std::string number;
    for (int i = 0; i < 200 && number.find('\n') == std::string::npos; ++i) {
      sleep_ms(25);
      std::ifstream in(file);
      std::getline(in, number, '\0');
    }
    close(fd);
    unlink(file);
    if (number.find('\n') == std::string::npos) return false;
    const std::string display = ":" + number.substr(0, number.find('\n'));
    setenv("DISPLAY", display.c_str(), 1);
    dpy_ = XOpenDisplay(display.c_str());
    if (dpy_ == nullptr) return false;
    root_ = DefaultRootWindow(dpy_);
    openbox_ = spawn({"openbox", "--sm-disable"});
    const Atom check = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
    for (int i = 0; i < 200; ++i) {
      if (window_property(root_, check) != 0) break;
      sleep_ms(25);
    }
    XSelectInput(dpy_, root_, SubstructureNotifyMask);
    sleep_ms(300);
    drain();
    return true;
  }

  ~Desktop() {
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
    stop(openbox_);
    stop(xvfb_);
  }

  void drain() {
    while (XPending(dpy_)) {
      XEvent e;
      XNextEvent(dpy_, &e);
    }
  }

  // Waits for the next map (or unmap) on the root that `accept` takes; false after `limit_ms`.
  bool wait_for(int type, int limit_ms, const std::function<bool(Window)>& accept = nullptr) {
    const auto start = Clock::now();
    while (ms_since(start) < limit_ms) {
      while (XPending(dpy_)) {
        XEvent e;
        XNextEvent(dpy_, &e);
        const Window w = type == MapNotify ? e.xmap.window : e.xunmap.window;
        if (e.type == type && (!accept || accept(w))) return true;
      }
      sleep_ms(1);
    }
    return false;
  }

  // The monitor that `w` covers exactly, or -1.
  int covered_monitor(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy_, w, &a)) return -1;
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(dpy_, w, root_, 0, 0, &x, &y, &child);
    for (size_t i = 0; i < monitors.size(); ++i) {
      const Monitor& m = monitors[i];
      if (a.width == m.width && a.height == m.height && x == m.x && y == m.y) return int(i);
    }
    return -1;
  }

  // Waits until a window covering each monitor has been mapped.
  bool wait_for_overlay(int limit_ms) {
    std::vector<bool> covered(monitors.size(), false);
    size_t count = 0;
    return wait_for(MapNotify, limit_ms, [&](Window w) {
      const int i = covered_monitor(w);
      if (i >= 0 && !covered[i]) {
        covered[i] = true;
        ++count;
      }
      return count == monitors.size();
    });
  }

  void key(KeySym sym) {
    const KeyCode code = XKeysymToKeycode(dpy_, sym);
    XTestFakeKeyEvent(dpy_, code, True, 0);
    XTestFakeKeyEvent(dpy_, code, False, 0);
    XFlush(dpy_);
  }

  void drag(int x0, int y0, int x1, int y1) {
    XTestFakeMotionEvent(dpy_, -1, x0, y0, 0);
    XTestFakeButtonEvent(dpy_, 1, True, 0);
    XFlush(dpy_);
    sleep_ms(40);
    XTestFakeMotionEvent(dpy_, -1, (x0 + x1) / 2, (y0 + y1) / 2, 0);
    XFlush(dpy_);
    sleep_ms(40);
    XTestFakeMotionEvent(dpy_, -1, x1, y1, 0);
    XFlush(dpy_);
    sleep_ms(40);
    XTestFakeButtonEvent(dpy_, 1, False, 0);
    XFlush(dpy_);
  }

  // The client window that `pid` put on the screen, from the window manager's list.
  Window client_of(pid_t pid) {
    const Atom list = XInternAtom(dpy_, "_NET_CLIENT_LIST", False);
    const Atom wm_pid = XInternAtom(dpy_, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    Window found = 0;
    if (XGetWindowProperty(dpy_, root_, list, 0, 1024, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
      const auto* windows = reinterpret_cast<Window*>(data);
      for (unsigned long i = 0; i < count && found == 0; ++i) {
        if (static_cast<pid_t>(window_property(windows[i], wm_pid, XA_CARDINAL)) == pid) {
          found = windows[i];
        }
      }
      XFree(data);
    }
    return found;
  }

  // As a task bar would: asks the window manager to show `client` again.
  void activate(Window client) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = client;
    e.xclient.message_type = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(dpy_);
  }

 private:
  unsigned long window_property(Window w, Atom name, Atom kind = XA_WINDOW) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    unsigned long value = 0;
    if (XGetWindowProperty(dpy_, w, name, 0, 1, False, kind, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
      if (count > 0) value = *reinterpret_cast<unsigned long*>(data);
      XFree(data);
    }
    return value;
  }

  pid_t xvfb_ = -1;
  pid_t openbox_ = -1;
  Display* dpy_ = nullptr;
  Window root_ = 0;
};

// Launch to the first window mapped; the process is left running.
double launch(Desktop& desktop, const std::string& program, pid_t& pid) {
  desktop.drain();
  const auto start = Clock::now();
  pid = spawn({program});
  if (!desktop.wait_for(MapNotify, 20000)) return -1;
  return ms_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FLOOR PROGRAM [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string floor = argv[1];
  const std::string program = argv[2];
  const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
  const char* given = std::getenv("BENCH_MONITORS");
  if (given != nullptr) {
    monitors.clear();
    std::istringstream in(given);
    std::string one;
    while (in >> one) {
      Monitor m{};
      if (std::sscanf(one.c_str(), "%dx%d+%d+%d", &m.width, &m.height, &m.x, &m.y) == 4) {
        monitors.push_back(m);
      }
    }
    if (monitors.empty()) {
      std::fprintf(stderr, "BENCH_MONITORS names no monitor (WxH+X+Y ...)\n");
      return 2;
    }
  }
  Desktop desktop;
  if (!(given != nullptr ? desktop.attach() : desktop.start())) {
    std::fprintf(stderr, "the private desktop did not start\n");
    return 1;
  }

  // Start-up and idle memory, floor and program taking turns, after one warm-up each.
  std::vector<double> floor_ms, program_ms, floor_mb, program_mb;
  for (int i = -1; i < runs; ++i) {
    for (const bool is_floor : {true, false}) {
      pid_t pid = -1;
      const double ms = launch(desktop, is_floor ? floor : program, pid);
      sleep_ms(1000);
      if (i >= 0) {
        (is_floor ? floor_ms : program_ms).push_back(ms);
        (is_floor ? floor_mb : program_mb).push_back(resident_mb(pid));
      }
      stop(pid);
      sleep_ms(200);
    }
  }
  const double floor_median = percentile(floor_ms, 0.5);
  const double program_median = percentile(program_ms, 0.5);
  std::printf("startup_ms floor %.0f program %.0f\n", floor_median, program_median);
  std::printf("startup_ratio %.2f\n", program_median / floor_median);
  std::printf("idle_mb floor %.1f program %.1f\n", percentile(floor_mb, 0.5),
              percentile(program_mb, 0.5));

  // F4 -> overlay mapped, with the main window on the screen at each press; Esc cancels.
  pid_t pid = -1;
  launch(desktop, program, pid);
  sleep_ms(1000);
  const Window main_window = desktop.client_of(pid);
  std::vector<double> f4;
  for (int i = 0; i < 15; ++i) {
    desktop.drain();
    const auto start = Clock::now();
    desktop.key(XK_F4);
    if (!desktop.wait_for_overlay(5000)) {
      std::fprintf(stderr, "no overlay after F4\n");
      break;
    }
    f4.push_back(ms_since(start));
    sleep_ms(150);
    desktop.key(XK_Escape);
    desktop.wait_for(UnmapNotify, 5000);
    sleep_ms(100);
    desktop.activate(main_window);
    desktop.wait_for(MapNotify, 5000);
    sleep_ms(400);
  }
  if (!f4.empty()) {
    std::printf("f4_overlay_ms p50 %.0f p95 %.0f max %.0f (%zu presses)\n", percentile(f4, 0.5),
                percentile(f4, 0.95), percentile(f4, 1.0), f4.size());
  }

  // Ten full-screen captures in a row; the service address refuses, so each ends at once.
  for (int i = 1; i <= 10; ++i) {
    desktop.drain();
    desktop.key(XK_F4);
    if (!desktop.wait_for_overlay(5000)) {
      std::fprintf(stderr, "no overlay for capture %d\n", i);
      break;
    }
    sleep_ms(150);
    const Monitor& primary = monitors[0];
    desktop.drag(primary.x, primary.y, primary.x + primary.width - 1,
                 primary.y + primary.height - 1);
    desktop.wait_for(MapNotify, 5000);  // the main window back
    sleep_ms(1500);
    if (i == 1 || i == 10) std::printf("mb_after_capture %d %.1f\n", i, resident_mb(pid));
  }
  stop(pid);
  return 0;
}
