// Where AddressSanitizer runs, a block freed otherwise than it was made is reported in the
// sanitizer's words and ends the process, although the program's own operator new and delete
// stand in for the sanitizer's.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "platform/block_forms.h"

namespace {

#ifdef QIV_BLOCK_FORMS

// The calls go through pointers, so that the compiler does not see the mismatch itself.
void* (*volatile newSingle)(std::size_t) = &::operator new;
void* (*volatile newArray)(std::size_t) = &::operator new[];
void (*volatile deleteSingle)(void*) noexcept = &::operator delete;
void (*volatile deleteArray)(void*) noexcept = &::operator delete[];
void (*volatile deleteSized)(void*, std::size_t) noexcept = &::operator delete;

TEST(BlockFormsDeathTest, ABlockFreedOtherwiseThanItWasMadeIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        void (*run)();
        const char* report;
    };
    const Case cases[] = {
        {"new[], delete", [] { deleteSingle(newArray(16)); },
         R"(alloc-dealloc-mismatch \(operator new \[\] vs operator delete\))"},
        {"new, delete[]", [] { deleteArray(newSingle(16)); },
         R"(alloc-dealloc-mismatch \(operator new vs operator delete \[\]\))"},
        {"malloc, delete", [] { deleteSingle(std::malloc(16)); }, R"(alloc-dealloc-mismatch \(malloc vs operator delete\))"},
        {"a sized delete of another size", [] { deleteSized(newSingle(24), 16); },
         "new-delete-type-mismatch .size of the allocated type: 24 bytes; size of the deallocated type: 16 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(c.run(), c.report);
    }
    // The forms that match pass.
    deleteArray(newArray(16));
    deleteSingle(newSingle(16));
    deleteSized(newSingle(24), 24);
}

#endif

}  // namespace
