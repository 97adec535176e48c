#pragma once
// "Mode.cfg", the optional start-up file beside the program, read only: where the program keeps
// its data ("mode" 0, 1 or 2) and the name of the books folder ("lib").

#include <cstdint>
#include <vector>

#include "common/text/wide_string.h"

struct ModeSettings {
    int mode = 0;
    QivWideString lib;  // empty: none given; as written (the books folder refuses control characters)
};

// Reads the file's bytes into settings: UTF-16LE after the bytes FF FE (an odd last byte
// dropped), else 8-bit text in the ANSI code page; lines ended by CR, LF or CR LF, of key "="
// value, keys without regard to case, a later line overriding an earlier one; values that do not
// fit are ignored.
void ParseModeFile(const std::vector<uint8_t>& bytes, ModeSettings& settings);

// Reads "Mode.cfg" at path into settings; a file that is missing, empty, too large for a
// start-up file or unreadable changes nothing.
void ReadModeFile(const QivWideString& path, ModeSettings& settings);
