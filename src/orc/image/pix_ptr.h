#pragma once

#include <memory>

// Leptonica's image; its header stays out of the users of this one.
struct Pix;

namespace orc {

struct PixDeleter {
  void operator()(Pix* pix) const;
};
// One owner of a Leptonica image.
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

}  // namespace orc
