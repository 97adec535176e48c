/*
 * Checks what the splash form draws and what the main window holds once it is built, using the
 * real form classes. The splash is rendered to an image and compared pixel by pixel with the
 * stored picture, its two text cells being masked in turn. The window tests build TAA_Main from
 * the forms of a MainWindowRig, so the rig has to be declared first and outlive the window. The
 * last test saves a configuration into the rig's folder before the window exists, then walks
 * through the start-up steps that hand it out. NoSaveFlag is a global, so the value a test leaves
 * carries over to the next.
 */
#include "app/codepage_list.h"
#include "app/global_config.h"
#include "app/main_form.h"
#include "app/program_forms.h"
#include "app/program_state.h"
#include "app/splash.h"
#include "platform/gfx/canvas.h"
#include "view/scroll_surface.h"
#include "tests/support/qt_environment.h"
#include "tests/support/test_files.h"
#include "main_window_rig.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QRect>

#include <filesystem>

namespace {

// Registered while statics are initialised, so it is in place before the tests run; googletest
// takes ownership of the object.
const auto* environment = testing::AddGlobalTestEnvironment(new testsupport::QtEnvironment);

using testsupport::TempDir;

using apptest::MainWindowRig;
using apptest::W;

std::string U(const QivWideString& text) {
    return QString::fromStdU16String(std::u16string(text.View())).toStdString();
}

// Pixels whose colour differs between two pictures of one size, left out those inside the box
// (corners included) when one is given.
int DifferingPixels(const QImage& a, const QImage& b, const QRect* box) {
    // One common format makes pixel() comparable whatever format each picture was stored or
    // grabbed in. The loops below take their bounds from the first picture alone, so callers must
    // pass two of the same size.
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column)
            if ((!box || !box->contains(column, row)) && x.pixel(column, row) != y.pixel(column, row))
                ++n;
    return n;
}

TEST(Splash, OnlyTheVersionAndTheTaglineDifferFromThePicture) {
    TAA_Splash splash;
    EXPECT_EQ(splash.size(), QSize(kSplashWidth, kSplashHeight));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint) << "no border, no caption";
    const QImage shot = splash.grab().toImage();
    // Kept in the working folder (the build tree under ctest) for people to look at.
    shot.save(QString::fromStdString((std::filesystem::current_path() / "splash-grab.png").string()));
    const QImage picture(QString::fromStdString(std::string(QIV_SOURCE_DIR) + "/data/pictures/splash.png"));
    // A picture that failed to load has size 0x0 and stops the test here, before pixels are read
    // from both images by the same coordinates.
    ASSERT_EQ(picture.size(), shot.size());

    // The text's cell: where the canvas of a bitmap draws the version in its own font.
    platform::Bitmap probe(1, 1);
    const std::u16string version = u"9.1.0 Rus";
    // Measured before the font is changed below, since both texts are measured on the probe's
    // canvas and the version uses the canvas's initial font.
    const platform::Size cell = probe.GetCanvas().TextExtent(version);
    // A QRect built from two points includes both corners: a text 50 wide gives columns left to
    // left + 52, 53 in all.
    const QRect box(QPoint(kSplashTextLeft, kSplashTextTop),
                    QPoint(kSplashTextLeft + cell.cx + 2, kSplashTextTop + cell.cy));
    // The tagline's cell: the picture's lettering, in the active language.
    platform::Canvas& canvas = probe.GetCanvas();
    canvas.SetFontName("DejaVu Sans");
    canvas.SetFontHeight(-10);
    const platform::Size line = canvas.TextExtent(splash.GetText(kSplashTaglineRow.key));
    const QRect taglineBox(QPoint(kSplashTaglineLeft, kSplashTaglineTop),
                           QPoint(kSplashTaglineLeft + line.cx + 2, kSplashTaglineTop + line.cy));
    EXPECT_LE(taglineBox.right(), kSplashWidth - 12) << "the tagline fits the picture";
    // DifferingPixels can leave out one box only, so the tagline's cell is overwritten with the
    // picture's own pixels in a copy, and the version's cell is passed as the box.
    QImage outside = shot;
    // The right edge is clamped because the width check above is an EXPECT: a tagline that is too
    // wide still reaches this loop, and setPixel must stay inside the image.
    for (int y = taglineBox.top(); y <= taglineBox.bottom(); ++y)
        for (int x = taglineBox.left(); x <= std::min(taglineBox.right(), kSplashWidth - 1); ++x)
            outside.setPixel(x, y, picture.pixel(x, y));
    EXPECT_EQ(DifferingPixels(outside, picture, &box), 0) << "outside the two text cells the picture shows unchanged";
    // The check before this one found no difference outside the two cells, so what is counted here
    // with the version's cell left out belongs to the tagline.
    EXPECT_GT(DifferingPixels(shot, picture, &box), 20) << "the tagline is drawn";
    // All differences less those outside the version's cell leave those inside it: 300 in all and
    // 180 outside would give 120.
    EXPECT_GT(DifferingPixels(shot, picture, nullptr) - DifferingPixels(shot, picture, &box), 20)
        << "the version text is drawn";
}

