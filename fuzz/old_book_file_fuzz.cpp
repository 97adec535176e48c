// Old ".book" files converted into book files. The first byte says how the rest is given: as the
// whole file (mode 0), or as a file whose settings tree (at the offset its header names) this
// target seals with the current (1) or the older (2) seed, or whose head this target seals with
// the older seed (3), so that the table and text checks are reached behind the digests. A
// refused file stays byte for byte with nothing beside it; a converted one is gone and its book
// file stands in its place.

#include <filesystem>

#include "common/files/cached_file.h"
#include "common/files/file_system.h"
#include "common/files/format_constants.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/wide_path.h"
#include "catalogue/old_book_file.h"
#include "platform/native_path.h"

using namespace fuzzsupport;

namespace {

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Seal(const std::string& path, int mode) {
    const int handle = OpenExistingFile(Wide(path), true);
    Check(handle >= 0, "the scratch file opens");
    QivFile file;
    file.Attach(handle, 16, 2);
    if (file.Size() >= 40) {
        const int64_t r = int32_t(file.ReadU32At(36));
        if (mode == 3 && r >= 56 && r <= file.Size())
            file.WriteDigest(16, 1, kOptionFileSeedOlder, 0, r - 16);
        else if (mode != 3 && r >= 56 && r + 16 <= file.Size())
            file.WriteDigest(16, 1, mode == 1 ? kOptionFileSeed : kOptionFileSeedOlder, r, file.Size() - 16);
    }
    file.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const int mode = in.Byte() % 4;
    const std::string path = ScratchFolder::Write("old.book", in.Rest());
    if (mode != 0) Seal(path, mode);
    const std::string before = ReadWhole(path);
    const std::string made = ScratchFolder::Path() + "/old.ibk";
    QivWideString newPath;
    if (ConvertOldBookFile(Wide(path), newPath, OldBookTarget{}) > 0) {
        Check(!std::filesystem::exists(path), "a converted old file is deleted");
        Check(std::filesystem::exists(made), "a converted book has its name");
        std::filesystem::remove(made);
        return 0;
    }
    Check(ReadWhole(path) == before, "a refused old file stays as it was");
    Check(std::distance(std::filesystem::directory_iterator(ScratchFolder::Path()), {}) == 1,
          "a refused conversion leaves nothing behind");
    return 0;
}
