#pragma once
// "Error.log", the fatal end of an exception that nothing caught, and the end of the program
// when memory runs out.

#include <string>

#include "common/text/wide_string.h"

// Appends one line to "Error.log" in folder (a trailing separator is added when missing):
// the local time as "hh:nn:ss", a blank, the text as it is (8-bit, ANSI code page), CR LF.
// Any thread: the entries of two threads are written one after the other, each line whole.
// Every failure is swallowed.
void WriteErrorLog(const QivWideString& folder, const std::string& text);

// The folder of the program's own entries: the program folder from the out-of-memory hook's
// installation on, then the user data folder once the folders are settled (in mode 0 that is
// the program folder). Any thread.
void SetErrorLogFolder(const QivWideString& folder);
QivWideString ErrorLogFolder();

// The head line of a fatal exception: "Internal error at - " and the name of the component that
// received it (the head alone for an unnamed one), or "Internal error" when no component did.
std::u16string FatalExceptionHead(const std::u16string* component);

// The end of the program for an exception that left a handler: raises the no-save flag, logs the
// head line and the message as two entries, shows the fatal box (head, CR LF, message) and ends
// the process with kFatalExitCode. The close query, the destroy handler and the saves do not run.
[[noreturn]] void AppException(const std::u16string* component, const std::u16string& message);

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
