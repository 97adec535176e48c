// The options panel's skin pages offscreen: the lists and their selection, the handlers of a
// choice, the "Add" buttons and the previews. The packages are the view tests' list packages.

#include "options/skin_pages.h"

#include "book/options.h"
#include "book/skin_column.h"
#include "platform/forms/form.h"
#include "tests/support/factory_options.h"
#include "tests/support/test_files.h"
#include "view/page_painters.h"
#include "view/skin_loader.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPainter>
#include <QPushButton>

#include <filesystem>
#include <fstream>

namespace {

using testsupport::TempDir;
namespace fs = std::filesystem;

// The tests copy packages out of this source folder into a temporary one and change the copies, so
// the source tree keeps its files.
const fs::path kPackages = fs::path(QIV_SOURCE_DIR) / "tests/view/data/skins/list";

// Gives the folder with a closing "/", as one string of UTF-16 units: "/tmp/x/Skins" becomes
// "/tmp/x/Skins/".
QivWideString Folder(const fs::path& path) {
    return QivWideString::FromWideString(QString::fromStdString(path.string() + "/").toStdU16String());
}

// Rows in list order, the empty first entry included, which is why the expected lists begin with
// "".
QStringList Items(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

// The member order matters: temp comes before the two paths built from it, and pages comes last
// because it is built from the window, options, columns and both skins, so it is also destroyed
// first. The constructor body then makes the book folder and the named controls. The scroll folder
// is left missing on purpose, and tests that need it create it.
struct Rig {
    Rig() {
        testsupport::LoadFactoryDefaults(options);
        fs::create_directories(books);
        // The upper-case extension of "c.ZIP" checks that packages are found whatever the case of
        // their ending.
        for (const char* name : {"b.zip", "A.zip", "c.ZIP"})
            fs::copy_file(kPackages / name, books / name);
        window.Texts().Set(platform::kEnglish, "CopySkinTitle", u"Copy Skins");
        // Label and pattern are joined by a bar. The dialog is later expected to get the label
        // alone, "ZIP files (*.zip)", because Qt reads the pattern from the parentheses.
        window.Texts().Set(platform::kEnglish, "CopySkinFilter", u"ZIP files (*.zip)|*.zip");
        for (auto [list, add, paint] : {std::tuple{"TntComboBoxSkins", "SpeedButtonAddSkin", "PaintBoxSkin"},
                                        std::tuple{"TntComboBoxScrollSkins", "SpeedButtonAddScrollSkin",
                                                   "PaintBoxScrollSkin"}}) {
            // The panel is the parent and deletes the controls. BookBox and ScrollBox find the
            // lists again by the same object names.
            auto* box = new QComboBox(&panel);
            box->setObjectName(QString::fromLatin1(list));
            (new QPushButton(&panel))->setObjectName(QString::fromLatin1(add));
            (new QWidget(&panel))->setObjectName(QString::fromLatin1(paint));
        }
        // The pages first get the panel here, so the controls must already exist under their
        // names.
        pages.Attach(panel);
    }
    QComboBox& BookBox() { return *panel.findChild<QComboBox*>("TntComboBoxSkins"); }
    QComboBox& ScrollBox() { return *panel.findChild<QComboBox*>("TntComboBoxScrollSkins"); }

    TempDir temp;
    fs::path books = temp.Path() / "Skins";
    fs::path scrolls = temp.Path() / "SkinsScr";
    QivOptions options;
    QivSkinColumn columns;
    ViewSkin bookSkin;
    ViewSkin scrollSkin;
    platform::Form window;
    QWidget panel;
    SkinPages pages{window, options, columns, SkinKindParts{Folder(books), bookSkin},
                    SkinKindParts{Folder(scrolls), scrollSkin}};
};

TEST(SkinPages, ListsSortWithoutCaseAndKeepTheSettingsName) {
    Rig rig;
    // Lower case against the package "A.zip": the row is matched without case, while the setting
    // keeps its own spelling.
    rig.options.SetBookSkin(u"a");
    rig.pages.ListBookSkins(false);
    EXPECT_EQ(Items(rig.BookBox()), (QStringList{"", "A", "b", "c"}));
    EXPECT_EQ(rig.BookBox().currentIndex(), 1);
    EXPECT_EQ(rig.options.BookSkin.ToWideString(), u"a");

    // Without force a filled list stays; with force a name gone from the folder empties the setting.
    fs::remove(rig.books / "A.zip");
    rig.pages.ListBookSkins(false);
    EXPECT_EQ(rig.BookBox().count(), 4);
    // "a" now matches no row, so the selection falls back to row 0, the empty entry.
    rig.pages.ListBookSkins(true);
    EXPECT_EQ(Items(rig.BookBox()), (QStringList{"", "b", "c"}));
    EXPECT_EQ(rig.BookBox().currentIndex(), 0);
    EXPECT_TRUE(rig.options.BookSkin.IsEmpty());

    // A missing folder gives the empty entry alone.
    rig.options.SetScrollSkin(u"paper");
    rig.pages.ListScrollSkins(true);
    EXPECT_EQ(Items(rig.ScrollBox()), (QStringList{""}));
    EXPECT_TRUE(rig.options.ScrollSkin.IsEmpty());
}

TEST(SkinPages, AChoiceStoresTheNameSwitchesTheViewAndAsksForTheFontOnce) {
    Rig rig;
    rig.pages.ListBookSkins(true);
    rig.pages.ListScrollSkins(true);

    // While the controls are being filled a change does nothing.
    rig.options.UpdatingControls = 1;
    // The box really moves to row 2 here though the setting stays empty. The next choice has to be
    // another row, since QComboBox signals only a changed index.
    rig.BookBox().setCurrentIndex(2);
    EXPECT_TRUE(rig.options.BookSkin.IsEmpty());
    EXPECT_FALSE(rig.bookSkin.applyFont);
    rig.options.UpdatingControls = 0;

    rig.BookBox().setCurrentIndex(3);
    EXPECT_EQ(rig.options.BookSkin.ToWideString(), u"c");
    // 1 is book view and 0 is scroll view.
    EXPECT_EQ(rig.options.BookMode, 1);
    EXPECT_TRUE(rig.bookSkin.applyFont);
    // The handler must leave the guard as it found it: a value left above 0 would mute later
    // choices.
    EXPECT_EQ(rig.options.UpdatingControls, 0);

    // The empty entry of the book list switches to scroll view.
    rig.BookBox().setCurrentIndex(0);
    EXPECT_TRUE(rig.options.BookSkin.IsEmpty());
    EXPECT_EQ(rig.options.BookMode, 0);

    // A scroll skin chosen in book view switches to scroll view; the empty one keeps the view.
    fs::create_directories(rig.scrolls);
    // Copied under a new name: the list is expected to show "Paper", from the file name.
    fs::copy_file(kPackages / "b.zip", rig.scrolls / "Paper.zip");
    rig.pages.ListScrollSkins(true);
    rig.options.SetBookMode(1);
    rig.ScrollBox().setCurrentIndex(1);
    EXPECT_EQ(rig.options.ScrollSkin.ToWideString(), u"Paper");
    EXPECT_EQ(rig.options.BookMode, 0);
    EXPECT_TRUE(rig.scrollSkin.applyFont);
    // Choosing "Paper" left the mode at 0. It is set back to 1 so that the last check can tell a
    // kept view from a switched one.
    rig.options.SetBookMode(1);
    // Set by hand, so that the 0 expected below shows that choosing the empty entry resets the
    // state.
    rig.scrollSkin.state = 2;
    rig.ScrollBox().setCurrentIndex(0);
    EXPECT_TRUE(rig.options.ScrollSkin.IsEmpty());
    EXPECT_EQ(rig.scrollSkin.state, 0);
    EXPECT_EQ(rig.options.BookMode, 1);
}

TEST(SkinPages, BookViewWithoutASkinTakesTheFirstListed) {
    Rig rig;
    rig.pages.ListBookSkins(true);
    rig.options.SetBookMode(1);
    // Row 0 is the empty entry, so the first listed skin is row 1, "A".
    rig.pages.ChooseFirstBookSkin();
    EXPECT_EQ(rig.options.BookSkin.ToWideString(), u"A");
    EXPECT_EQ(rig.BookBox().currentIndex(), 1);
    EXPECT_EQ(rig.options.UpdatingControls, 0);
    // Only when the view has just become book view.
    rig.options.SetBookSkin(u"");
    // The mode is still 1 from before and was not set again, so this second call finds no change
    // of view and leaves the emptied setting alone.
    rig.pages.ChooseFirstBookSkin();
    EXPECT_TRUE(rig.options.BookSkin.IsEmpty());
}

TEST(SkinPages, AddCopiesNewPackagesAndKeepsThoseOfTheSameName) {
    Rig rig;
    TempDir elsewhere;
    const fs::path fresh = elsewhere.Path() / "Dark.zip";
    const fs::path same = elsewhere.Path() / "b.zip";
    // The unnamed stream closes at the end of the statement, so the file is complete before it is
    // copied. Its text is 11 bytes long, the size checked below.
    std::ofstream(fresh) << "new package";
    std::ofstream(same) << "another b";
    QString title, filter;
    // Replaces the file dialog: it records the title and filter it is given and answers with one
    // new name and one that the folder already has.
    rig.pages.chooseFiles = [&](QWidget*, const QString& t, const QString& f) {
        title = t;
        filter = f;
        return QStringList{QString::fromStdString(fresh.string()), QString::fromStdString(same.string())};
    };
    rig.pages.SpeedButtonAddSkinClick();
    EXPECT_EQ(title, "Copy Skins");
    EXPECT_EQ(filter, "ZIP files (*.zip)");
    EXPECT_EQ(testsupport::ReadAll((rig.books / "Dark.zip").string()).size(), 11u);
    EXPECT_EQ(fs::file_size(rig.books / "b.zip"), fs::file_size(kPackages / "b.zip"));
    // The new package is listed without another call from the test. A plain byte order would put
    // "Dark" before "b", as "D" is 68 and "b" is 98.
    EXPECT_EQ(Items(rig.BookBox()), (QStringList{"", "A", "b", "c", "Dark"}));
    // No part file is left behind.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(rig.books))
        ++files;
    // The three packages of the rig and "Dark.zip"; a leftover temporary file would make five.
    EXPECT_EQ(files, 4);

    // The scroll folder is made when missing; a cancelled dialog copies nothing.
    rig.pages.chooseFiles = [](QWidget*, const QString&, const QString&) { return QStringList(); };
    rig.pages.SpeedButtonAddScrollSkinClick();
    EXPECT_TRUE(fs::is_directory(rig.scrolls));
    EXPECT_TRUE(fs::is_empty(rig.scrolls));
}

// A picture whose every pixel is (x, y, x + y) in red, green and blue.
void FillRamp(platform::Bitmap& picture, int width, int height) {
    // Format and size are set before the rows are written, since the loop below counts on three
    // bytes a pixel.
    picture.SetPixelFormat(platform::PixelFormat::Bits24);
    picture.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = picture.ScanLine(y) + x * 3;
            // The sum wraps at 256: at (249, 166) it is 415, stored as 159. The checks mask it
            // with 0xFF for the same reason.
            p[0] = uint8_t(x + y);  // blue
            p[1] = uint8_t(y);
            p[2] = uint8_t(x);
        }
}

TEST(SkinPreview, AColumnOverTheWholeDesignAreaIsACheckerboardEverywhere) {
    ViewSkin skin;
    // The picture has exactly the preview's size, so each preview pixel can be checked against its
    // own coordinates.
    FillRamp(skin.picture, 250, 167);
    skin.state = 2;
    QivSkinColumn columns;
    columns.DesignWidth = 1000;
    columns.DesignHeight = 800;
    // As wide as the design, so no preview pixel falls beside the column.
    columns.ColumnWidth = 1000;
    new QivSkinColumnObject(&columns, 0, 800, 0);
    const QImage image = SkinPreview(skin, &columns, 250, 167);
    int wrong = 0;
    for (int y = 0; y < 167; ++y)
        for (int x = 0; x < 250; ++x) {
            // Pixels with an even x + y are brightened by 96 and the others darkened, held within
            // 0 to 255. At (10, 20) the colour 10, 20, 30 becomes 106, 116, 126; at (11, 20) the
            // sum 31 is odd and all three parts end at 0.
            const auto shifted = [&](int v) { return (x + y) % 2 == 0 ? std::min(v + 96, 255) : std::max(v - 96, 0); };
            const QRgb expected = qRgb(shifted(x), shifted(y), shifted((x + y) & 0xFF));
            // Mismatches are counted rather than expected one by one, so a fault gives one failure
            // instead of up to 41,750. The mask leaves out alpha.
            wrong += (image.pixel(x, y) & 0xFFFFFF) != (expected & 0xFFFFFF);
        }
    EXPECT_EQ(wrong, 0);
    // Without columns (a scroll skin) the picture alone.
    EXPECT_EQ(SkinPreview(skin, nullptr, 250, 167).pixel(10, 20) & 0xFFFFFF, qRgb(10, 20, 30) & 0xFFFFFF);
}

TEST(SkinPreview, TheErrorPictureRepeatsAndNoPictureIsCrossedOut) {
    ViewSkin skin;
    skin.name = u"Paper";
    ShowSkinError(skin, u"Wrong <Mode>");
    // RGB888 has no alpha, so its pixels read as opaque, which the unmasked comparison below
    // relies on.
    const QImage error = skin.picture.Image().convertToFormat(QImage::Format_RGB888);
    const QImage image = SkinPreview(skin, nullptr, 250, 167);
    int wrong = 0;
    for (int y = 0; y < 167; ++y)
        for (int x = 0; x < 250; ++x)
            wrong += image.pixel(x, y) != error.pixel(x % error.width(), y % error.height());
    EXPECT_EQ(wrong, 0);

    // State 0, and a state 1 or 2 whose picture has no side: black crossed in red.
    ViewSkin none;
    // No picture is ever set, so states 1 and 2 reach the same crossed page as state 0.
    for (int state : {0, 1, 2}) {
        none.state = state;
        const QImage crossed = SkinPreview(none, nullptr, 250, 167);
        // Clear of both diagonals: at x = 200 they pass near y = 134 and y = 33.
        EXPECT_EQ(crossed.pixel(200, 20) & 0xFFFFFF, 0u) << state;
        // The centre, where the diagonals meet; (1, 1) below lies on one of them near its corner.
        EXPECT_EQ(crossed.pixel(125, 83) & 0xFFFFFF, 0xFF0000u) << state;
        EXPECT_EQ(crossed.pixel(1, 1) & 0xFFFFFF, 0xFF0000u) << state;
    }
}

}  // namespace

