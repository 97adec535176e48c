// The book pictures editor over the main window's reading engine: adding, deleting, saving into
// the book file's "Images" entry, and a save that the file system refuses.

#include "editor_fixture.h"

#include "book/parag_info.h"
#include "book/render_parag.h"
#include "common/base/little_endian.h"
#include "common/containers/container.h"
#include "catalogue/library_file.h"
#include "platform/gfx/bitmap.h"
#include "tests/support/test_files.h"
#include "view/line_picture.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

namespace {

using booksedit::kData;
using Bytes = std::vector<uint8_t>;

Bytes FileBytes(const std::string& name) { return testsupport::ReadAll(kData + name); }

QStringList Files(std::initializer_list<const char*> names) {
    QStringList files;
    for (const char* name : names) files << QString::fromStdString(kData + name);
    return files;
}

// The pixels of a decoded 24-bit bitmap as rows of red, green and blue bytes.
Bytes RgbOf(platform::Bitmap& bitmap) {
    Bytes rgb;
    for (int y = 0; y < bitmap.Height(); y++) {
        const uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); x++) {
            rgb.push_back(row[3 * x + 2]);
            rgb.push_back(row[3 * x + 1]);
            rgb.push_back(row[3 * x]);
        }
    }
    return rgb;
}

// One picture as the entry's head holds it.
void AppendHead(Bytes& out, int width, int height, uint8_t kind, uint32_t size, std::u16string_view name) {
    AppendLE16(out, uint16_t(width));
    AppendLE16(out, uint16_t(height));
    out.push_back(kind);
    AppendLE32(out, size);
    AppendLE16(out, uint16_t(name.size()));
    for (char16_t c : name) AppendLE16(out, uint16_t(c));
}

class PicturesEditor : public booksedit::BookEditors {
protected:
    void SetUp() override {
        BookEditors::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenBook("edit-lines.txt"));
    }
    QivImageList& Pictures() { return engine().pictures; }
    // The book closed and opened again: its pictures as the file holds them.
    void Reopen() {
        main().reader->CloseBook();
        ASSERT_EQ(main().reader->OpenBookRecord(&record->book), 0);
    }
    // The whole "Images" entry of the open book.
    Bytes ImagesEntry() {
        QivContainerOpenedFile* entry = engine().pictureStream;
        if (!entry) return {};
        Bytes bytes(size_t(entry->Size()));
        entry->Read(bytes.data(), int64_t(bytes.size()), 0);
        return bytes;
    }
    void Add(const QStringList& files) {
        host->chosen = files;
        images->ButtonAddClick();
    }
    void SaveByClosing() {
        images->show();
        images->Modified = true;
        images->ButtonClose->click();
    }
};

// Three pictures of 1000, 2000 and 3000 bytes named with 5, 6 and 5 units: heads of 21, 23 and
// 21 bytes after the 8-byte start, the data at 73, 1073 and 3073, byte for byte; read back by the
// picture list, each decodes to the pixels of its source file.
TEST_F(PicturesEditor, SavedPicturesLieWhereTheLayoutPutsThem) {
    images->show();
    EXPECT_EQ(images->EditTotal->text(), QStringLiteral("0"));
    Add(Files({"a.png", "bb.gif", "c.png"}));
    EXPECT_TRUE(images->Modified);
    EXPECT_EQ(images->EditTotal->text(), QStringLiteral("3"));
    EXPECT_EQ(images->EditNum->text(), QStringLiteral("2"));
    EXPECT_EQ(images->EditFormat->text(), QStringLiteral("PNG"));
    EXPECT_EQ(images->EditWidth->text(), QStringLiteral("96"));
    EXPECT_EQ(images->EditHeight->text(), QStringLiteral("64"));
    EXPECT_EQ(images->TntEditFileName->text(), QStringLiteral("c.png"));
    ASSERT_EQ(host->filters.size(), 1u);
    EXPECT_EQ(host->filters[0], u"Any images|*.jpg;*.jpeg;*.bmp;*.gif;*.png|JPEG|*.jpg;*.jpeg|BMP|*.bmp|GIF|*.gif|PNG|*.png");
    images->ButtonClose->click();
    EXPECT_TRUE(host->errors.empty());
    for (int k = 0; k < 3; k++) EXPECT_TRUE(Pictures().Entry(k)->picture.IsEmpty()) << "read from the entry now";

    ASSERT_NO_FATAL_FAILURE(Reopen());
    Bytes expected;
    AppendLE32(expected, 3);
    AppendLE32(expected, 73);
    AppendHead(expected, 64, 64, 2, 1000, u"a.png");
    AppendHead(expected, 80, 64, 3, 2000, u"bb.gif");
    AppendHead(expected, 96, 64, 2, 3000, u"c.png");
    ASSERT_EQ(expected.size(), 73u);
    for (const char* name : {"a.png", "bb.gif", "c.png"}) {
        const Bytes file = FileBytes(name);
        expected.insert(expected.end(), file.begin(), file.end());
    }
    EXPECT_EQ(ImagesEntry(), expected);

    const struct {
        const char* name;
        uint64_t offset;
    } stored[] = {{"a.png", 73}, {"bb.gif", 1073}, {"c.png", 3073}};
    ASSERT_EQ(Pictures().count, 3);
    for (int k = 0; k < 3; k++) {
        QivImageListObject* picture = Pictures().Entry(k);
        EXPECT_EQ(picture->offset, stored[k].offset) << stored[k].name;
        EXPECT_EQ(picture->name, QivWideString(std::u16string_view(QString::fromLatin1(stored[k].name).toStdU16String())));
        platform::Bitmap bitmap;
        DecodeImageStream(engine(), bitmap, k, picture->width, picture->height, false);
        EXPECT_EQ(RgbOf(bitmap), FileBytes(std::string(stored[k].name) + ".rgb")) << stored[k].name;
    }
}

