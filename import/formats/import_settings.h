#pragma once
// The library settings that the import run and the markup pipeline read.

#include <cstdint>
#include <string>
#include <vector>

class QivOpt;

// The file names of the language list (ID 20) whose entries are in use (305) and name a file
// (304), in ascending entry ID.
std::vector<std::u16string> EnabledLanguageFiles(const QivOpt* options);
// ID 33: the line length limit of the line building.
int32_t MaxParagraphLength(const QivOpt* options);