// ---- the main window's create handler, over a made-up environment ----------------------------


TEST(MainWindow, CreateHandlerSettlesTheStart) {
    // The two switches are read back below as noScanLib and oldSpeechListing.
    MainWindowRig rig({u"/NOSCANLIB", u"/SAPI4_OLD"});
    // Declared outside the block because the folder is looked for again after the window is
    // destroyed.
    std::string temporary;
    {
        TAA_Main main(rig.forms);
        EXPECT_EQ(main.Caption(), u"Lumivexaranthos Professional 9.1.0 Rus");
        EXPECT_EQ(U(main.configuration().folders.books), rig.dir / "prog/Books-reader/");
        EXPECT_FALSE(std::filesystem::exists(rig.dir / "prog/Log.txt"));
        temporary = U(main.configuration().folders.temporary);
        EXPECT_EQ(temporary, rig.dir / "tmp/Lumivex-0/");
        EXPECT_TRUE(main.configuration().switches.noScanLib);
        EXPECT_TRUE(main.configuration().oldSpeechListing);
        ASSERT_EQ(main.ComboBoxLanguage->count(), 1);
        EXPECT_EQ(main.ComboBoxLanguage->itemText(0), QString::fromUtf8("Русский"));
        EXPECT_EQ(main.ComboBoxLanguage->currentIndex(), 0);
        ASSERT_NE(main.view, nullptr);
        // The three points checked lie on 10^(1 - i/50): index 0 gives 10, 50 gives 1 and 100
        // gives 0.1.
        EXPECT_DOUBLE_EQ(main.view->letters().imageSpeedTable[0], 10);
        EXPECT_DOUBLE_EQ(main.view->letters().imageSpeedTable[50], 1);
        EXPECT_DOUBLE_EQ(main.view->letters().imageSpeedTable[100], 0.1);
        EXPECT_EQ(main.engine.canvas, &main.Surface->SurfaceCanvas()) << "the surface's canvas measures the text";
        EXPECT_FALSE(main.startupSteps->mapUsable) << "the start-up continuation makes the map usable";
        EXPECT_TRUE(main.clipboard().ignore);
        EXPECT_EQ(main.pool.workers.size(), 1u);
        ASSERT_NE(main.timer, nullptr);
        EXPECT_EQ(main.timer->RateRounded, 5);
    }
    EXPECT_FALSE(std::filesystem::exists(temporary)) << "the empty temporary folder goes with the window";
}

TEST(MainWindow, CodePageListSelectsTheAnsiCodePageWithoutAConfiguration) {
    QivCodepage list;
    BuildCodepageList(list, kNoStoredCodePage);
    std::vector<int32_t> pages;
    for (QivCodepageObject* e = list.first; e; e = e->next)
        pages.push_back(e->codePage);
    // Selections below are indexes into this order: 2 is 1251 and 4 is 20866.
    EXPECT_EQ(pages, (std::vector<int32_t>{-3, 866, 1251, 10007, 20866, 28595}));
    EXPECT_EQ(list.first->displayName, u"      (UTF-8)");
    EXPECT_EQ(list.first->maxBytesPerChar, 4);
    EXPECT_EQ(list.selected, 2);
    BuildCodepageList(list, 20866);
    EXPECT_EQ(list.selected, 4) << "a stored choice wins";
    // The previous call left 4 selected, so getting 2 shows that each build works out the
    // selection afresh.
    BuildCodepageList(list, 437);
    EXPECT_EQ(list.selected, 2) << "a stored choice not in the list changes nothing";
}

