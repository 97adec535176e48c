/*
 * Turns the native argument array into a list of UTF-16 parameters once, then answers questions
 * about it by scanning that list from the front. One prefix test underlies the answers: a switch
 * with a value is matched by its prefix and the rest is its value, while a plain switch must also
 * have the same length. Nothing is kept between calls, so a reader needs the list passed in.
 */
#include "app/command_line.h"

#include "common/files/file_system.h"
#include "common/files/path_names.h"
#include "platform/native_path.h"

namespace {

constexpr std::u16string_view kMultiSwitch = u"/MULTI";
constexpr std::u16string_view kImportSwitch = u"/IMPORT=";
constexpr std::u16string_view kBooksPathSwitch = u"/BOOKS_PATH=";
constexpr std::u16string_view kNoScanSwitch = u"/NOSCANLIB";
constexpr std::u16string_view kOldSpeechSwitch = u"/SAPI4_OLD";

char16_t AsciiUpper(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}

// Needs a parameter that HasSwitchPrefix has accepted for the same switch: substr throws
// std::out_of_range when the parameter is shorter.
QivWideString AfterSwitch(const std::u16string& parameter, std::u16string_view switchText) {
    return QivWideString(std::u16string_view(parameter).substr(switchText.size()));
}

}  // namespace

ProgramArguments ReadProgramArguments(int argc, const char* const* argv) {
    ProgramArguments arguments;
    // Index 0 is the program path. A null entry becomes an empty parameter, which matches no
    // switch.
    for (int i = 1; i < argc; ++i)
        arguments.push_back(platform::FromNativePath(argv[i] ? argv[i] : ""));
    return arguments;
}

// Only the parameter is folded, so switchText must be written in capitals: "/multi" matches
// u"/MULTI", but nothing matches a switch spelt with a small letter.
bool HasSwitchPrefix(const std::u16string& parameter, std::u16string_view switchText) {
    if (parameter.size() < switchText.size())
        return false;
    for (size_t i = 0; i < switchText.size(); ++i)
        if (AsciiUpper(parameter[i]) != switchText[i])
            return false;
    return true;
}

bool IsSwitch(const std::u16string& parameter, std::u16string_view switchText) {
    return parameter.size() == switchText.size() && HasSwitchPrefix(parameter, switchText);
}

bool IsMultiInstanceSwitch(const ProgramArguments& arguments) {
    for (const std::u16string& parameter : arguments)
        if (IsSwitch(parameter, kMultiSwitch))
            return true;
    return false;
}

std::vector<QivWideString> ImportSwitchPaths(const ProgramArguments& arguments) {
    std::vector<QivWideString> paths;
    for (const std::u16string& parameter : arguments)
        if (HasSwitchPrefix(parameter, kImportSwitch))
            paths.push_back(AfterSwitch(parameter, kImportSwitch));
    return paths;
}

StartupSwitches ReadStartupSwitches(const ProgramArguments& arguments) {
    StartupSwitches switches;
    for (const std::u16string& parameter : arguments) {
        if (HasSwitchPrefix(parameter, kBooksPathSwitch)) {
            switches.booksPathGiven = true;
            switches.booksPath = AddTrailingBackslash(AfterSwitch(parameter, kBooksPathSwitch));
        }
        if (IsSwitch(parameter, kNoScanSwitch))
            switches.noScanLib = true;
        if (HasSwitchPrefix(parameter, kImportSwitch)) {
            // Missing files and folders too: the import names the one and takes the other's files.
            switches.importPath = AfterSwitch(parameter, kImportSwitch);
            // An empty value means that no import is wanted, so it is not made into a path; a
            // later bare "/IMPORT=" thus clears an earlier one.
            if (!switches.importPath.IsEmpty())
                switches.importPath = GetFullPath(switches.importPath);
        }
    }
    return switches;
}

bool HasOldSpeechListingSwitch(const ProgramArguments& arguments) {
    for (const std::u16string& parameter : arguments)
        if (IsSwitch(parameter, kOldSpeechSwitch))
            return true;
    return false;
}
