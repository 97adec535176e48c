// "Global.cfg" loaded from a books folder, then its reading settings moved into a settings
// record. The first byte says how the rest is given: as the whole file (mode 0), or as a tree
// that this target seals with the current (1) or the older (2) seed, so that the values are
// read behind the seal. A file that does not load is set aside, never lost: some file of the
// folder still holds its bytes; a loaded one keeps its stored values within the limits.

#include "app/global_config.h"
#include "common/files/cached_file.h"
#include "common/files/file_system.h"
#include "common/files/format_constants.h"
#include "common/containers/option_file.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/sealed_option_file.h"
#include "platform/native_path.h"

#include <filesystem>

using namespace fuzzsupport;
namespace fs = std::filesystem;

namespace {

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const int mode = in.Byte() % 3;
    const std::string folder = ScratchFolder::Path() + "/books";
    fs::remove_all(folder);
    fs::create_directory(folder);
    const std::string path = folder + "/Global.cfg";
    {
        std::ofstream out(path, std::ios::binary);
        const std::string_view rest = in.Rest();
        out.write(rest.data(), std::streamsize(rest.size()));
    }
    if (mode != 0)
        Seal(path, mode == 1 ? kOptionFileSeed : kOptionFileSeedOlder);
    const std::string stored = ReadWhole(path);
    GlobalConfig config;
    const ConfigLimits limits;
    if (!LoadGlobalConfig(config, Wide(folder), limits)) {
        bool kept = false;
        for (const auto& e : fs::directory_iterator(folder))
            kept = kept || ReadWhole(e.path()) == stored;
        Check(kept, "a file that does not load is set aside with its bytes");
        return 0;
    }
    Check(fs::exists(path), "a loaded file stays in place");
    Check(config.defaults.DiskCache >= 0 && config.defaults.DiskCache < limits.diskCacheChoices,
          "the disk cache choice is one of the list's");
    QivOptions options;
    LoadSettingsDefaults(options, config, nullptr, true);
    return 0;
}