// Each chosen file is checked on its own: a PNG under a JPEG name goes in as a PNG; a picture
// below the minimum size, a file of another extension and a missing file are skipped.
TEST_F(PicturesEditor, FilesAreCheckedOneByOne) {
    images->show();
    Add(Files({"e.png", "d.jpg", "edit-lines.txt", "missing.png", "a.png"}));
    ASSERT_EQ(Pictures().count, 2);
    EXPECT_EQ(Pictures().Entry(0)->kind, 2);
    EXPECT_EQ(Pictures().Entry(0)->name, QivWideString(u"d.jpg"));
    EXPECT_EQ(Pictures().Entry(1)->name, QivWideString(u"a.png"));
    EXPECT_EQ(images->EditTotal->text(), QStringLiteral("2"));
}

// "Add Images" cancelled still shows the last picture; the steps stop at both ends.
TEST_F(PicturesEditor, CancellingShowsTheLastPictureAndTheStepsStopAtTheEnds) {
    images->show();
    Add(Files({"a.png", "bb.gif"}));
    images->EditNum->setText(QStringLiteral("0"));
    EXPECT_EQ(images->TntEditFileName->text(), QStringLiteral("a.png"));
    images->SpeedButtonDec->click();
    EXPECT_EQ(images->EditNum->text(), QStringLiteral("0"));
    Add({});
    EXPECT_EQ(images->EditNum->text(), QStringLiteral("1"));
    EXPECT_EQ(images->TntEditFileName->text(), QStringLiteral("bb.gif"));
    images->SpeedButtonInc->click();
    EXPECT_EQ(images->EditNum->text(), QStringLiteral("1"));
    images->SpeedButtonDec->click();
    EXPECT_EQ(images->TntEditFileName->text(), QStringLiteral("a.png"));
    images->EditNum->setText(QStringLiteral("7"));
    EXPECT_TRUE(images->TntEditFileName->text().isEmpty());
    EXPECT_EQ(images->Image1->size(), QSize(0, 0));
}

// Deleting down to an empty list leaves the number as it was and shows nothing; the save writes
// an entry of no pictures whose data area starts at 8, and the book reads it so.
TEST_F(PicturesEditor, DeletingEveryPictureSavesAnEmptyTable) {
    images->show();
    Add(Files({"a.png", "bb.gif"}));
    images->ButtonClose->click();
    images->show();
    EXPECT_FALSE(images->Modified);
    images->ButtonDel->click();
    EXPECT_EQ(images->EditTotal->text(), QStringLiteral("1"));
    EXPECT_EQ(images->EditNum->text(), QStringLiteral("0"));
    images->ButtonDel->click();
    EXPECT_EQ(images->EditTotal->text(), QStringLiteral("0"));
    EXPECT_EQ(images->EditNum->text(), QStringLiteral("0"));
    EXPECT_TRUE(images->EditFormat->text().isEmpty());
    images->ButtonDel->click();  // nothing left to delete
    images->ButtonClose->click();
    EXPECT_TRUE(host->errors.empty());
    ASSERT_NO_FATAL_FAILURE(Reopen());
    EXPECT_EQ(Pictures().count, 0);
    EXPECT_EQ(ImagesEntry(), (Bytes{0, 0, 0, 0, 8, 0, 0, 0}));
}

// A save the file system refuses part-way (the file may not grow) in both save modes: the
// program goes on, the book is open again from its file with its old pictures, the editor's
// list keeps the new picture's bytes, and the user is told.
TEST_F(PicturesEditor, ASaveThatFailsKeepsTheBookAndItsOldPictures) {
    for (const int inPlace : {0, 1}) {
        SCOPED_TRACE(inPlace ? "in place" : "through a copy");
        record->library.libraryOptions.SetChildInt(1, inPlace);
        while (Pictures().count > 0) delete Pictures().last;
        images->show();
        Add(Files({"a.png", "bb.gif"}));
        images->ButtonClose->click();
        ASSERT_TRUE(host->errors.empty());
        const std::string path = platform::ToNativePath(record->book.path.View());
        const Bytes before = testsupport::ReadAll(path);

        images->show();
        Add(Files({"c.png"}));
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit limit = saved;
        limit.rlim_cur = std::filesystem::file_size(path);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        images->ButtonClose->click();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        ASSERT_EQ(host->errors.size(), 1u);
        EXPECT_NE(host->errors[0].find(u"could not be written"), std::u16string::npos);
        host->errors.clear();
        EXPECT_EQ(main().reader->OpenBook(), &record->book) << "the book is open again";
        EXPECT_NE(engine().textStream, nullptr);
        EXPECT_EQ(testsupport::ReadAll(path), before) << "nothing of the save reached the file";
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path).replace_extension(".ib~")));
        ASSERT_EQ(Pictures().count, 3);
        EXPECT_EQ(Pictures().Entry(2)->picture.Size(), 3000) << "the list keeps the bytes";

        ASSERT_NO_FATAL_FAILURE(Reopen());
        ASSERT_EQ(Pictures().count, 2);
        platform::Bitmap bitmap;
        DecodeImageStream(engine(), bitmap, 1, Pictures().Entry(1)->width, Pictures().Entry(1)->height, false);
        EXPECT_EQ(RgbOf(bitmap), FileBytes("bb.gif.rgb"));
    }
}

}  // namespace
