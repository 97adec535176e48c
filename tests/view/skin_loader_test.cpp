// Skin descriptions read into loaded skins: the picture step, the book skin's columns, the scroll
// skin's margins, the font sections right after a selection, the error picture, the colour
// values and the skin lists. The packages are tests/view/data/skins/{loader,list}.

#include "view/skin_loader.h"

#include "book/options.h"
#include "book/skin_column.h"
#include "common/base/byte_buffer.h"
#include "common/containers/zip_reader.h"
#include "common/records/ini_tree.h"
#include "platform/gfx/canvas.h"
#include "tests/support/factory_options.h"
#include "tests/support/test_files.h"
#include "view/page_painters.h"
#include "view/reading_view_host.h"

#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;

// Goes through UTF-16, the form QivWideString is built from, so paths and names outside ASCII
// survive the conversion.
QivWideString Wide(const std::string& utf8) {
    return QivWideString::FromWideString(QString::fromStdString(utf8).toStdU16String());
}

// QIV_TEST_DATA has to be a string literal, as it is joined to "/skins/" by the preprocessor's
// neighbouring literals. The slash at the end lets package and folder names be appended directly.
const std::string kData = QIV_TEST_DATA "/skins/";

// The picture's pixels as bytes, for comparing two pictures whole.
std::vector<uint8_t> Pixels(platform::Bitmap& b) {
    // The bytes carry no dimensions: a 2 x 6 and a 3 x 4 picture could give the same vector.
    // Callers that care about the shape compare the width as well, as ShowsError does.
    std::vector<uint8_t> bytes;
    // Copied row by row, taking just Width x BytesPerPixel bytes from each, so padding at the end
    // of a scan line cannot make equal pictures differ.
    for (int y = 0; y < b.Height(); ++y)
        bytes.insert(bytes.end(), b.ScanLine(y), b.ScanLine(y) + size_t(b.Width()) * b.BytesPerPixel());
    return bytes;
}

// The skin shows the error picture of message, made on its own.
testing::AssertionResult ShowsError(ViewSkin& skin, const std::u16string& message) {
    // The states seen in these tests are 0 before a load, 1 when the error picture is shown and 2
    // when the skin has loaded.
    if (skin.state != 1)
        return testing::AssertionFailure() << "state " << skin.state;
    ViewSkin expected;
    // The name is drawn on the error picture too, so the expected picture needs the same one
    // before ShowSkinError runs.
    expected.name = skin.name;
    ShowSkinError(expected, message);
    // Comparing pixels instead of a stored message proves which text was drawn. Equal bytes with
    // an equal width also fix the height when the pixel formats agree.
    if (Pixels(expected.picture) != Pixels(skin.picture) || expected.picture.Width() != skin.picture.Width())
        return testing::AssertionFailure() << "the picture is not the error picture of that message";
    return testing::AssertionSuccess();
}

// A book description; each part can be replaced.
struct Book {
    // The defaults together make a description that loads, so a test that replaces one part knows
    // where the fault comes from. Mode 0 is the book's; the scroll loader's descriptions below use
    // 1.
    std::string mode = "0";
    std::string image = "Image[0]\n{\nFileName=page24.bmp\n}\n";
    // The default column fits this size: left 10 + text width 80 = 90 of 200 across, and top 20 +
    // height 100 = 120 of 200 down.
    std::string size = "ImageWidth=200\nImageHeight=200\nTextWidth=80\n";
    std::string columns = "Column[0]\n{\nLeft=10\nTop=20\nHeight=100\n}\n";
    std::string font;
    // Takes a pointer to the member to replace and returns the object itself, so calls can be
    // chained on a temporary. The result has to be copied or turned into text within the same
    // expression, before the temporary dies.
    Book& Set(std::string Book::*part, std::string value) {
        this->*part = std::move(value);
        return *this;
    }
    // The parts are joined as they are, so each must end in a newline of its own. An empty mode
    // still writes "Mode=", a key without a value, while an empty image, columns or font drops
    // that section altogether.
    std::string Text() const { return "Mode=" + mode + "\n" + image + size + columns + font; }
};

// The numbers are passed as text so that a case can also give something that is no number, such as
// "x".
std::string Column(int n, const std::string& left, const std::string& top, const std::string& height) {
    return "Column[" + std::to_string(n) + "]\n{\nLeft=" + left + "\nTop=" + top + "\nHeight=" + height + "\n}\n";
}

class SkinLoader : public testing::Test {
protected:
    SkinLoader() {
        testsupport::LoadFactoryDefaults(options);
        options.SetQualityPriority(1);
        skin.name = u"Paper";
    }

