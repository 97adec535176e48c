// The teleprompter window: nothing painted before the main window's first showing, then the
// reading view's drawing; its two option groups.

#include "app/main_form.h"
#include "options/options_panel.h"
#include "app/program_state.h"
#include "app/teleprompter_form.h"
#include "main_window_rig.h"
#include "tests/support/book_files.h"
#include "view/scroll_surface.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QRadioButton>

namespace {

// Whether every pixel of image has one colour.
bool Plain(const QImage& image) {
    // Each pixel is compared with the top left one. An image without pixels also counts as plain,
    // as the loops never run.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
    return true;
}

TEST(TelePrompter, PaintsTheReadingViewFromTheMainWindowsFirstShowing) {
    apptest::MainWindowRig rig;
    apptest::FakeLibraryWindow library;
    rig.forms.library = &library;
    // Declared before the main window, so it outlives the window that holds a pointer to it
    // through the forms.
    TAA_TelePrompter teleprompter;
    rig.forms.teleprompter = &teleprompter;
    EXPECT_FALSE(teleprompter.isVisible());
    EXPECT_TRUE(teleprompter.windowFlags() & Qt::FramelessWindowHint);
    auto main = std::make_unique<TAA_Main>(rig.forms);
    main->startupSteps->LoadSettingsDefaults();
    // grab() renders the widget without showing it, so the window can stay hidden through the
    // whole test.
    const QImage before = teleprompter.grab().toImage();
    EXPECT_TRUE(Plain(before)) << "no paint before the first showing";
    // The palette's button colour is the bare background, which shows that nothing was drawn over
    // it.
    EXPECT_EQ(before.pixel(0, 0), teleprompter.palette().color(QPalette::Button).rgb());
    // The flag is global: it is raised only around show(), so that this counts as the first
    // showing, and lowered again for what runs later.
    FirstShowingPending = true;
    main->show();
    // The start-up continuation stays away: its frame loop would run until the end.
    QCoreApplication::removePostedEvents(main.get());
    FirstShowingPending = false;
    ASSERT_NE(teleprompter.PaintCallback.code, nullptr);

    // Longer than the view: the book's end, which only the reading surface marks, stays below it.
    std::vector<std::vector<std::u16string>> paragraphs;
    for (int i = 0; i < 40; ++i)
        paragraphs.push_back({u"Paragraph " + QString::number(i).toStdU16String()});
    bookfiles::OneBook book(bookfiles::TextBook(paragraphs));
    ASSERT_EQ(main->reader->OpenBookRecord(&book.book), 0);
    QApplication::processEvents();
    // The sizes must agree, since images of different sizes never compare equal.
    teleprompter.resize(main->Surface->size());
    main->Surface->repaint();
    // Both pictures are brought to one pixel format, so that the comparison is about colours
    // alone.
    const QImage surface = main->Surface->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage drawn = teleprompter.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Two blank pictures would also be equal, so the text has to be seen first.
    EXPECT_FALSE(Plain(drawn)) << "the book's text";
    EXPECT_EQ(drawn, surface);
    EXPECT_FALSE(teleprompter.isVisible()) << "nothing shows it";
    // The book is declared after the main window and would be destroyed before it, so the reader
    // lets go of it and the window is deleted here, while both still exist.
    main->reader->CloseBook();
    main->hide();
    main.reset();
}

TEST(TelePrompter, TheGroupsStoreTheirItemUnlessGuarded) {
    apptest::ShownMainWindow shown;
    TAA_Main& main = *shown.main;
    main.PanelOptions->setEnabled(true);  // as while the panel shows
    // A button's object name is its group's name, an underscore and its index, such as
    // "RadioGroupTeleA_1".
    auto item = [&](const char* group, int index) {
        return main.PanelOptions->findChild<QGroupBox*>(QString::fromLatin1(group))
            ->findChild<QRadioButton*>(QStringLiteral("%1_%2").arg(QLatin1String(group)).arg(index));
    };
    EXPECT_TRUE(item("RadioGroupTeleA", 0)->isChecked());
    EXPECT_TRUE(item("RadioGroupTeleB", 0)->isChecked());
    // The two groups get different items, 1 and 2, so that a mix-up of their options would show.
    item("RadioGroupTeleA", 1)->click();
    item("RadioGroupTeleB", 2)->click();
    EXPECT_EQ(main.options.TeleMainMonitor, 1);
    EXPECT_EQ(main.options.TeleSecondMonitor, 2);
    // While this is set, a click still reaches the button but must not reach the option, so the
    // stored 1 and 2 stay although items 0 and 1 are clicked.
    main.options.UpdatingControls = 1;
    item("RadioGroupTeleA", 0)->click();
    item("RadioGroupTeleB", 1)->click();
    main.options.UpdatingControls = 0;
    EXPECT_EQ(main.options.TeleMainMonitor, 1);
    EXPECT_EQ(main.options.TeleSecondMonitor, 2);
}

}  // namespace
