// The picture export job window offscreen: the marked books of the library rendered into
// numbered pictures with the queue counter shown, cancel from the window's button or its close,
// and the message naming the book and file of a failure.

#include "export/media/window/video_job_form.h"

#include "book/options.h"
#include "common/records/property_record.h"
#include "catalogue/library_options.h"
#include "tests/support/book_files.h"
#include "tests/support/factory_options.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The program's application object is the one the audio job window's tests register.

class PlainHost : public VideoRenderHost {
public:
    platform::Font FontFromSettings(int) override { return platform::Font{"DejaVu Sans", -14, 0, platform::kBlack}; }
    int BookSkinState() override { return 0; }
    platform::Bitmap* BookSkinPicture() override { return nullptr; }
    const QivSkinColumn* BookSkinColumns() override { return nullptr; }
};

bookfiles::BookContent Lines(int count) {
    std::vector<std::vector<std::u16string>> runs;
    for (int i = 0; i < count; i++) runs.push_back({u"A line of the book that fills some of the page"});
    return bookfiles::TextBook(runs);
}

struct JobWindow {
    JobWindow() {
        testsupport::LoadFactoryDefaults(options);
        one.book.jobMark = 1;
        one.book.SetTitle(QivWideString(u"Book"));
        window.library = &one.library;
        one.library.libraryOptions.SetChildText(LibraryOptions::kIdExportNameTemplate, QivWideString(u"%T"));
        window.ExportFolder = testsupport::WidePath(out.Path().string());
        window.frameSettings.ImageWidth = 240;
        window.frameSettings.ImageHeight = 160;
        window.frameSettings.HeaderPosition = 2;
        window.frameSettings.HeaderKind = 0;
        window.jobSettings.ImageFormat = 1;
        window.jobSettings.MaxFiles = 0;
        window.jobSettings.BlankBefore = 2;
        window.jobSettings.BlankAfter = 1;
        window.showMessage = [this](const std::u16string& text) { messages.push_back(text); };
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(out.Path()))
            if (e.is_regular_file()) names.push_back(std::filesystem::relative(e.path(), out.Path()).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    bookfiles::OneBook one{Lines(30)};
    testsupport::TempDir out;
    QivOptions options;
    PlainHost host;
    TAA_Video_Do window{options, host};
    std::vector<std::u16string> messages;
};

TEST(VideoJobWindow, RendersTheMarkedBooks) {
    JobWindow w;
    w.window.RunExport();
    const std::vector<std::string> files = w.Files();
    ASSERT_GE(files.size(), 5u);
    EXPECT_EQ(int(files.size()), w.window.renderer.FrameTotal);
    EXPECT_EQ(files.front(), "Book/000000.bmp");
    EXPECT_EQ(w.window.LabelProgressA->text(), "1/1");
    EXPECT_EQ(w.window.LabelProgressB->text(), "100%");
    EXPECT_TRUE(w.messages.empty());
    EXPECT_EQ(w.window.GetModalResult(), platform::ModalResult::Ok);
}

// Cancel, or a close of the window (the close box, the program's end), during a BMP run stops it
// after the frame in hand; the frames written stay.
TEST(VideoJobWindow, CancelOrACloseKeepsTheFramesWritten) {
    for (const bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "close" : "Cancel");
        JobWindow w;
        w.window.jobSettings.BlankBefore = 50;
        int frames = 0;
        bool refused = false;
        w.window.job.progress.stageProgress = [&](double, bool pump) {
            if (!pump || ++frames != 3) return;
            if (!byClose) {
                w.window.Button1->click();
                return;
            }
            QCloseEvent close;
            QCoreApplication::sendEvent(&w.window, &close);
            refused = !close.isAccepted();
        };
        w.window.RunExport();
        EXPECT_EQ(w.Files().size(), 3u);
        EXPECT_TRUE(w.messages.empty());
        EXPECT_EQ(refused, byClose) << "the window goes once the run has returned";
    }
}

TEST(VideoJobWindow, AFailureIsNamed) {
    JobWindow w;
    w.window.jobSettings.ImageFormat = 2;  // AVI without a compressor
    w.window.RunExport();
    ASSERT_EQ(w.messages.size(), 1u);
    const std::u16string& text = w.messages[0];
    EXPECT_NE(text.find(u"book.ibk"), std::u16string::npos);
    EXPECT_NE(text.find(u"0001.avi"), std::u16string::npos);
    EXPECT_NE(text.find(u"no video compressor"), std::u16string::npos);
}

// A book whose file is gone gets no frame and is named at the end; the others are rendered.
TEST(VideoJobWindow, ABookThatCannotBeOpenedIsNamed) {
    JobWindow w;
    QivLibraryFile gone(&w.one.library, nullptr, &w.one.own, "", testsupport::WidePath(w.one.dir / "gone.ibk"));
    gone.SetTitle(QivWideString(u"Gone"));
    gone.jobMark = 1;
    w.window.RunExport();
    const std::vector<std::string> files = w.Files();
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) EXPECT_EQ(file.rfind("Book/", 0), 0u) << file;
    EXPECT_EQ(w.window.job.notOpened, std::vector<std::u16string>{u"gone.ibk"});
    ASSERT_EQ(w.messages.size(), 1u);
    EXPECT_EQ(w.messages[0], w.window.GetText("TextNotOpened") + u"\ngone.ibk");
}

}  // namespace
