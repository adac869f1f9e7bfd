#pragma once

namespace common {

// Keeps the process's memory, which holds the service's keys once the settings are read, to
// itself: no core dump is written, and other processes of the same user can neither attach to
// it nor read its memory through /proc. The process itself still reads its own /proc/self.
// Called first thing in main, before any secret is read; false when the kernel refused.
bool keep_memory_private();

// For a process that the desktop portal must tell apart from sandboxed ones: the portal reads
// /proc/PID/root, which keep_memory_private hides from everyone but root, and refuses every request
// it cannot read. The process becomes attachable again by the user's own programs, as every
// program on such a desktop is, but still writes no core dump. False when the kernel refused.
bool let_portal_identify_process();

}  // namespace common
