// Xlib and MIT-SHM: no Qt header comes near this file (Xlib's macros clash with Qt's names).
#include "platform/x11/root_grab_x11.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include "x11_connection.h"

namespace {

// Xlib has one error handler per process (Qt's is in place); ours stands in only around the
// requests that may fail: a server on another machine refuses to attach the segment.
std::atomic<bool> refused{false};
int note_error(Display*, XErrorEvent*) {
  refused = true;
  return 0;
}

// The program's own connection, when its server offers shared memory.
Display* grab_display() {
  static Display* const display = [] {
    Display* d = own_x11_connection();
    return d != nullptr && XShmQueryExtension(d) ? d : nullptr;
  }();
  return display;
}

// Segments are made at the first grab, as large as the screen, and kept: the first writes to
// fresh shared memory cost ~25 ms for 1920x1080 here, a grab into touched memory under 1 ms.
// Their pages become resident only as grabs reach them; none exist before the first capture.
class Segment {
 public:
  enum class Reserved { kYes, kNo, kRefused };

  // Attached to the server and at least `size` bytes, or why not: a server on another machine
  // refuses to attach.
  Reserved reserve(Display* display, size_t size) {
    if (info_.shmaddr != nullptr && size_ >= size) return Reserved::kYes;
    release(display);
    info_.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (info_.shmid < 0) return Reserved::kNo;
    void* at = shmat(info_.shmid, nullptr, 0);
    // Marked for removal at once: it goes with its last user, also if this process dies.
    shmctl(info_.shmid, IPC_RMID, nullptr);
    if (at == reinterpret_cast<void*>(-1)) return Reserved::kNo;
    info_.shmaddr = static_cast<char*>(at);
    info_.readOnly = False;
    refused = false;
    XErrorHandler previous = XSetErrorHandler(note_error);
    const bool attached = XShmAttach(display, &info_) != 0;
    XSync(display, False);  // a refusal shows only once the server has answered
    XSetErrorHandler(previous);
    if (!attached || refused) {
      shmdt(info_.shmaddr);
      info_.shmaddr = nullptr;
      return Reserved::kRefused;
    }
    size_ = size;
    return Reserved::kYes;
  }

  void release(Display* display) {
    if (info_.shmaddr == nullptr) return;
    XShmDetach(display, &info_);
    XSync(display, False);
    shmdt(info_.shmaddr);
    info_.shmaddr = nullptr;
    size_ = 0;
  }

  XShmSegmentInfo* info() { return &info_; }

 private:
  XShmSegmentInfo info_{};
  size_t size_ = 0;
};

// The segments, each either free or lent to one grab. A grab in place keeps its segment while
// its pixels live (an overlay's snapshot, until the overlay closes); another grab meanwhile
// takes a second segment. One free segment is kept for the next grab, any more are let go.
// Segments are lent and trimmed on the thread that grabs; they come back from any thread.
class SegmentPool {
 public:
  // A segment of at least `size` bytes lent to the caller, or nullptr.
  Segment* lend(Display* display, size_t size) {
    if (broken_) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    Segment* chosen = nullptr;
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->lent) {
        ++it;
      } else if (chosen == nullptr) {
        chosen = it->segment.get();
        it->lent = true;
        ++it;
      } else {
        it->segment->release(display);
        it = entries_.erase(it);
      }
    }
    if (chosen == nullptr) {
      entries_.push_back({std::make_unique<Segment>(), true});
      chosen = entries_.back().segment.get();
    }
    const Segment::Reserved reserved = chosen->reserve(display, size);
    if (reserved != Segment::Reserved::kYes) {
      // A server on another machine refuses every time.
      if (reserved == Segment::Reserved::kRefused) broken_ = true;
      take_back_locked(chosen);
      return nullptr;
    }
    return chosen;
  }

  void take_back(Segment* segment) {
    std::lock_guard<std::mutex> lock(mutex_);
    take_back_locked(segment);
  }

  // Lets every free segment go; true when none is left, lent ones included.
  bool let_go_of_free(Display* display) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->lent) {
        ++it;
      } else {
        it->segment->release(display);
        it = entries_.erase(it);
      }
    }
    return entries_.empty();
  }

 private:
  void take_back_locked(Segment* segment) {
    for (auto& entry : entries_) {
      if (entry.segment.get() == segment) entry.lent = false;
    }
  }

  struct Entry {
    std::unique_ptr<Segment> segment;
    bool lent;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
  std::atomic<bool> broken_{false};
};

