// End to end: the FictionBook demo imported through the window, then plain-text twins of it
// (data/SOURCES.md) without any metadata: each gets its author and title from its first
// paragraphs as it is stored.
//   twin-known.txt     the FB2's author in its display form, title "Война и мир"
//   twin-spaced.txt    the same author, written letter-spaced: the same result
//   twin-capitals.txt  an unknown "Дмитрий ГРИБОВ": that name as it stands, title "Война и мир"

#include <gtest/gtest.h>

#include <QAction>

#include <string>

#include "common/text/wide_text.h"
#include "platform/native_path.h"
#include "store_rig.h"

namespace {

using storetest::Rig;
using testsupport::WidePath;

QivLibraryFile* BookByPath(QivLibrary& library, const std::string& name) {
    for (QivLibraryFile* book = library.firstBook; book; book = book->next)
        if (platform::ToNativePath(book->sourceNames.View()).find(name) != std::string::npos) return book;
    return nullptr;
}

void Import(Rig& rig, const std::vector<std::string>& names) {
    const std::string data = QIV_TEST_DATA;
    rig.dialog.choice.ok = true;
    rig.dialog.choice.folder = WidePath(data);
    rig.dialog.choice.selected.clear();
    for (const std::string& name : names) rig.dialog.choice.selected.push_back(WidePath(data + "/" + name));
    rig.window.findChild<QAction*>("ToolButtonAddFile")->trigger();
    EXPECT_TRUE(rig.host.summaries.empty()) << platform::ToNativePath(rig.import.LogText());
}

TEST(DetectionImport, PlainTextTwinsTakeTheAuthorAndTitleOfTheirFirstParagraphs) {
    Rig rig(true);
    Import(rig, {"tika-test.fb2"});
    ASSERT_EQ(rig.window.library.bookCount, 1);
    const QivLibraryFile* fb2 = rig.window.library.firstBook;
    EXPECT_EQ(std::u16string(fb2->displayAuthors.View()), u"Лев Николаевич Толстой");

    Import(rig, {"twin-known.txt", "twin-spaced.txt", "twin-capitals.txt"});
    ASSERT_EQ(rig.window.library.bookCount, 4);
    const struct {
        const char* file;
        const char16_t* authors;
        const char16_t* title;
    } twins[] = {
        {"twin-known", fb2->authors.CStr(), u"Война и мир"},
        {"twin-spaced", fb2->authors.CStr(), u"Война и мир"},
        {"twin-capitals", u"Дмитрий ГРИБОВ", u"Война и мир"},
    };
    for (const auto& twin : twins) {
        const QivLibraryFile* book = BookByPath(rig.window.library, twin.file);
        ASSERT_NE(book, nullptr) << twin.file;
        EXPECT_EQ(std::u16string(book->displayAuthors.View()), std::u16string(StrRemoveChar(twin.authors, u'&').View()))
            << twin.file;
        EXPECT_EQ(std::u16string(book->title.View()), twin.title) << twin.file;
        EXPECT_EQ(book->changed, 0) << twin.file;
    }
}

}  // namespace