#include "app/main_form.h"
#include "options/options_panel.h"
#include "main_window_rig.h"
#include "tests/support/book_files.h"

namespace {

// The number of pixels of the surface that are pure black or pure red: the crossed-out page.
int CrossedPagePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Alpha is dropped so that the colour compares with plain numbers.
            const QRgb p = image.pixel(x, y) & 0xFFFFFF;
            count += p == 0 || p == 0xFF0000;
        }
    return count;
}

// A new user's window with the skins we ship: the book opens on a chosen skin, in book view and
// in scroll view. Pictures of both in the build tree.
TEST(SkinPagesInTheWindow, TheShippedSkinsShowUnderTheBook) {
    bookfiles::OneBook book;
    // Declared after the book, so the window is destroyed first and the open book outlives it.
    apptest::ShownMainWindow w;
    TAA_Main& main = *w.main;
    for (const char* kind : {"Skins", "SkinsScr"})
        fs::copy(fs::path(QIV_SOURCE_DIR) / "data" / kind, w.rig.dir.Path() / "prog" / kind);
    main.resize(800, 600);
    QApplication::processEvents();
    ASSERT_EQ(main.reader->OpenBookRecord(&book.book), 0);
    // The packages were copied after the window was made, so both lists are read anew by force.
    main.skinPages->ListBookSkins(true);
    main.skinPages->ListScrollSkins(true);
    auto* bookBox = main.PanelOptions->findChild<QComboBox*>("TntComboBoxSkins");
    auto* scrollBox = main.PanelOptions->findChild<QComboBox*>("TntComboBoxScrollSkins");
    // The steps choose by row number, so a different order would test the wrong skin; the test
    // stops here instead.
    ASSERT_EQ(Items(*bookBox), (QStringList{"", "Paper", "Walnut"}));

    struct Step {
        QComboBox* box;
        int item;
        const char* picture;
    } steps[] = {{bookBox, 1, "book-paper"}, {scrollBox, 2, "scroll-slate"}};
    // The book step runs first, so the scroll choice is made in book view and must switch the view
    // itself.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.picture);
        s.box->setCurrentIndex(s.item);
        const bool bookView = s.box == bookBox;
        // The wait comes before the state is read and the surface grabbed, or the picture could
        // show the page before its skin.
        EXPECT_TRUE(apptest::WaitForSkinShown(main, bookView));
        EXPECT_EQ(main.options.BookMode, bookView ? 1 : 0);
        ViewSkin& skin = bookView ? main.view->painters().bookSkin : main.view->painters().scrollSkin;
        EXPECT_EQ(skin.state, 2);
        const QImage shot = main.Surface->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // A crossed page is black and red throughout, while a skin may hold a few such pixels, so
        // a twentieth is allowed: 15,000 of a 600 by 500 surface.
        EXPECT_LT(CrossedPagePixels(shot), shot.width() * shot.height() / 20) << "the skin, not the crossed page";
        // QImage::save makes no folders. An existing folder is no error, so both steps can call
        // this.
        fs::create_directories(QIV_PANEL_OUTPUT);
        shot.save(QString::fromStdString(std::string(QIV_PANEL_OUTPUT) + "/" + s.picture + ".png"));
    }
}

}  // namespace
