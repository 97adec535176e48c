#pragma once
// The form each block of the program's operator new was made in, checked at its delete where
// AddressSanitizer runs: the program's own operators (allocation_watch.cpp) replace the
// sanitizer's, and with them its check that a block goes the way it came (new and delete,
// new[] and delete[], a sized delete with the size it was made with, never a malloc block).
// The record is kept apart from the heap, in mappings of its own, so that neither the heap's
// figures nor the sanitizer's reports of the blocks change. A mismatch is reported in the
// sanitizer's words, with the delete's stack and the block's own story, and ends the process.
// Elsewhere every call is empty.

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define QIV_BLOCK_FORMS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QIV_BLOCK_FORMS 1
#endif
#endif

namespace platform::blockforms {

enum class Form : uint8_t { kSingle = 1, kArray = 2 };

#ifdef QIV_BLOCK_FORMS
void Made(void* block, Form form, std::size_t bytes) noexcept;
void Freed(void* block, Form form) noexcept;
void FreedSized(void* block, Form form, std::size_t bytes) noexcept;
#else
inline void Made(void*, Form, std::size_t) noexcept {}
inline void Freed(void*, Form) noexcept {}
inline void FreedSized(void*, Form, std::size_t) noexcept {}
#endif

}  // namespace platform::blockforms
