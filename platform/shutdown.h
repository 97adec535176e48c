#pragma once
// Shutting the system down. The request goes through a replaceable handler so that tests (and
// anything else that must not power the machine off) put their own in its place.

namespace platform {

// Returns true when the shut-down was started.
using ShutdownHandler = bool (*)(void* userData);

// Installs a handler and its user data; a null handler restores the system's
// ("systemctl poweroff", which asks the login manager).
void SetShutdownHandler(ShutdownHandler handler, void* userData);

// Asks the installed handler to shut the system down; true when it was started.
bool RequestSystemShutdown();

}  // namespace platform
