// The book list of an outside library index (record 2311 of its "Global.cfg", the sealed file
// around it being option_file's), scanned as the library window connects it: as an outside
// library (mode byte bit 0 clear), whose folder is walked and each book file's entry looked up
// in the list by name, taken from the list when its size and time agree; or as an outside
// index (bit 0 set), whose list names its books by full path. The folder holds the golden book
// file "a.ibk" and a damaged "b.IBK" (modified at 1700000000 seconds) and a "c.txt". What must
// hold: the count the scan gives is the number of books made; an outside library's books are
// its folder's book files, each once; an outside index gives one book per listed entry; the
// scan writes nothing to the folder.
//
// Input: the mode byte, then the saved tree in the binary form of property records.

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "catalogue/book_folder_scan.h"
#include "common/records/property_record.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/wide_path.h"
#include "catalogue/catalogue.h"
#include "catalogue/library_file.h"
#include "platform/native_path.h"

using namespace fuzzsupport;
namespace fs = std::filesystem;

namespace {

constexpr time_t kStamp = 1700000000;

QivLibrary* gLibrary = nullptr;
std::map<std::string, std::string> gFolderFiles;  // name -> bytes

std::string Folder() {
    return ScratchFolder::Path() + "/lib";
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> FolderFiles() {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(Folder()))
        files[e.path().filename().string()] = ReadWhole(e.path());
    return files;
}

void Place(const std::string& name, const std::string& bytes) {
    const std::string path = ScratchFolder::Write("lib/" + name, bytes);
    const timespec times[2] = {{kStamp, 0}, {kStamp, 0}};
    Check(utimensat(AT_FDCWD, path.c_str(), times, 0) == 0, "the folder's files take their time");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fs::create_directory(Folder());
    const std::string book = ReadWhole(QIV_SCAN_BOOK);
    Check(!book.empty(), "the golden book file is there");
    Place("a.ibk", book);
    Place("b.IBK", "not a book file");
    Place("c.txt", "a text");
    gFolderFiles = FolderFiles();
    gLibrary = new QivLibrary;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const bool index = (in.Byte() & 1) != 0;
    const std::string_view bytes = in.Rest();
    QivOpt saved;
    try {
        ReadOptFromMemory(&saved, bytes.data(), int64_t(bytes.size()));
    } catch (int) {
    }
    QivLibrary& library = *gLibrary;
    auto* collection = new QivLibraryCollection(
        &library, index ? QivLibraryCollection::kMountedIndex : QivLibraryCollection::kMountedFolder, QivWideString(u"Outside"));
    const QivWideString folder = index ? QivWideString() : Wide(Folder() + "/");
    collection->folder = folder;
    BookFolderScanSetting setting;
    setting.library = &library;
    const int32_t added = ScanBookFolder(setting, folder, saved, collection);

    int32_t made = 0;
    std::set<std::string> paths;
    for (const QivLibraryFile* book = library.firstBook; book; book = book->next, ++made) {
        Check(book->collection == collection, "a book belongs to the scanned collection");
        const std::string path = platform::ToNativePath(book->path.View());
        if (!index) {
            const fs::path p(path);
            Check(p.parent_path() == fs::path(Folder()) && (p.extension() == ".ibk" || p.extension() == ".IBK"),
                  "an outside library's book is a book file of its folder");
            Check(paths.insert(path).second, "an outside library's book file is taken once");
        }
    }
    Check(made == added && library.bookCount == added, "the count is the number of books made");
    if (index) {
        const QivOpt* list = saved.FindChild(kSavedBookListId);
        Check(added == (list ? list->ChildCount() : 0), "an outside index gives one book per listed entry");
    }
    delete collection;
    Check(library.bookCount == 0, "the books go with their collection");
    Check(FolderFiles() == gFolderFiles, "the scan writes nothing to the folder");
    return 0;
}
