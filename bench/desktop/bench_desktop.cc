// Start-up, memory and hotkey latency of the release program on a desktop of its own, measured
// from outside as a user's desktop sees it: a private Xvfb (1920x1080) with openbox, X map
// events on the root window, resident memory from /proc, keys and drags through XTest.
//
//   bench_desktop FLOOR PROGRAM [RUNS [BEFORE]]
//
// FLOOR is a minimal Qt widgets window (bench_floor_window), PROGRAM the program to measure,
// placed beside its config/ (run.sh prepares one whose service address refuses at once). BEFORE,
// another build of the program set up the same way, is measured beside it, the two taking turns,
// so that both see the same load.
// With BENCH_MONITORS set ("1280x800+0+0 1024x768+1280+0", the primary first) the desktop of
// $DISPLAY is used as it is, window manager included, and F4 counts until the overlay's window
// on every monitor is mapped.
// Prints "startup_ms floor|program|before median", "startup_ratio" (over the floor), "idle_mb",
// then per program "f4_overlay_ms p50|p95|max" and "mb_after_capture 1|10".
//
//   bench_desktop --engine TEXT_WINDOW PROGRAM [RUNS]
//
// The engine of PROGRAM's settings (run.sh: the shipped one, with auto-copy) on a window of known
// text (bench_text_window): release -> text, the first capture after each of RUNS starts and 15
// warm ones, the text read, and the resident memory while the program idles afterwards.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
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

