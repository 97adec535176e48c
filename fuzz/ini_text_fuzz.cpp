// The ini-like text of skins ("CONFIG.INI"): any bytes parse into a tree without reading past
// the end, however deep the braces go, and every key of the text can be looked up.

#include "common/records/ini_tree.h"
#include "fuzz/fuzz_support.h"

#include <string>

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QivOptIni ini;
    ReadOptIniFromMemory(&ini, data, int64_t(size));
    // Every "key=" of the text is asked for; a found child must carry a name that finds it.
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t line = 0; line < text.size();) {
        size_t end = text.find('\n', line);
        if (end == std::string::npos)
            end = text.size();
        const std::string key = text.substr(line, text.find('=', line) < end ? text.find('=', line) - line : 0);
        if (const QivOptIni* child = ini.Find(key))
            Check(ini.Find(child->Name()) == child, "a child is found by its own name");
        ini.GetValue(key);
        line = end + 1;
    }
    return 0;
}