    // Parses the text, passes it to the loader of that kind and leaves the result in the fixture's
    // skin, columns and options. The package supplies only the pictures; the description comes
    // from text, not from a file in the zip. Nothing is reset first, so a test that loads twice
    // calls ResetSkin when the earlier outcome could hide the later one.
    void Load(SkinKind kind, const std::string& text, bool applyFont = false,
              const std::string& package = "loader/pictures.zip") {
        QivOptIni description;
        ReadOptIniFromMemory(&description, text.data(), int64_t(text.size()));
        skin.applyFont = applyFont;
        // The loader writes its settings and columns through this context into the fixture's own
        // objects, which is where the tests read them afterwards. The fourth value is the
        // temporary folder, with the slash at its end.
        SkinLoadContext context{options, columns, textWidth, Wide(temp.Path().string() + "/")};
        if (kind == SkinKind::Book)
            LoadBookSkin(skin, context, Wide(kData + package), description);
        else
            LoadScrollSkin(skin, context, Wide(kData + package), description);
    }

    // Drops the picture and state of an earlier load, so that a load which did nothing cannot pass
    // on what was left behind. Options and columns are not touched.
    void ResetSkin() {
        skin.picture.SetSize(0, 0);
        skin.state = 0;
        skin.name = u"Paper";
    }

    // Flattens the linked list, in its order, into {Left, Top, Height} so that a whole layout can
    // be compared at once. An empty list gives an empty vector.
    std::vector<std::array<int32_t, 3>> Columns() const {
        std::vector<std::array<int32_t, 3>> list;
        for (const QivSkinColumnObject* c = columns.First; c != nullptr; c = c->Next)
            list.push_back({c->Left, c->Top, c->Height});
        return list;
    }

    QivOptions options;
    QivSkinColumn columns;
    ViewSkin skin;
    // Scroll margins are scaled from the description's ImageWidth to this width: 50 of 1000
    // becomes 50 x 800 / 1000 = 40.
    int32_t textWidth = 800;
    TempDir temp;
};

TEST_F(SkinLoader, AGoodBookSkinTakesItsPictureSizeAndColumns) {
    Load(SkinKind::Book, Book{}.Text());
    ASSERT_EQ(skin.state, 2);
    // 128 is the picture's own width and just enough: the 127 pixel wide picture in the next test
    // is refused as too small.
    EXPECT_EQ(skin.picture.Width(), 128);
    EXPECT_EQ(skin.picture.Format(), platform::PixelFormat::Bits24);
    // The gradient's pixel (10, 20) of the BMP, blue first.
    EXPECT_EQ(skin.picture.ScanLine(20)[10 * 3 + 2], 20);
    // With three bytes a pixel, x = 10 starts at byte 30 of the row: blue at 30, green at 31, red
    // at 32.
    EXPECT_EQ(skin.picture.ScanLine(20)[10 * 3 + 1], 40);
    // The design size is what the description states, 200 x 200, and not the size of the bitmap,
    // which is 128 wide. Columns are checked against the design size.
    EXPECT_EQ(columns.DesignWidth, 200);
    EXPECT_EQ(columns.DesignHeight, 200);
    EXPECT_EQ(columns.ColumnWidth, 80);
    EXPECT_EQ(Columns(), (std::vector<std::array<int32_t, 3>>{{10, 20, 100}}));
}