SegmentPool& pool() {
  static SegmentPool* const pool = new SegmentPool;  // lives as long as the connection
  return *pool;
}

// `width` x `height` at `x`, `y` into a lent segment, words of 24 bits of colour with the byte
// above as the server left it; nullptr when it cannot be done this way. The caller gives the
// segment back.
Segment* grab_into_segment(int x, int y, int width, int height, int* bytes_per_line) {
  Display* display = grab_display();
  if (display == nullptr || width <= 0 || height <= 0) return nullptr;
  const int screen = DefaultScreen(display);
  if (x < 0 || y < 0 || x + width > DisplayWidth(display, screen) ||
      y + height > DisplayHeight(display, screen)) {
    return nullptr;
  }
  Visual* visual = DefaultVisual(display, screen);
  if (DefaultDepth(display, screen) != 24 || visual->red_mask != 0xff0000 ||
      visual->green_mask != 0xff00 || visual->blue_mask != 0xff) {
    return nullptr;
  }
  XShmSegmentInfo info{};
  XImage* image = XShmCreateImage(display, visual, 24, ZPixmap, nullptr, &info, width, height);
  if (image == nullptr) return nullptr;
  Segment* segment = nullptr;
  if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
    segment = pool().lend(display, std::max(static_cast<size_t>(image->bytes_per_line) * height,
                                            4 * static_cast<size_t>(DisplayWidth(display, screen)) *
                                                DisplayHeight(display, screen)));
  }
  bool ok = segment != nullptr;
  if (ok) {
    image->data = segment->info()->shmaddr;
    image->obdata = reinterpret_cast<char*>(segment->info());
    refused = false;
    XErrorHandler previous = XSetErrorHandler(note_error);
    ok = XShmGetImage(display, RootWindow(display, screen), image, x, y, AllPlanes) != 0;
    XSync(display, False);
    XSetErrorHandler(previous);
    ok = ok && !refused;
  }
  if (ok) *bytes_per_line = image->bytes_per_line;
  image->data = nullptr;  // the segment's, not Xlib's to free
  XDestroyImage(image);
  if (!ok && segment != nullptr) {
    pool().take_back(segment);
    segment = nullptr;
  }
  return segment;
}

}  // namespace

bool grab_root_area(int x, int y, int width, int height, unsigned char* pixels,
                    int bytes_per_line) {
  if (bytes_per_line < 4 * width) return false;
  int from_bytes_per_line = 0;
  Segment* segment = grab_into_segment(x, y, width, height, &from_bytes_per_line);
  if (segment == nullptr) return false;
  // The server leaves the byte above the 24 bits of colour as it likes; Qt's RGB32 wants 0xff.
  for (int row = 0; row < height; ++row) {
    const auto* from = reinterpret_cast<const uint32_t*>(
        segment->info()->shmaddr + static_cast<size_t>(row) * from_bytes_per_line);
    auto* to = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(row) * bytes_per_line);
    for (int column = 0; column < width; ++column) to[column] = from[column] | 0xff000000u;
  }
  pool().take_back(segment);
  return true;
}

RootPixels grab_root_area_in_place(int x, int y, int width, int height) {
  RootPixels grab;
  Segment* segment = grab_into_segment(x, y, width, height, &grab.bytes_per_line);
  if (segment == nullptr) return grab;
  for (int row = 0; row < height; ++row) {
    auto* line = reinterpret_cast<uint32_t*>(segment->info()->shmaddr +
                                             static_cast<size_t>(row) * grab.bytes_per_line);
    for (int column = 0; column < width; ++column) line[column] |= 0xff000000u;
  }
  grab.pixels =
      std::shared_ptr<unsigned char>(reinterpret_cast<unsigned char*>(segment->info()->shmaddr),
                                     [segment](unsigned char*) { pool().take_back(segment); });
  return grab;
}

bool let_go_of_spare_segments() {
  Display* display = grab_display();
  return display == nullptr || pool().let_go_of_free(display);
}
