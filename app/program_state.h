#pragma once
// Process-wide flags of the program's start and end.

#include <atomic>
#include <string>

// Raised from the process start until the start-up continuation has applied the loaded
// settings, and again by the fatal ends: while it is raised neither the configuration nor a
// book's state is saved.
extern std::atomic<bool> NoSaveFlag;

// Raised from the process start until the start-up continuation lowers it; the main window's
// first showing does its work only while it is raised. User-interface thread only.
extern bool FirstShowingPending;

// The exit code of every fatal end of the program.
constexpr int kFatalExitCode = 1;

// Shows the fatal box with text (one Abort button; tests replace it) and ends the process at
// once with kFatalExitCode: nothing is saved, no destructor runs.
[[noreturn]] void FatalExit(const std::u16string& text);
