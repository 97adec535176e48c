#pragma once
// What the program asks the system about its user: the logon name, the user's application-data
// folder and the temporary folder. Paths are native (UTF-8); each answer is empty when the
// system gives none.

#include <string>

namespace platform {

// The name of the effective user in the password database.
std::string LogonName();
// $XDG_DATA_HOME when it is an absolute path, else the home folder's ".local/share" (the home
// folder from $HOME when absolute, else from the password database).
std::string UserDataFolder();
// $TMPDIR when it is set and not empty, else "/tmp".
std::string TemporaryFolder();

}  // namespace platform
