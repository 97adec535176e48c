#pragma once
// "Error.log" beside the program, and the end of the program when memory runs out.

#include <string>

#include "common/text/wide_string.h"

// Appends one line to "Error.log" in folder (a trailing separator is added when missing):
// the local time as "hh:nn:ss", a blank, the text as it is (8-bit, ANSI code page), CR LF.
// Any thread; every failure is swallowed.
void WriteErrorLog(const QivWideString& folder, const std::string& text);

// The out-of-memory path, the last resort: installed as the allocator's new-handler, it raises
// the no-save flag, logs "Not enought RAM" to the folder's "Error.log", shows the fatal box (on
// the user-interface thread only: a box cannot be shown from another) and ends the process with
// the fatal exit code. Inside a RefusableAllocation scope it throws std::bad_alloc instead,
// for the caller to report. The folder is the program folder, given once at installation.
class OutOfMemoryHook {
public:
    explicit OutOfMemoryHook(const QivWideString& logFolder);
    // Puts the earlier new-handler back.
    ~OutOfMemoryHook();
    OutOfMemoryHook(const OutOfMemoryHook&) = delete;
    OutOfMemoryHook& operator=(const OutOfMemoryHook&) = delete;

    // What the new-handler does; callable directly (tests of a sanitised build, whose allocator
    // never calls the new-handler).
    [[noreturn]] static void OutOfMemoryExit();

private:
    void (*previous_)() = nullptr;
};
