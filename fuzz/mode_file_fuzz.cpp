// "Mode.cfg", the start-up file beside the program: the whole file. Whatever it holds, the mode
// stays one of 0, 1 and 2, and the books folder's name holds no line break or zero unit.

#include "app/mode_file.h"
#include "fuzz/fuzz_support.h"

#include <vector>

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    ModeSettings settings;
    ParseModeFile(bytes, settings);
    Check(settings.mode >= 0 && settings.mode <= 2, "the mode is 0, 1 or 2");
    for (char16_t unit : settings.lib.View())
        Check(unit != u'\n' && unit != u'\r' && unit != 0, "the books folder's name is one line");
    return 0;
}
