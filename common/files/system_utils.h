#pragma once
// Shutting the computer down at the end of a long job.

// Asks the system to shut down through the platform's shut-down handler. True when it could not
// be started, false when it was, as the callers expect.
bool ShutDownWindowsFailed();