// The resident memory's parts: anonymous (heap, the models), files (code, mapped data), shared
// memory (the snapshots' segments).
std::string resident_parts(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line, parts;
  char part[64];
  for (const char* name : {"RssAnon:", "RssFile:", "RssShmem:"}) {
    status.clear();
    status.seekg(0);
    while (std::getline(status, line)) {
      if (line.rfind(name, 0) != 0) continue;
      std::snprintf(part, sizeof part, "%s%s %.1f", parts.empty() ? "" : ", ", name,
                    std::atof(line.c_str() + std::strlen(name)) / 1024.0);
      parts += part;
    }
  }
  return parts;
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

  // The top left corner of `w` on the desktop.
  void origin(Window w, int& x, int& y) {
    Window child;
    XTranslateCoordinates(dpy_, w, root_, 0, 0, &x, &y, &child);
  }

  // Watches who owns the clipboard (XFixes), with a window of our own to take it back.
  bool watch_clipboard() {
    int error_base = 0;
    if (!XFixesQueryExtension(dpy_, &fixes_event_, &error_base)) return false;
    clipboard_ = XInternAtom(dpy_, "CLIPBOARD", False);
    own_ = XCreateSimpleWindow(dpy_, root_, 0, 0, 1, 1, 0, 0, 0);
    XFixesSelectSelectionInput(dpy_, root_, clipboard_, XFixesSetSelectionOwnerNotifyMask);
    return true;
  }

  // Takes the clipboard, so that the next text put on it shows as a change of owner.
  void take_clipboard() {
    XSetSelectionOwner(dpy_, clipboard_, own_, CurrentTime);
    XFlush(dpy_);
  }

  // Waits until another client takes the clipboard; false after `limit_ms`.
  bool wait_for_clipboard(int limit_ms) {
    const auto start = Clock::now();
    while (ms_since(start) < limit_ms) {
      while (XPending(dpy_)) {
        XEvent e;
        XNextEvent(dpy_, &e);
        if (e.type != fixes_event_ + XFixesSelectionNotify) continue;
        const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(e);
        if (notify.owner != None && notify.owner != own_) return true;
      }
      sleep_ms(1);
    }
    return false;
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
  int fixes_event_ = 0;
  Atom clipboard_ = None;
  Window own_ = 0;
};

// Launch to the first window mapped; the process is left running.
double launch(Desktop& desktop, const std::string& program, pid_t& pid,
              std::vector<std::string> arguments = {}) {
  desktop.drain();
  const auto start = Clock::now();
  arguments.insert(arguments.begin(), program);
  pid = spawn(arguments);
  if (!desktop.wait_for(MapNotify, 20000)) return -1;
  return ms_since(start);
}

struct Program {
  std::string label, path;
};

// Start-up and idle memory, the floor and each program taking turns, after one warm-up each.
void measure_startup(Desktop& desktop, const std::vector<Program>& programs, int runs) {
  std::vector<std::vector<double>> ms(programs.size()), mb(programs.size());
  for (int i = -1; i < runs; ++i) {
    for (size_t p = 0; p < programs.size(); ++p) {
      pid_t pid = -1;
      const double took = launch(desktop, programs[p].path, pid);
      sleep_ms(1000);
      if (i >= 0) {
        ms[p].push_back(took);
        mb[p].push_back(resident_mb(pid));
      }
      stop(pid);
      sleep_ms(200);
    }
  }
  std::string times = "startup_ms", ratios = "startup_ratio", memory = "idle_mb";
  char figure[64];
  for (size_t p = 0; p < programs.size(); ++p) {
    std::snprintf(figure, sizeof figure, " %s %.0f", programs[p].label.c_str(),
                  percentile(ms[p], 0.5));
    times += figure;
    std::snprintf(figure, sizeof figure, " %s %.1f", programs[p].label.c_str(),
                  percentile(mb[p], 0.5));
    memory += figure;
    if (p == 0) continue;
    std::snprintf(figure, sizeof figure, " %s %.2f", programs[p].label.c_str(),
                  percentile(ms[p], 0.5) / percentile(ms[0], 0.5));
    ratios += figure;
  }
  std::printf("%s\n%s\n%s\n", times.c_str(), ratios.c_str(), memory.c_str());
}

// F4 -> overlay mapped, with the main window on the screen at each press; Esc cancels. Then ten
// full-screen captures in a row; the service address refuses, so each ends at once.
void measure_captures(Desktop& desktop, const Program& program) {
  const char* label = program.label.c_str();
  pid_t pid = -1;
  launch(desktop, program.path, pid);
  sleep_ms(1000);
  const Window main_window = desktop.client_of(pid);
  std::vector<double> f4;
  for (int i = 0; i < 15; ++i) {
    desktop.drain();
    const auto start = Clock::now();
    desktop.key(XK_F4);
    if (!desktop.wait_for_overlay(5000)) {
      std::fprintf(stderr, "%s: no overlay after F4\n", label);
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
    std::printf("f4_overlay_ms %s p50 %.0f p95 %.0f max %.0f (%zu presses)\n", label,
                percentile(f4, 0.5), percentile(f4, 0.95), percentile(f4, 1.0), f4.size());
  }

  for (int i = 1; i <= 10; ++i) {
    desktop.drain();
    desktop.key(XK_F4);
    if (!desktop.wait_for_overlay(5000)) {
      std::fprintf(stderr, "%s: no overlay for capture %d\n", label, i);
      break;
    }
    sleep_ms(150);
    const Monitor& primary = monitors[0];
    desktop.drag(primary.x, primary.y, primary.x + primary.width - 1,
                 primary.y + primary.height - 1);
    desktop.wait_for(MapNotify, 5000);  // the main window back
    sleep_ms(1500);
    if (i == 1 || i == 10) {
      std::printf("mb_after_capture %s %d %.1f\n", label, i, resident_mb(pid));
    }
  }
  stop(pid);
}

struct Area {
  int x, y, width, height;
};

// The text on the clipboard, read as the e2e tests read it.
std::string clipboard_text() {
  std::string text;
  if (FILE* out = popen("xclip -o -selection clipboard 2>/dev/null", "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
    pclose(out);
  }
  return text;
}

struct Capture {
  double release_to_text_ms;
  double f4_to_release_ms;
  std::string text;
};

// F4, a drag over `area`, and the text on the clipboard (auto-copy): from the mouse release to
// the program taking the clipboard, which it does as it shows the text.
std::optional<Capture> capture(Desktop& desktop, const Area& area) {
  desktop.drain();
  desktop.take_clipboard();
  const auto pressed = Clock::now();
  desktop.key(XK_F4);
  if (!desktop.wait_for_overlay(5000)) {
    std::fprintf(stderr, "no overlay after F4\n");
    return std::nullopt;
  }
  sleep_ms(150);
  desktop.drag(area.x, area.y, area.x + area.width - 1, area.y + area.height - 1);
  const auto released = Clock::now();
  if (!desktop.wait_for_clipboard(60000)) {
    std::fprintf(stderr, "no text on the clipboard after the capture\n");
    return std::nullopt;
  }
  Capture c{ms_since(released), 0, ""};
  c.f4_to_release_ms = std::chrono::duration<double, std::milli>(released - pressed).count();
  c.text = clipboard_text();
  desktop.wait_for(MapNotify, 2000);  // the main window back
  sleep_ms(500);
  return c;
}

// The engine with the shipped settings on a window of known text: release -> text for the first
// capture after each start and warm, then the memory while the program idles after its last
// capture (the engine lets its models go after two minutes unused).
void measure_engine(Desktop& desktop, const std::string& text_window, const std::string& program,
                    int runs) {
  if (!desktop.watch_clipboard()) {
    std::fprintf(stderr, "the X server has no XFixes: the clipboard cannot be watched\n");
    return;
  }
  pid_t text_pid = -1;
  // Below right, clear of the main window.
  launch(desktop, text_window, text_pid, {"1260", "860"});
  sleep_ms(1000);
  Area area{0, 0, 600, 150};
  desktop.origin(desktop.client_of(text_pid), area.x, area.y);

  std::vector<double> first, first_f4, idle_before;
  std::string text;
  for (int i = 0; i < runs; ++i) {
    pid_t pid = -1;
    launch(desktop, program, pid);
    sleep_ms(1000);
    idle_before.push_back(resident_mb(pid));
    const std::optional<Capture> c = capture(desktop, area);
    stop(pid);
    sleep_ms(200);
    if (!c) break;
    first.push_back(c->release_to_text_ms);
    first_f4.push_back(c->f4_to_release_ms);
    text = c->text;
  }
  if (!first.empty()) {
    std::printf("idle_mb before the first capture %.1f\n", percentile(idle_before, 0.5));
    std::printf("first_release_to_text_ms p50 %.0f max %.0f (%zu starts; F4 -> release %.0f ms)\n",
                percentile(first, 0.5), percentile(first, 1.0), first.size(),
                percentile(first_f4, 0.5));
    std::printf("text:\n%s\n", text.c_str());
  }

  pid_t pid = -1;
  launch(desktop, program, pid);
  sleep_ms(1000);
  std::vector<double> warm;
  int same = 0;
  for (int i = -1; i < 15; ++i) {
    const std::optional<Capture> c = capture(desktop, area);
    if (!c) break;
    if (i < 0) continue;  // loads the models
    warm.push_back(c->release_to_text_ms);
    same += c->text == text ? 1 : 0;
  }
  if (!warm.empty()) {
    std::printf(
        "warm_release_to_text_ms p50 %.0f p95 %.0f max %.0f (%zu captures, %d with the "
        "first capture's text)\n",
        percentile(warm, 0.5), percentile(warm, 0.95), percentile(warm, 1.0), warm.size(), same);
  }
  // The models go 120 s after the last capture; the goal is read a minute after that.
  std::printf("idle_mb after the last capture:");
  int waited = 0;
  for (const int at : {2, 60, 110, 125, 150, 180, 185}) {
    sleep_ms((at - waited) * 1000);
    waited = at;
    std::printf(" %ds %.1f", at, resident_mb(pid));
    std::fflush(stdout);
  }
  std::printf(" (%s)\n", resident_parts(pid).c_str());
  // What stays resident, mapping by mapping, for a look at where it goes.
  if (const char* smaps = std::getenv("BENCH_SMAPS")) {
    std::ifstream from("/proc/" + std::to_string(pid) + "/smaps");
    std::ofstream(smaps) << from.rdbuf();
  }
  stop(pid);
  stop(text_pid);
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it is measured, into a pipe too
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s FLOOR PROGRAM [RUNS [BEFORE]]\n"
                 "       %s --engine TEXT_WINDOW PROGRAM [RUNS]\n",
                 argv[0], argv[0]);
    return 2;
  }
  const bool engine = std::string(argv[1]) == "--engine";
  if (engine) {
    if (argc < 4) return 2;
    Desktop desktop;
    if (!desktop.start()) {
      std::fprintf(stderr, "the private desktop did not start\n");
      return 1;
    }
    measure_engine(desktop, argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 5);
    return 0;
  }
  std::vector<Program> programs = {{"floor", argv[1]}, {"program", argv[2]}};
  const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
  if (argc > 4) programs.push_back({"before", argv[4]});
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
  measure_startup(desktop, programs, runs);
  // The programs take turns here too, a round of presses and captures each, twice when there
  // are two, so that a change in the load falls on both alike.
  const int rounds = programs.size() > 2 ? 2 : 1;
  for (int round = 0; round < rounds; ++round) {
    for (size_t p = 1; p < programs.size(); ++p) measure_captures(desktop, programs[p]);
  }
  return 0;
}
