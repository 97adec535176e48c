#pragma once
// Shutting the computer down at the end of a long job.

// Asks the system to shut down through the platform's shut-down handler. Returns false
// when the shut-down was started and true when it could not be, as the callers expect.
bool ShutDownWindows();
