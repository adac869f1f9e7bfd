#pragma once

#include <memory>

// Copies `width` x `height` pixels of the X screen at `x`, `y` (device pixels, root coordinates)
// into `pixels` as 0xffRRGGBB words, `bytes_per_line` apart, through a shared memory segment: a
// 1920x1080 screen in a few milliseconds, where a copy over the socket takes a hundred. False
// when it cannot be done this way (no MIT-SHM, a server on another machine, another pixel
// format, an area off the screen); the caller then takes the ordinary way.
bool grab_root_area(int x, int y, int width, int height, unsigned char* pixels, int bytes_per_line);

// The same area left where the server put it, with no copy: 0xffRRGGBB words from `pixels`,
// `bytes_per_line` apart. The shared memory stays this grab's alone until the last copy of
// `pixels` goes (from any thread). Empty `pixels` when it cannot be done this way.
struct RootPixels {
  std::shared_ptr<unsigned char> pixels;
  int bytes_per_line = 0;
};
RootPixels grab_root_area_in_place(int x, int y, int width, int height);

// Lets go of the shared memory kept for the next grab (8 MB for a 1920x1080 screen), for a
// program that has not grabbed for a while; the next grab makes it afresh (~25 ms). On the
// thread that grabs. False while a grab's pixels still hold a segment: call again later.
bool let_go_of_spare_segments();
