// Sealed option files ("Global.cfg", exported library indexes): a record tree and a keyed
// digest of it. The first byte says how the rest is given: as the whole file (mode 0), or as a
// tree that this target seals with the current (1) or the older (2) seed, so that the tree
// reader is reached behind the seal. A file that loads saves and loads back to the same tree.

#include "common/files/cached_file.h"
#include "common/files/file_system.h"
#include "common/files/format_constants.h"
#include "common/containers/option_file.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/sealed_option_file.h"
#include "fuzz/opt_dump.h"
#include "platform/native_path.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const int mode = in.Byte() % 3;
    const std::string path = ScratchFolder::Write("options.cfg", in.Rest());
    if (mode == 1)
        Seal(path, kOptionFileSeed);
    else if (mode == 2)
        Seal(path, kOptionFileSeedOlder);
    QivOpt loaded;
    if (!LoadSealedOptFile(&loaded, Wide(path)))
        return 0;
    const std::string again = ScratchFolder::Path() + "/again.cfg";
    Check(SaveSealedOptFile(&loaded, Wide(again)), "a loaded tree saves");
    QivOpt reloaded;
    Check(LoadSealedOptFile(&reloaded, Wide(again)), "a saved tree loads");
    Check(DumpOpt(reloaded) == DumpOpt(loaded), "a saved tree loads back the same");
    return 0;
}