// Each case changes the good description just enough to reach one check, and the expected text
// tells which check stopped the load. The neighbouring values that load mark the limits from the
// other side.
TEST_F(SkinLoader, DescriptionFaultsShowTheirTextOnTheErrorPicture) {
    const auto image = [](const std::string& name) { return "Image[0]\n{\nFileName=" + name + "\n}\n"; };
    struct Case {
        const char* what;
        Book book;
        std::u16string error;  // empty: loads (state 2)
    };
    // The column limits are inclusive: left 0 + text width 200 fills the width of 200 and loads,
    // while left 1 makes 201 and fails. Likewise top 101 + height 100 = 201 is refused. A height
    // of 16 is enough and 15 is not.
    const std::vector<Case> cases = {
        {"scroll mode", Book{}.Set(&Book::mode, "1"), u"Wrong <Mode>"},
        {"no mode", Book{}.Set(&Book::mode, ""), u"Wrong <Mode>"},
        {"no picture section", Book{}.Set(&Book::image, ""), u"Section <Image[0]> is not found"},
        {"file name key in lower case", Book{}.Set(&Book::image, "Image[0]\n{\nfilename=page24.bmp\n}\n"),
         u"Wrong <Image[0]><FileName>"},
        {"png", Book{}.Set(&Book::image, image("page.png")), u"Unknown image format FileName"},
        {"no extension", Book{}.Set(&Book::image, image("page")), u"Unknown image format FileName"},
        {"jpg in capitals", Book{}.Set(&Book::image, image("PAGE.JPG")), u""},
        {"jpeg", Book{}.Set(&Book::image, image("page.jpeg")), u""},
        {"bmp in another case", Book{}.Set(&Book::image, image("Page24.Bmp")), u""},
        {"32-bit bmp", Book{}.Set(&Book::image, image("page32.bmp")), u"Image page32.bmp is not true color image"},
        {"8-bit bmp", Book{}.Set(&Book::image, image("page8.bmp")), u"Image page8.bmp is not true color image"},
        {"grey jpeg", Book{}.Set(&Book::image, image("gray.jpg")), u"Image gray.jpg is not true color image"},
        {"127 x 500", Book{}.Set(&Book::image, image("narrow24.bmp")), u"Image narrow24.bmp is too small"},
        {"no such member", Book{}.Set(&Book::image, image("missing.bmp")), u"File missing.bmp is not found"},
        {"undecodable", Book{}.Set(&Book::image, image("broken.bmp")), u"File broken.bmp is corrupted"},
        {"30000 x 30000", Book{}.Set(&Book::image, image("huge.bmp")), u"File huge.bmp is corrupted"},
        {"width 127", Book{}.Set(&Book::size, "ImageWidth=127\nImageHeight=200\nTextWidth=80\n"), u"Wrong <ImageWidth>"},
        {"width abc", Book{}.Set(&Book::size, "ImageWidth=abc\nImageHeight=200\nTextWidth=80\n"), u"Wrong <ImageWidth>"},
        {"no height", Book{}.Set(&Book::size, "ImageWidth=200\nTextWidth=80\n"), u"Wrong <ImageHeight>"},
        {"text width 15", Book{}.Set(&Book::size, "ImageWidth=200\nImageHeight=200\nTextWidth=15\n"), u"Wrong <TextWidth>"},
        {"text width above the width", Book{}.Set(&Book::size, "ImageWidth=200\nImageHeight=200\nTextWidth=201\n"),
         u"Wrong <TextWidth>"},
        {"text width the whole width, left 0",
         Book{}.Set(&Book::size, "ImageWidth=200\nImageHeight=200\nTextWidth=200\n").Set(&Book::columns, Column(0, "0", "0", "200")), u""},
        {"text width the whole width, left 1",
         Book{}.Set(&Book::size, "ImageWidth=200\nImageHeight=200\nTextWidth=200\n").Set(&Book::columns, Column(0, "1", "0", "16")),
         u"Wrong Column[0]"},
        {"height 15", Book{}.Set(&Book::columns, Column(0, "0", "0", "15")), u"Wrong Column[0]"},
        {"top + height beyond", Book{}.Set(&Book::columns, Column(0, "0", "101", "100")), u"Wrong Column[0]"},
        {"negative top", Book{}.Set(&Book::columns, Column(0, "0", "-1", "100")), u"Wrong Column[0]"},
        {"third column wrong", Book{}.Set(&Book::columns, Column(0, "0", "0", "16") + Column(1, "0", "0", "16") +
                                               Column(2, "x", "0", "16")),
         u"Wrong Column[2]"},
        // Summed in 32 bits, left + text width wrapped below the width and passed.
        {"left near the 32-bit limit", Book{}.Set(&Book::columns, Column(0, "2147483600", "0", "16")), u"Wrong Column[0]"},
        {"top near the 32-bit limit", Book{}.Set(&Book::columns, Column(0, "0", "2147483600", "100")), u"Wrong Column[0]"},
        {"no column", Book{}.Set(&Book::columns, ""), u"At least one column should exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a case expected to load could pass on the state 2 of the case before it.
        ResetSkin();
        Load(SkinKind::Book, c.book.Text());
        if (c.error.empty())
            EXPECT_EQ(skin.state, 2);
        else
            EXPECT_TRUE(ShowsError(skin, c.error));
    }
}

TEST_F(SkinLoader, ColumnsAreReadUpToTheFirstGapAndAtMostSixteen) {
    // Column[2] is absent, so reading stops there and Column[3] is not reached, although it is
    // valid.
    Load(SkinKind::Book, Book{}.Set(&Book::columns, Column(0, "0", "0", "16") + Column(1, "1", "0", "16") +
                                         Column(3, "3", "0", "16"))
                             .Text());
    EXPECT_EQ(skin.state, 2);
    EXPECT_EQ(Columns(), (std::vector<std::array<int32_t, 3>>{{0, 0, 16}, {1, 0, 16}}));

    std::string seventeen;
    // All seventeen fit: the last has left 16 + text width 80 = 96 of 200. Only the limit on their
    // number can drop one.
    for (int i = 0; i < 17; ++i)
        seventeen += Column(i, std::to_string(i), "0", "16");
    // Loaded into the same columns object without clearing it. A count of 16 and not 18 shows that
    // the two columns from the first load were replaced, not added to.
    Load(SkinKind::Book, Book{}.Set(&Book::columns, seventeen).Text());
    EXPECT_EQ(skin.state, 2);
    ASSERT_EQ(Columns().size(), 16u);
    // Left equals the column's number, so 15 at the end means that the first sixteen were kept, 0
    // to 15.
    EXPECT_EQ(Columns().back()[0], 15);
}

TEST_F(SkinLoader, NothingIsWrittenWhateverTheMemberIsCalled) {
    Load(SkinKind::Book, Book{}.Set(&Book::image, "Image[0]\n{\nFileName=../up.bmp\n}\n").Text());
    // State 2 shows that the member was found and decoded, so the empty folder below is not just
    // the result of a load that stopped early.
    EXPECT_EQ(skin.state, 2);
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
    // "../up.bmp" joined to the temporary folder would land in its parent, so that place is
    // checked as well.
    EXPECT_FALSE(std::filesystem::exists(temp.Path().parent_path() / "up.bmp"));
}

TEST_F(SkinLoader, DescriptionsOfAnyBytesEndInTheErrorPictureOrLoad) {
    std::string binary;
    // 131 is odd, so the values run through all 256 bytes before repeating: 7, 138, 13 and so on.
    // Zero bytes are among them, and they do not shorten the input because Load passes its length.
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 131 + 7) & 0xFF);
    Load(SkinKind::Book, binary);
    EXPECT_TRUE(ShowsError(skin, u"Wrong <Mode>"));

    // Sections nested 10,000 deep after the description are passed over.
    std::string deep = Book{}.Text();
    // The 10,000 opening braces are matched by as many closing ones below, so the text is well
    // formed and only its depth is unusual.
    for (int i = 0; i < 10000; ++i)
        deep += "Level\n{\n";
    for (int i = 0; i < 10000; ++i)
        deep += "}\n";
    ResetSkin();
    Load(SkinKind::Book, deep);
    EXPECT_EQ(skin.state, 2);
}