TEST(MainWindow, WorkerTasksForThisThreadRunOnTheCompletionMessage) {
    MainWindowRig rig;
    TAA_Main main(rig.forms);
    // Static because a lambda converted to a plain function pointer cannot capture a local. Zero
    // means not run yet, as no thread has that id; the reset below keeps a repeated run from
    // seeing the old value.
    static std::atomic<int> ranOn{0};
    ranOn = 0;
    QivMultiThreadTask* task = main.pool.NewTask(nullptr, main.mainThreadGroup,
                                                 [](void*, QivMultiThreadTask*) { ranOn = int(gettid()); }, nullptr);
    // Submitted from another thread, so a task run on the spot would record the worker's id and
    // fail the comparison.
    std::thread worker([&] { main.pool.SubmitTask(task); });
    worker.join();
    // The event loop has to turn for the posted message to be handled. The number of rounds is
    // bounded, so a task that never arrives fails the check instead of hanging the test.
    for (int i = 0; i < 200 && ranOn == 0; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ranOn, int(gettid())) << "posted as 0x9008 and run by its handler on this thread";
}

// The reading view's start-up asks the main window for what the configuration remembered.
TEST(MainWindow, ViewHostAnswersFromTheSavedConfiguration) {
    MainWindowRig rig;
    const std::filesystem::path books = rig.dir / "prog/Books-reader";
    // This is the books folder the window settles on under the rig, so what is saved here is what
    // it loads.
    std::filesystem::create_directories(books);
    {
        QivOptions saved;
        {
            QivOptionsLoading loading(saved);
            saved.ApplyFactoryDefaults();
        }
        // Set after the factory defaults, which would otherwise replace it; 31 is a value the
        // defaults do not give, as the check before LoadSettingsDefaults relies on.
        saved.SetFixFontSize(31);
        GlobalConfig config;
        QivOpt profiles;
        ShortcutTables shortcuts;
        ConfigSaveSources sources;
        sources.codePage = 20866;
        sources.lastBook = QivWideString(u"Автор/Книга.ibk");
        sources.placement = {.left = 30, .top = 40, .width = 600, .height = 400, .state = 2};
        sources.languageIndex = 0;
        sources.profiles = &profiles;
        sources.shortcuts = &shortcuts;
        // Lowered for this one save and raised again before the window is built.
        NoSaveFlag = false;
        SaveGlobalConfig(config, saved, sources, W(books.string() + "/"));
        NoSaveFlag = true;
    }
    TAA_Main main(rig.forms);
    MainWindowStartup& host = *main.startupSteps;
    ConfigurationStartup& configuration = main.configuration();
    const WindowPlacement placement = configuration.SavedPlacement();
    EXPECT_EQ(placement.left, 30);
    EXPECT_EQ(placement.top, 40);
    EXPECT_EQ(placement.width, 600);
    EXPECT_EQ(placement.height, 400);
    EXPECT_EQ(placement.state, 2);
    EXPECT_EQ(main.codepages.selected, 4) << "the stored code page is chosen";
    EXPECT_EQ(configuration.TakeLastBookPath(), QivWideString(u"Автор/Книга.ibk"));
    EXPECT_TRUE(configuration.TakeLastBookPath().IsEmpty()) << "the path is handed out once";

    EXPECT_NE(main.options.FixFontSize, 31) << "the settings wait for the start-up continuation";
    host.LoadSettingsDefaults();
    EXPECT_EQ(main.options.FixFontSize, 31);
    // Taking the last book's path opens nothing by itself.
    EXPECT_EQ(main.reader->OpenBook(), nullptr);

    NoSaveFlag = true;
    host.ClearSavingLock();
    EXPECT_FALSE(NoSaveFlag);
    // Raised again so that the window is destroyed with the flag set, whatever ClearSavingLock
    // did.
    NoSaveFlag = true;

    EXPECT_GT(main.configuration().config.store.ChildCount(), 0) << "the tree is kept for the library view";
    configuration.RestoreLibraryView();
    // Counted after the library view is restored and before the tree is freed: the same number
    // must then turn up in oldConfiguration, which shows the tree was moved there, not discarded,
    // until DropOldConfigurationTree empties it.
    const int32_t loaded = main.configuration().config.store.ChildCount();
    configuration.FreeConfigurationTree();
    EXPECT_EQ(main.configuration().config.store.ChildCount(), 0) << "nothing of it is saved again";
    EXPECT_EQ(main.configuration().oldConfiguration.ChildCount(), loaded);
    main.configuration().DropOldConfigurationTree();
    EXPECT_EQ(main.configuration().oldConfiguration.ChildCount(), 0);
}

}  // namespace
