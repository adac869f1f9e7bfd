/*
 * Asks glibc to trim the heap, with no padding kept.
 */
#include "common/free_memory.h"

#include <malloc.h>

namespace common {

bool give_back_free_memory() { return malloc_trim(0) != 0; }

}  // namespace common
