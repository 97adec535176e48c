#pragma once
// The program's command line: the parameters after the program path as UTF-16 (the system
// passes UTF-8), and the switches of the entry and of the main window's start-up.

#include <string>
#include <vector>

#include "common/text/wide_string.h"

using ProgramArguments = std::vector<std::u16string>;

// argv[1] .. argv[argc - 1]; bytes that are not UTF-8 become U+FFFD.
ProgramArguments ReadProgramArguments(int argc, const char* const* argv);

// True when the parameter starts with the switch, compared without regard to the case of its
// Latin letters (only they can match the switches' letters).
bool HasSwitchPrefix(const std::u16string& parameter, std::u16string_view switchText);
// The whole parameter is the switch, in the same sense.
bool IsSwitch(const std::u16string& parameter, std::u16string_view switchText);

// True when a parameter is "/MULTI" in any letter case (exactly its 6 characters): a second copy
// of the program may run.
bool IsMultiInstanceSwitch(const ProgramArguments& arguments);

// The text after every "/IMPORT=" switch, in the order of the parameters.
std::vector<QivWideString> ImportSwitchPaths(const ProgramArguments& arguments);

// The values the main window's start-up takes from the command line; a later parameter
// overrides an earlier one of the same switch.
struct StartupSwitches {
    bool booksPathGiven = false;
    QivWideString booksPath;   // "/BOOKS_PATH=" with a trailing separator, as given (relative stays)
    bool noScanLib = false;    // "/NOSCANLIB"
    QivWideString importPath;  // "/IMPORT=": a full path, whatever it names (empty: none given)
};
StartupSwitches ReadStartupSwitches(const ProgramArguments& arguments);

// "/SAPI4_OLD" given as a whole parameter.
bool HasOldSpeechListingSwitch(const ProgramArguments& arguments);