TEST_F(SkinLoader, AMemberClaimingFourGigabytesIsCorrupted) {
    // The description is the one that loads from pictures.zip. Only the package differs, so the
    // error must come from the member itself.
    Load(SkinKind::Book, Book{}.Text(), false, "loader/crafted.zip");
    EXPECT_TRUE(ShowsError(skin, u"File page24.bmp is corrupted"));
}

TEST_F(SkinLoader, BookFontIsTakenOnlyRightAfterASelection) {
    const std::string font = "Font\n{\nName=Liberation Serif\nSize=14\nBold=yes\n}\n";
    Load(SkinKind::Book, Book{}.Set(&Book::font, font).Text(), false);
    EXPECT_EQ(skin.state, 2);
    // Arial and not bold are the factory settings, so the font section was passed over without
    // making the skin fail.
    EXPECT_EQ(options.BookFontName, "Arial");
    EXPECT_EQ(options.BookBold, 0);

    Load(SkinKind::Book, Book{}.Set(&Book::font, font).Text(), true);
    EXPECT_EQ(skin.state, 2);
    // The loader lowers the flag once it has used it. A later load of the same skin then leaves
    // the font settings alone, as the first load above did.
    EXPECT_FALSE(skin.applyFont);
    EXPECT_EQ(options.BookFontName, "Liberation Serif");
    EXPECT_EQ(options.BookFontSize, 14);
    EXPECT_EQ(options.BookBold, 1);
}

// Each row: a font section's body, the error or none, and a check of the settings after it.
struct FontCase {
    const char* what;
    std::string body;
    std::u16string error;
    // Run after failed loads too, because a fault does not undo the settings taken before it.
    std::function<void(const QivOptions&)> check;
};

