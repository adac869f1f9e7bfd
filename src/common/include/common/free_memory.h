#pragma once

namespace common {

// Returns the heap's free pages to the system (glibc's malloc_trim). glibc keeps freed blocks,
// large ones included once its threshold has risen past them, until the top of the heap grows
// past its own limit; a program that frees a picture or a model and then idles calls this.
// Takes a few milliseconds on a large heap: not for the GUI thread. False when nothing was
// returned.
bool give_back_free_memory();

}  // namespace common
