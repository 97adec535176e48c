// ZIP archives (skins, library indexes, zipped books, ePub containers): every member is listed
// and taken in turn into a buffer, onto a stream, into a folder or skipped. A buffer holds the
// member's size or nothing, a failed extraction leaves the stream as it was, and a file lands
// only in the extraction folder, under a plain name, with nothing left beside it. No entry that
// names bytes another member named, and no entry without a name, is listed (it is passed over,
// named, and the walk goes on),
// so the archive unpacks to no more than its bytes hold at deflate's best ratio, and the heap
// grows by no more than the members the walk took into memory and the reader's own buffers, a
// fixed slack whatever the archive's size or what its members unpack to.

#include "common/containers/zip_reader.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/wide_path.h"
#include "fuzz/zip_sharing.h"
#include "platform/heap_use.h"
#include "platform/memory_stream.h"
#include "platform/native_path.h"

#include <algorithm>
#include <filesystem>
#include <set>

using namespace fuzzsupport;
namespace fs = std::filesystem;

namespace {

// A path ExtractToFolder returned: a regular file directly in the folder.
bool PlacedInFolder(const std::string& path, const std::string& folder) {
    const fs::path p(path);
    return p.parent_path() == fs::path(folder) && fs::is_regular_file(fs::symlink_status(p));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string archive = ScratchFolder::Write("archive.zip", {reinterpret_cast<const char*>(data), size});
    const std::string folder = ScratchFolder::Path() + "/out";
    fs::remove_all(folder);
    fs::create_directory(folder);
    const platform::HeapPeakWatch heap;
    QivZIP zip;
    if (!zip.Open(Wide(archive), Wide(folder)))
        return 0;
    platform::MemoryStream stream;
    constexpr int kMostMembers = 64;
    int listed = 0;
    int64_t unpacked = 0;  // bytes of the members extracted whole
    int64_t largest = 0;   // the largest member a buffer or the stream took
    std::set<std::string> extracted;  // the names of the files the folder extractions gave
    for (; listed < kMostMembers; ++listed) {
        int64_t claimed = 0;
        if (zip.NextEntry(claimed).IsEmpty())
            break;
        switch (listed % 4) {
        case 0: {
            QivMem buffer;
            zip.ExtractToBuffer(buffer);
            Check(buffer.Size() == 0 || buffer.Size() == claimed, "a buffer holds the member's size or nothing");
            unpacked += buffer.Size();
            largest = std::max(largest, claimed);
            break;
        }
        case 1: {
            const int64_t before = stream.Size();
            zip.ExtractToStream(&stream);
            Check(stream.Size() == before || stream.Size() == before + claimed,
                  "a stream grows by the member's size or not at all");
            unpacked += stream.Size() - before;
            largest = std::max(largest, claimed);
            break;
        }
        case 2: {
            const QivWideString placed = zip.ExtractToFolder();
            if (!placed.IsEmpty()) {
                const std::string file = platform::ToNativePath(placed.View());
                Check(PlacedInFolder(file, folder), "an extracted member is a file in the extraction folder");
                unpacked += int64_t(fs::file_size(file));
                extracted.insert(fs::path(file).filename().string());
            }
            break;
        }
        default:
            zip.SkipEntry();
        }
    }
    const size_t passedOver = size_t(zip.SharedEntries().Count());
    const size_t nameless = size_t(zip.NamelessEntries().Count());
    zip.Close();
    const ZipWalk walk = WalkZip({reinterpret_cast<const char*>(data), size});
    Check(passedOver <= walk.shared.size(), "only entries that name another member's bytes are passed over");
    Check(nameless <= size_t(walk.nameless), "only entries without a name are passed over as nameless");
    if (listed < kMostMembers) {
        Check(listed == walk.members, "every entry that names bytes of its own is listed");
        Check(passedOver == walk.shared.size(), "every entry that names another member's bytes is passed over");
        Check(nameless == size_t(walk.nameless), "every entry without a name is passed over");
    }
    // Members that share no bytes unpack to at most deflate's best ratio, and a little more each.
    Check(unpacked <= 1032 * int64_t(size) + 1024 * int64_t(listed), "the archive unpacks to what its bytes hold");
    // A buffer of the largest member, the stream (which may double as it grows), the reader's
    // pieces in and out, its notes of the members and of the names passed over.
    Check(heap.PeakGrowth() <= largest + 2 * (stream.Size() + largest) + 64 * int64_t(size) + (int64_t(2) << 20),
          "the heap holds what the walk needs");
    // The stream's vector may hold its old and its new store at once while it grows (three times
    // what it held at most, which a failed member cut back is its size and the member's).
    Check(heap.PeakGrowth() <= largest + 3 * (stream.Size() + largest) + kCeilingSlack,
          "the heap holds no more than the members taken into memory and a fixed slack");
    // Only the archive and the files the extractions gave: no temporary file stays (whatever the
    // members are named), nothing lands beside.
    for (const auto& e : fs::recursive_directory_iterator(ScratchFolder::Path()))
        Check(e.path() == archive || e.path() == folder || e.path().parent_path() == folder,
              "extraction writes nothing outside its folder");
    for (const auto& e : fs::directory_iterator(folder))
        Check(extracted.count(e.path().filename().string()) == 1,
              "no file stays in the folder but the members extracted");
    return 0;
}
