#pragma once
// The walk shared by the fuzz targets of the ARJ, LZH, HA and RAR readers (the first three share
// a base, RAR only the operation names): every member is listed, then extracted or skipped in
// turn. A returned path is a regular file directly in the extraction folder, of the member's
// listed size; nothing else is left in or beside the folder.

#include <filesystem>
#include <set>
#include <string>

#include "common/text/wide_string.h"
#include "fuzz/fuzz_support.h"
#include "platform/native_path.h"

namespace fuzzsupport {

template <class Reader>
void WalkArchiveReader(const uint8_t* data, size_t size, const char* archiveName) {
    namespace fs = std::filesystem;
    const std::string archive = ScratchFolder::Write(archiveName, {reinterpret_cast<const char*>(data), size});
    const std::string folder = ScratchFolder::Path() + "/out";
    fs::remove_all(folder);
    fs::create_directory(folder);
    Reader reader;
    if (!reader.Open(QivWideString(platform::FromNativePath(folder)), QivWideString(platform::FromNativePath(archive))))
        return;
    std::set<fs::path> placed;
    for (int member = 0; member < 256; ++member) {
        int64_t claimed = 0;
        if (reader.NextEntry(claimed).IsEmpty())
            break;
        if (member % 3 == 2) {
            reader.SkipEntry();
            continue;
        }
        const QivWideString path = reader.ExtractToFolder();
        if (path.IsEmpty())
            continue;
        const fs::path p(platform::ToNativePath(path.View()));
        Check(p.parent_path() == fs::path(folder) && fs::is_regular_file(fs::symlink_status(p)),
              "an extracted member is a file in the extraction folder");
        Check(int64_t(fs::file_size(p)) == claimed, "an extracted member has its listed size");
        placed.insert(p);
    }
    reader.Close();
    for (const auto& e : fs::recursive_directory_iterator(ScratchFolder::Path()))
        Check(e.path() == archive || e.path() == folder || placed.count(e.path()) == 1,
              "nothing but the members returned is left, and nothing outside the folder");
}

}  // namespace fuzzsupport