TEST_F(SkinLoader, BookFontKeys) {
    // AntiAlias counts from 1 in a description and from 0 in the settings: 1 is stored as 0 and 4
    // as 3, while 0 and 5 are refused. Words such as yes, center and FixedWidth are matched
    // without regard to case, and an empty Bold counts as no.
    const std::vector<FontCase> cases = {
        {"size 7", "Size=7", u"Wrong <Font><Size>", [](auto& o) { EXPECT_EQ(o.BookFontSize, 12); }},
        {"size 200", "Size=200", u"", [](auto& o) { EXPECT_EQ(o.BookFontSize, 200); }},
        {"bold empty", "Bold=", u"", [](auto& o) { EXPECT_EQ(o.BookBold, 0); }},
        {"bold YES", "Bold=YES", u"", [](auto& o) { EXPECT_EQ(o.BookBold, 1); }},
        {"italic maybe", "Italic=maybe", u"Wrong <Font><Italic>", [](auto& o) { EXPECT_EQ(o.BookItalic, 0); }},
        {"kerning abc", "Kerning=abc", u"Wrong <Font><Kerning>", [](auto& o) { EXPECT_EQ(o.BookKerning, 0); }},
        {"kerning -100", "Kerning=-100", u"", [](auto& o) { EXPECT_EQ(o.BookKerning, -100); }},
        {"antialias 0", "AntiAlias=0", u"Wrong <Font><AntiAlias>", [](auto&) {}},
        {"antialias 5", "AntiAlias=5", u"Wrong <Font><AntiAlias>", [](auto&) {}},
        {"antialias 1", "AntiAlias=1", u"", [](auto& o) { EXPECT_EQ(o.BookAntialiasing, 0); }},
        {"antialias 4", "AntiAlias=4", u"", [](auto& o) { EXPECT_EQ(o.BookAntialiasing, 3); }},
        {"alignment center", "Alingment=center", u"", [](auto& o) { EXPECT_EQ(o.BookAlign, 2); }},
        {"alignment middle", "Alingment=Middle", u"Wrong <Font><Alingment>", [](auto&) {}},
        {"fixed width", "FontWidth=FixedWidth", u"", [](auto& o) { EXPECT_EQ(o.BookProportional, 0); }},
        {"hyphenations kept", "Hyphenations=DoNotRemove", u"", [](auto& o) { EXPECT_EQ(o.BookHyphen, 0); }},
        {"indent 33", "FirstLineIndent=33", u"Wrong <Font><FirstLineIndent>", [](auto&) {}},
        {"text colour", "Color\n{\nText=FF8000\n}", u"", [](auto& o) { EXPECT_EQ(o.BookFontColor, 0x0080FFu); }},
        {"marked and selected", "Color\n{\nMarked=0000ff\nSelected=102030\n}", u"",
         [](auto& o) {
             // The first pair of digits goes into the lowest byte: 0000ff gives 0xFF0000, and
             // 102030 gives 0x302010.
             EXPECT_EQ(o.BookFontColorHeader, 0xFF0000u);
             EXPECT_EQ(o.BookBackColorSelected, 0x302010u);
         }},
        {"text colour empty", "Color\n{\nText=\n}", u"Empty color code in <Font><Color><Text>", [](auto&) {}},
        {"text colour odd", "Color\n{\nText=FF8\n}", u"Wrong <Font><Color><Text>", [](auto&) {}},
        {"text colour zz", "Color\n{\nText=zz8000\n}", u"Wrong color code in <Font><Color><Text>", [](auto&) {}},
        {"a book has no background", "Color\n{\nBackground=zz\n}", u"", [](auto&) {}},
        {"interval wrong after others",
         "Name=DejaVu Serif\nSize=20\nBold=yes\nItalic=yes\nKerning=5\nParagSize=30\nInterval=101\nFirstLineIndent=9",
         u"Wrong <Font><Interval>",
         [](auto& o) {
             EXPECT_EQ(o.BookFontName, "DejaVu Serif");
             EXPECT_EQ(o.BookFontSize, 20);
             EXPECT_EQ(o.BookItalic, 1);
             EXPECT_EQ(o.BookKerning, 5);
             EXPECT_EQ(o.BookParagInterval, 30);
             EXPECT_EQ(o.BookInterval, 0);
             // Interval=101 ends the reading of the section. The values before it stay applied,
             // Interval keeps its 0, and FirstLineIndent=9 is not taken, so the factory value 4
             // remains.
             EXPECT_EQ(o.BookFirstLineIndent, 4);
         }},
    };
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own settings, columns and skin, since accepted keys change the
        // settings and would otherwise show up in the checks of later cases.
        QivOptions fresh;
        testsupport::LoadFactoryDefaults(fresh);
        fresh.SetQualityPriority(1);
        int notified = 0;
        // The callback is a function with an owner pointer. The owner here is the counter, which
        // therefore has to outlive the last setter call of the case.
        fresh.OnBookStyleChange = {[](void* n, int) { ++*static_cast<int*>(n); }, &notified};
        QivSkinColumn bookColumns;
        ViewSkin bookSkin;
        bookSkin.name = u"Paper";
        bookSkin.applyFont = true;
        const std::string text = Book{}.Set(&Book::font, "Font\n{\n" + c.body + "\n}\n").Text();
        QivOptIni description;
        ReadOptIniFromMemory(&description, text.data(), int64_t(text.size()));
        SkinLoadContext context{fresh, bookColumns, 800, Wide(temp.Path().string() + "/")};
        LoadBookSkin(bookSkin, context, Wide(kData + "loader/pictures.zip"), description);
        c.check(fresh);
        // Holds taken on the settings must be given back on the error paths as well as on success.
        EXPECT_EQ(fresh.HoldCount, 0);
        EXPECT_EQ(bookColumns.First != nullptr, true) << "the columns stay";
        if (c.error.empty()) {
            EXPECT_EQ(bookSkin.state, 2);
        } else {
            EXPECT_TRUE(ShowsError(bookSkin, c.error));
        }
        // The record's notifications work after the load.
        const int before = notified;
        // One more than the current size, so the setter gets a new value in every case. The count
        // was read after the load, so notifications sent during the load do not matter here.
        fresh.SetBookFontSize(fresh.BookFontSize + 1);
        EXPECT_EQ(notified, before + 1);
    }
}

