#pragma once

namespace common {

// Keeps the process's memory, which holds the service's keys once the settings are read, to
// itself: no core dump is written, and other processes of the same user can neither attach to
// it nor read its memory through /proc. The process itself still reads its own /proc/self.
// Called first thing in main, before any secret is read; false when the kernel refused.
bool keep_memory_private();

}  // namespace common
