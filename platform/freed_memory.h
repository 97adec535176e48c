#pragma once
// Freed memory handed back to the system. The C library's allocator keeps the pages of freed heap
// blocks for its next requests, and returns to the system only what lies at the top of a heap:
// after a large job has freed hundreds of megabytes among a few blocks still in use, the process
// would go on holding them.

namespace platform {

// Returns the free pages of the C library's heaps to the system (malloc_trim); the blocks in use
// stay where they are.
void ReturnFreedMemory();

}  // namespace platform