// A scroll description; each part can be replaced.
struct Scroll {
    std::string image = "Image[0]\n{\nFileName=page.jpg\n}\n";
    // Unlike a book, a scroll skin has no columns. Its layout is the side margin, given in units
    // of ImageWidth.
    std::string root = "ImageWidth=1000\nMargins=50\n";
    std::string prop;
    std::string mono;
    Scroll& Set(std::string Scroll::*part, std::string value) {
        this->*part = std::move(value);
        return *this;
    }
    std::string Text() const {
        // A section with an empty body is left out entirely, which differs from writing it with no
        // keys in it.
        return "Mode=1\n" + image + root + (prop.empty() ? "" : "FontProp\n{\n" + prop + "\n}\n") +
               (mono.empty() ? "" : "FontMono\n{\n" + mono + "\n}\n");
    }
};

TEST_F(SkinLoader, ScrollSkinMarginsAndFontWidth) {
    struct Case {
        const char* what;
        Scroll scroll;
        bool applyFont;
        std::u16string error;
        std::function<void(const QivOptions&)> check;
    };
    // The margins are needed only when the font is applied: without a selection the description
    // with none loads and the setting stays at 5. With a width of 200, a margin of 90 passes and
    // 91 does not. ImageWidth is checked before Margins, so 45 of 100 reports the width. FontWidth
    // is read from inside Image[0].
    const std::vector<Case> cases = {
        {"50 of 1000 at 800 pixels", Scroll{}.Set(&Scroll::prop, "Name=P").Set(&Scroll::mono, "Name=M"), true, u"",
         [](auto& o) {
             // The one margin goes to both the proportional and the fixed font's settings.
             EXPECT_EQ(o.PropMargins, 40);
             EXPECT_EQ(o.FixMargins, 40);
         }},
        {"no margins after a selection", Scroll{}.Set(&Scroll::root, "ImageWidth=1000\n"), true, u"Wrong <Margins>", [](auto&) {}},
        {"no margins without one", Scroll{}.Set(&Scroll::root, "ImageWidth=1000\n"), false, u"",
         [](auto& o) { EXPECT_EQ(o.PropMargins, 5); }},
        {"90 of 200", Scroll{}.Set(&Scroll::root, "ImageWidth=200\nMargins=90\n").Set(&Scroll::prop, "Size=9"), true, u"",
         [](auto& o) { EXPECT_EQ(o.PropMargins, 360); }},
        {"91 of 200", Scroll{}.Set(&Scroll::root, "ImageWidth=200\nMargins=91\n"), true, u"Wrong <Margins>", [](auto&) {}},
        {"45 of 100 fails the width first", Scroll{}.Set(&Scroll::root, "ImageWidth=100\nMargins=45\n"), true,
         u"Wrong <ImageWidth>", [](auto&) {}},
        {"font width at the top level is not read", Scroll{}.Set(&Scroll::root, "ImageWidth=1000\nMargins=0\nFontWidth=FixedWidth\n"),
         true, u"", [](auto& o) { EXPECT_EQ(o.ScrollProportional, 1); }},
        {"fixed width", Scroll{}.Set(&Scroll::image, "Image[0]\n{\nFileName=page.jpg\nFontWidth=fixedwidth\n}\n"), true, u"",
         [](auto& o) { EXPECT_EQ(o.ScrollProportional, 0); }},
        {"wide", Scroll{}.Set(&Scroll::image, "Image[0]\n{\nFileName=page.jpg\nFontWidth=Wide\n}\n"), true,
         u"Wrong <Font><FontWidth>", [](auto& o) { EXPECT_EQ(o.ScrollProportional, 0); }},
        {"antialias 3 then 2", Scroll{}.Set(&Scroll::prop, "AntiAlias=3").Set(&Scroll::mono, "AntiAlias=2"), true, u"",
         [](auto& o) { EXPECT_EQ(o.ScrollAntialiasing, 1); }},
        {"parag size 101 in mono", Scroll{}.Set(&Scroll::prop, "ParagSize=20").Set(&Scroll::mono, "ParagSize=101"), true,
         u"Wrong <Font><ParagSize>", [](auto& o) { EXPECT_EQ(o.PropParagInterval, 20); }},
        {"mono read after a fault in prop", Scroll{}.Set(&Scroll::prop, "Size=7").Set(&Scroll::mono, "Name=Mono\nSize=300"), true,
         u"Wrong <Font><Size>",
         [](auto& o) {
             // A fault ends only its own section: FontProp stops at Size=7, yet FontMono is still
             // read and applied. When both have a fault, the later message is the one on the
             // picture, as the next case shows.
             EXPECT_EQ(o.FixFontName, "Mono");
             EXPECT_EQ(o.FixFontSize, 300);
         }},
        {"the last fault shows", Scroll{}.Set(&Scroll::prop, "Size=7").Set(&Scroll::mono, "Bold=1"), true, u"Wrong <Font><Bold>",
         [](auto&) {}},
        {"background and text", Scroll{}.Set(&Scroll::mono, "Color\n{\nBackground=ffffff\nText=000080\n}"), true, u"",
         [](auto& o) {
             EXPECT_EQ(o.FixBackColor, 0xFFFFFFu);
             // 000080 is read from the lowest byte up: 00, 00, then 80 in the third byte, giving
             // 0x800000.
             EXPECT_EQ(o.FixFontColor, 0x800000u);
         }},
        {"spaces and text format", Scroll{}.Set(&Scroll::prop, "Spaces=Original\nTextFormat=original\nAlingment=Left"), true, u"",
         [](auto& o) {
             // The same word is stored as opposite values: Original is 0 for Spaces and 1 for
             // TextFormat.
             EXPECT_EQ(o.ScrollSpaces, 0);
             EXPECT_EQ(o.ScrollTextFormat, 1);
             EXPECT_EQ(o.ScrollAlign, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::LoadFactoryDefaults(options);
        // Starting from 0 makes the loader's own write visible: with no FontWidth in Image[0] the
        // setting becomes 1, while the wrong word "Wide" leaves it at 0.
        options.SetScrollProportional(0);
        ResetSkin();
        Load(SkinKind::Scroll, c.scroll.Text(), c.applyFont);
        c.check(options);
        EXPECT_EQ(options.HoldCount, 0);
        if (c.error.empty())
            EXPECT_EQ(skin.state, 2);
        else
            EXPECT_TRUE(ShowsError(skin, c.error));
    }
}

// In FF8000 the pairs FF, 80 and 00 fill bits 0 to 7, 8 to 15 and 16 to 23, which makes 0x0080FF.
TEST(SkinColor, PairsFillTheValueFromItsLowestByte) {
    struct Case {
        const char* value;
        SkinColorRead read;
        uint32_t color;
    };
    // Four pairs fill the 32 bits, so the fifth pair of 0102030405 is dropped. An unreadable pair
    // after a good one ends the value and keeps what was read, as in 12zz; as the first pair it is
    // an error. "-1" has an even length but is no pair of hex digits.
    const Case cases[] = {
        {"FF8000", SkinColorRead::Ok, 0x0080FF}, {"ff", SkinColorRead::Ok, 0xFF},
        {"0102030405", SkinColorRead::Ok, 0x04030201}, {"12zz", SkinColorRead::Ok, 0x12},
        {"", SkinColorRead::Empty, 7}, {"ABC", SkinColorRead::OddLength, 7},
        {"zz12", SkinColorRead::Unreadable, 7}, {"-1", SkinColorRead::Unreadable, 7},
    };
    for (const Case& c : cases) {
        // 7 marks a variable that was not written: every result other than Ok has to leave it as
        // it was.
        uint32_t color = 7;
        EXPECT_EQ(ReadSkinColor(c.value, color), c.read) << c.value;
        EXPECT_EQ(color, c.color) << c.value;
    }
}

TEST(SkinErrorPicture, ItsSizeFollowsTheMeasuredTextsCutTo256Characters) {
    ViewSkin skin;
    skin.name = u"Paper";
    // About a million characters, far more than could be drawn in one line, so the picture's size
    // depends on the cut being made before the text is measured.
    const std::u16string longName(1 << 20, u'x');
    ShowSkinError(skin, u"File " + longName + u" is corrupted");
    // This bitmap is never drawn on. It only provides a canvas for measuring text, whose default
    // font must be the one the error picture uses for the sizes to match.
    platform::Bitmap probe(1, 1);
    platform::Canvas& canvas = probe.GetCanvas();
    const platform::Size name = canvas.TextExtent(u"Skin filename - Paper");
    // The cut counts the whole message: the 5 characters of "File " and 251 of the name make 256,
    // and " is corrupted" falls away.
    const platform::Size message = canvas.TextExtent(u"File " + std::u16string(251, u'x'));
    const platform::Size spare = canvas.TextExtent(u"AAAA");
    EXPECT_EQ(skin.state, 1);
    // The two lines stand one above the other, so the wider one sets the width and their heights
    // add up. The extent of "AAAA" is added once in each direction as the border.
    EXPECT_EQ(skin.picture.Width(), std::max(name.cx, message.cx) + spare.cx);
    EXPECT_EQ(skin.picture.Height(), name.cy + message.cy + spare.cy);
    // Light text on black: the corner is black, some pixel is near white.
    const QImage image = skin.picture.Image().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(image.pixel(image.width() - 1, image.height() - 1) & 0xFFFFFF, 0u);
    // Near white is enough, because smoothed edges may keep thin strokes from reaching 255. The
    // scan stops at the first such pixel.
    bool white = false;
    for (int y = 0; y < image.height() && !white; ++y)
        for (int x = 0; x < image.width() && !white; ++x)
            white = qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) > 200 && qBlue(image.pixel(x, y)) > 200;
    EXPECT_TRUE(white);
}

// tesseract reads both lines back from the picture, negated to dark text on light by ImageMagick.
TEST(SkinErrorPicture, TesseractReadsItsLines) {
    ViewSkin skin;
    skin.name = u"Paper";
    ShowSkinError(skin, u"Image page32.bmp is not true color image");
    TempDir temp;
    const std::string picture = temp / "error.png";
    ASSERT_TRUE(skin.picture.Image().save(QString::fromStdString(picture)));
    // Tripling the size gives the recognition larger letters to work with. Both programs must be
    // on the path: if convert fails, tesseract does not run, the text stays empty and the test
    // fails instead of being skipped.
    const std::string command = "convert " + picture + " -negate -resize 300% " + (temp / "light.png") +
                                " && tesseract " + (temp / "light.png") + " stdout 2>/dev/null";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        // fgets delivers at most 255 characters at a time; appending the pieces restores longer
        // lines.
        while (fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    EXPECT_NE(text.find("Skin filename - Paper"), std::string::npos) << text;
    EXPECT_NE(text.find("Image page32.bmp is not true color image"), std::string::npos) << text;
}

TEST(SkinLists, NamesSortWithoutCaseAndPackagesAreFoundByAnyCase) {
    const QivWideString folder = Wide(kData + "list/");
    std::vector<std::u16string> names;
    for (const QivWideString& n : ListSkinPackages(folder))
        names.push_back(n.ToWideString());
    // The names come without their extension, and c is listed although its file is c.ZIP, so the
    // extension is matched in any case.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"b", u"c"}));
    EXPECT_TRUE(ListSkinPackages(Wide(kData + "none/")).empty());
    struct Case {
        const char16_t* name;
        const char* file;  // empty: none
    };
    // The path returned has the spelling of the file on disk, not of the name asked for: "a" gives
    // A.zip. This matters where file names are case sensitive. A name with no package gives an
    // empty path.
    for (const Case c : {Case{u"c", "c.ZIP"}, Case{u"a", "A.zip"}, Case{u"A", "A.zip"}, Case{u"x", ""}}) {
        const std::u16string path = SkinPackagePath(folder, QivWideString::FromWideString(c.name)).ToWideString();
        EXPECT_EQ(path, *c.file ? (folder.ToWideString() + Wide(c.file).ToWideString()) : u"")
            << std::string(c.file);
    }
}

}  // namespace

namespace {

// Every package we ship loads, its font sections too, from its "CONFIG.INI" at the root.
TEST(ShippedSkins, EachLoadsWithItsFonts) {
    // Counted so that an empty or moved folder cannot let the test pass without loading anything.
    int packages = 0;
    for (const auto& [folder, kind] : {std::pair{"data/Skins", SkinKind::Book}, std::pair{"data/SkinsScr", SkinKind::Scroll}}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(QIV_SOURCE_DIR) / folder)) {
            SCOPED_TRACE(entry.path().string());
            ++packages;
            const QivWideString path = Wide(entry.path().string());
            QivZIP zip;
            TempDir temp;
            ASSERT_TRUE(zip.Open(path, Wide(temp.Path().string() + "/")));
            QivMem config;
            int64_t size = 0;
            // An empty name marks the end of the package. Each entry is either extracted or
            // skipped before the next one is asked for.
            for (QivWideString name = zip.NextEntry(size); !name.IsEmpty(); name = zip.NextEntry(size)) {
                // Compared exactly, so a file of that name inside a folder or spelled in another
                // case is not taken, and the assertion below fails.
                if (name.ToWideString() == u"CONFIG.INI")
                    zip.ExtractToBuffer(config);
                else
                    zip.SkipEntry();
            }
            // A failed ASSERT leaves the whole test, so the packages after this one are not tried.
            ASSERT_FALSE(config.IsEmpty());
            QivOptIni description;
            ReadOptIniFromMemory(&description, config.Data(), config.Size());
            QivOptions options;
            testsupport::LoadFactoryDefaults(options);
            QivSkinColumn columns;
            ViewSkin skin;
            // Raised as after a selection; otherwise the font sections would be passed over and
            // the font names checked below would not be set.
            skin.applyFont = true;
            SkinLoadContext context{options, columns, 900, Wide(temp.Path().string() + "/")};
            if (kind == SkinKind::Book) {
                LoadBookSkin(skin, context, path, description);
                // The first test guards the second, so an empty list fails the expectation instead
                // of being dereferenced.
                EXPECT_EQ(columns.First != nullptr && columns.First->Next != nullptr, true) << "two pages";
                EXPECT_EQ(options.BookFontName, "Liberation Serif");
            } else {
                LoadScrollSkin(skin, context, path, description);
                EXPECT_EQ(options.FixFontName, "Liberation Mono");
            }
            EXPECT_EQ(skin.state, 2);
            EXPECT_FALSE(skin.applyFont);
            EXPECT_GE(skin.picture.Width(), 1600);
        }
    }
    EXPECT_EQ(packages, 4);
}

}  // namespace
