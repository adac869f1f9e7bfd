// Xlib and MIT-SHM: no Qt header comes near this file (Xlib's macros clash with Qt's names).
#include "root_grab_x11.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace {

// Xlib has one error handler per process (Qt's is in place); ours stands in only around the
// requests that may fail: a server on another machine refuses to attach the segment.
std::atomic<bool> refused{false};
int note_error(Display*, XErrorEvent*) {
  refused = true;
  return 0;
}

// A connection of its own, opened at the first grab and kept: the grabs are synchronous round
// trips that must not mix with Qt's event handling on its connection.
Display* grab_display() {
  static Display* const display = [] {
    Display* d = XOpenDisplay(nullptr);
    if (d != nullptr && !XShmQueryExtension(d)) {
      XCloseDisplay(d);
      d = nullptr;
    }
    return d;
  }();
  return display;
}

// The segment is made at the first grab, as large as the screen, and kept: the first writes to
// fresh shared memory cost ~25 ms for 1920x1080 here, a grab into touched memory under 1 ms.
// Its pages become resident only as grabs reach them; none exist before the first capture.
class Segment {
 public:
  // Attached to the server and at least `size` bytes; false when that cannot be.
  bool reserve(Display* display, size_t size) {
    if (broken_) return false;
    if (info_.shmaddr != nullptr && size_ >= size) return true;
    release(display);
    info_.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (info_.shmid < 0) return false;
    void* at = shmat(info_.shmid, nullptr, 0);
    // Marked for removal at once: it goes with its last user, also if this process dies.
    shmctl(info_.shmid, IPC_RMID, nullptr);
    if (at == reinterpret_cast<void*>(-1)) return false;
    info_.shmaddr = static_cast<char*>(at);
    info_.readOnly = False;
    refused = false;
    XErrorHandler previous = XSetErrorHandler(note_error);
    const bool attached = XShmAttach(display, &info_) != 0;
    XSync(display, False);  // a refusal shows only once the server has answered
    XSetErrorHandler(previous);
    if (!attached || refused) {
      broken_ = true;  // a server on another machine: it will refuse every time
      shmdt(info_.shmaddr);
      info_.shmaddr = nullptr;
      return false;
    }
    size_ = size;
    return true;
  }

  XShmSegmentInfo* info() { return &info_; }

 private:
  void release(Display* display) {
    if (info_.shmaddr == nullptr) return;
    XShmDetach(display, &info_);
    XSync(display, False);
    shmdt(info_.shmaddr);
    info_.shmaddr = nullptr;
    size_ = 0;
  }

  XShmSegmentInfo info_{};
  size_t size_ = 0;
  bool broken_ = false;
};

}  // namespace

bool grab_root_area(int x, int y, int width, int height, unsigned char* pixels,
                    int bytes_per_line) {
  Display* display = grab_display();
  if (display == nullptr || width <= 0 || height <= 0 || bytes_per_line < 4 * width) return false;
  const int screen = DefaultScreen(display);
  if (x < 0 || y < 0 || x + width > DisplayWidth(display, screen) ||
      y + height > DisplayHeight(display, screen)) {
    return false;
  }
  Visual* visual = DefaultVisual(display, screen);
  if (DefaultDepth(display, screen) != 24 || visual->red_mask != 0xff0000 ||
      visual->green_mask != 0xff00 || visual->blue_mask != 0xff) {
    return false;
  }
  static Segment segment;
  XImage* image =
      XShmCreateImage(display, visual, 24, ZPixmap, nullptr, segment.info(), width, height);
  if (image == nullptr) return false;
  bool ok =
      image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
      segment.reserve(display, std::max(static_cast<size_t>(image->bytes_per_line) * height,
                                        4 * static_cast<size_t>(DisplayWidth(display, screen)) *
                                            DisplayHeight(display, screen)));
  if (ok) {
    image->data = segment.info()->shmaddr;
    refused = false;
    XErrorHandler previous = XSetErrorHandler(note_error);
    ok = XShmGetImage(display, RootWindow(display, screen), image, x, y, AllPlanes) != 0;
    XSync(display, False);
    XSetErrorHandler(previous);
    ok = ok && !refused;
  }
  if (ok) {
    // The server leaves the byte above the 24 bits of colour as it likes; Qt's RGB32 wants 0xff.
    for (int row = 0; row < height; ++row) {
      const auto* from =
          reinterpret_cast<const uint32_t*>(image->data + row * image->bytes_per_line);
      auto* to = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(row) * bytes_per_line);
      for (int column = 0; column < width; ++column) to[column] = from[column] | 0xff000000u;
    }
  }
  image->data = nullptr;  // the segment's, not Xlib's to free
  XDestroyImage(image);
  return ok;
}
