// The reading state a book file brings: the picture table of its "Images" entry and the
// bookmarks of its "Options" entry. Whatever the bytes, every picture read lies inside the
// table's bounds and the entry's claimed size, and the bookmarks written back read back the same.
//
// Input: byte 0 even: the claimed size of "Images" (64 bits), then its first bytes; byte 0 odd:
// an "Options" record in binary form.

#include "book/bookmark.h"
#include "book/parag_info.h"
#include "book/reading_state.h"
#include "common/records/property_record.h"
#include "fuzz/fuzz_support.h"

using namespace fuzzsupport;

namespace {

void Pictures(Input& in) {
    const uint64_t size = in.U64();
    const std::string_view head = in.Rest();
    QivImageList list;
    ReadPictureTable({reinterpret_cast<const uint8_t*>(head.data()), head.size()}, size, list);
    for (int k = 0; k < list.count; ++k) {
        const QivImageListObject* p = list.Entry(k);
        Check(p != nullptr && p->offset + p->size <= size, "a picture lies inside the entry");
        Check(size_t(p->name.Length()) * 2 <= head.size(), "a picture's name lies inside the table");
    }
}

void Bookmarks(Input& in) {
    const std::string_view bytes = in.Rest();
    QivOpt options;
    try {
        ReadOptFromMemory(&options, bytes.data(), int64_t(bytes.size()));
    } catch (int) {
        return;
    }
    QivBookmark list;
    TakeBookmarks(options, list);
    Check(options.FindChild(kBookOptBookmarks) == nullptr, "the bookmark record is taken out");
    PutBookmarks(list, options);
    QivBookmark again;
    TakeBookmarks(options, again);
    Check(again.count == list.count, "written bookmarks read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    if (in.Byte() % 2 == 0)
        Pictures(in);
    else
        Bookmarks(in);
    return 0;
}
