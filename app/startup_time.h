#pragma once
// The start-up time, for the start-up benchmark: when the environment variable
// QIV_STARTUP_TIME_FILE names a file, the seconds from the start of the process to the first
// frame on the window that shows an open book are written to that file once, as one decimal
// line. Unset, nothing is watched.

#include <string>

class TAA_Main;

inline constexpr char kStartupTimeVariable[] = "QIV_STARTUP_TIME_FILE";

// Watches the main window for its first book frame when the variable is set.
void WatchFirstBookFrame(TAA_Main& main);

// Seconds since the process started (the kernel's start time of the process, in clock ticks);
// negative when the system does not tell.
double SecondsSinceProcessStart();

// Writes the seconds as one line ("0.734\n") into the file; false when it cannot be written.
bool WriteStartupSeconds(const std::string& path, double seconds);
