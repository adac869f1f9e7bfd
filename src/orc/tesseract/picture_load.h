#pragma once

#include <cstddef>
#include <cstdint>

// Leptonica's image; its header stays out of the users of this one.
struct Pix;

namespace orc {

// What the recogniser's layout analysis will face in a prepared picture. That analysis cannot
// be interrupted, and its time and memory grow with both figures, faster than linearly: a
// screen full of text at its prepared size has tens of thousands of shapes and an outline of
// one or two million pixel edges, noise or a photograph's grain many times that.
struct PictureLoad {
  std::size_t dark_shapes = 0;  // separate dark shapes, by edge-neighbours
  std::uint64_t outline = 0;    // pixel edges between dark and light
};

// Splits `prepared` (8 bpp grey, dark on light) at one threshold over the whole picture, as the
// recogniser does, and measures the dark part.
PictureLoad picture_load(Pix* prepared);

}  // namespace orc
