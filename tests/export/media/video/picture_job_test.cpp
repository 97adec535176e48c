// The picture export job over a sink that notes the frames it is given: file names and group
// folders, the stages and their frames, cancelling, and failures that stop the run and say
// which book and file failed.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QImage>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "book/options.h"
#include "export/media/avi_codec.h"
#include "export/media/video/picture_job.h"
#include "platform/native_path.h"
#include "tests/support/book_files.h"
#include "tests/support/factory_options.h"
#include "tests/support/test_files.h"

namespace {

// Stands in for the real frame writer: nothing reaches the disk. Stills and AVI frames alike pass
// through Note, which keeps the name and whether the picture was blank, so a test can compare the
// order of frames afterwards. The failure switches below are set by a test before it runs the job.
class NotingSink : public VideoFrameSink {
public:
    struct Frame {
        std::string file;  // relative to the export folder, with "/"
        // True when the whole picture has one colour, whatever that colour is.
        bool blank;
    };

    bool WriteBmp(const QivWideString& path, platform::Bitmap& frame, std::string& why) override {
        return Note(path, frame, why);
    }
    bool WriteJpeg(const QivWideString& path, platform::Bitmap& frame, int quality, std::string& why) override {
        lastQuality = quality;
        return Note(path, frame, why);
    }
    // The attempt is noted before failOpen is looked at, so aviFiles also holds a file that failed
    // to open. The entry reads like "Title/0001.avi 240x160 30000/1001".
    bool OpenAvi(const QivWideString& path, int width, int height, int32_t rate, int32_t scale,
                 std::string& why) override {
        aviFiles.push_back(Relative(path) + " " + std::to_string(width) + "x" + std::to_string(height) + " " +
                           std::to_string(rate) + "/" + std::to_string(scale));
        // The byte count starts over with each file, otherwise AviHasRoomFor would go on refusing
        // after the first file filled up.
        aviBytes = 224;
        if (failOpen) why = "no room";
        return !failOpen;
    }
    // AVI frames have no path of their own, so all are noted under the name "avi". The size added
    // is the pretended bytesPerAviFrame, not the size of the picture.
    bool WriteAviFrame(platform::Bitmap& frame, std::string& why) override {
        aviBytes += bytesPerAviFrame;
        return Note(QivWideString(u"avi"), frame, why);
    }
    // The answer depends on the bytes counted since the last OpenAvi, plus 24 bytes on top of the
    // frame itself. A sum equal to the limit still fits.
    bool AviHasRoomFor(uint64_t frameBytes) const override { return aviBytes + frameBytes + 24 <= limit; }
    bool CloseAvi(std::string&) override {
        closes++;
        return true;
    }

    // Cuts the export folder off the front so that expected names do not depend on the temporary
    // folder. A path outside root comes back whole, which the test of "/b/" names relies on.
    std::string Relative(const QivWideString& path) const {
        std::string native = platform::ToNativePath(path.View());
        if (native.rfind(root, 0) == 0) native = native.substr(root.size());
        return native;
    }

    // Shared end of the write methods. A failing frame is refused before it is noted, so
    // frames.size() stays the number of frames accepted, and that is also the index of the next
    // one.
    bool Note(const QivWideString& path, platform::Bitmap& frame, std::string& why) {
        if (int(frames.size()) == failAt) {
            why = "disk full";
            return false;
        }
        // Compares the three bytes of each pixel with the top left pixel and stops at the first
        // difference. One drawn letter is therefore enough to make a frame count as text.
        bool blank = true;
        const uint8_t* first = frame.ScanLine(0);
        for (int y = 0; y < frame.Height() && blank; y++)
            for (int x = 0; x < frame.Width() && blank; x++) blank = std::memcmp(frame.ScanLine(y) + 3 * x, first, 3) == 0;
        frames.push_back({Relative(path), blank});
        // Called once the frame is in the list, so the number passed includes it: the first call
        // gets 1.
        if (afterFrame) afterFrame(int(frames.size()));
        return true;
    }

    // Must end with "/", or the relative names would begin with one.
    std::string root;
    std::vector<Frame> frames;
    std::vector<std::string> aviFiles;
    // Index of the frame to refuse: 4 lets frames 0 to 3 through and fails the fifth. The size is
    // never -1, so the default refuses nothing.
    int failAt = -1;
    bool failOpen = false;
    int lastQuality = -1;
    int closes = 0;
    uint64_t aviBytes = 0;
    uint64_t bytesPerAviFrame = 1000;
    uint64_t limit = uint64_t(1) << 31;
    std::function<void(int)> afterFrame;
};

// Gives the renderer one fixed font whatever number it asks for, and no skin, so the pages depend
// on the book text and the frame settings alone.
class NoSkinHost : public VideoRenderHost {
public:
    platform::Font FontFromSettings(int) override { return platform::Font{"DejaVu Sans", -16, 0, platform::kBlack}; }
    int BookSkinState() override { return 0; }
    platform::Bitmap* BookSkinPicture() override { return nullptr; }
    const QivSkinColumn* BookSkinColumns() override { return nullptr; }
};

bookfiles::BookContent Paragraphs(int count) {
    std::vector<std::vector<std::u16string>> runs;
    for (int i = 0; i < count; i++) {
        const std::string n = std::to_string(i);
        runs.push_back({u"line " + std::u16string(n.begin(), n.end()) + u" of the book"});
    }
    return bookfiles::TextBook(runs);
}

// One book, a renderer and a job wired to the noting sink, in a temporary folder of its own. The
// base setup has no header and no blank frames, so each test adds just what it examines.
struct JobRig {
    explicit JobRig(const bookfiles::BookContent& content = Paragraphs(30)) : book(content) {
        testsupport::LoadFactoryDefaults(options);
        options.ScrollAntialiasing = 0;
        // Fixed character sizes keep line breaks, and with them the number of frames, independent
        // of the fonts installed. Both canvases need them, the text one and the header one.
        platform::FixedMetrics m;
        m.charWidth = 10;
        m.height = 16;
        m.ascent = 12;
        m.widths = {{u' ', 5}};
        renderer.TextBitmap.GetCanvas().SetFixedMetrics(m);
        renderer.HeaderWorkBitmap.GetCanvas().SetFixedMetrics(m);
        book.book.title = QivWideString(u"Title");
        book.book.authors = QivWideString(u"Author");
        job.ExportFolder = testsupport::WidePath(out.Path().string());
        job.namePattern = QivWideString(u"%T");
        sink.root = out.Path().string() + "/";
        frame.ImageWidth = 240;
        frame.ImageHeight = 160;
        frame.HeaderPosition = 0;
        job.settings.BlankBefore = 0;
        job.settings.BlankAfter = 0;
    }

    bool Run() { return job.RunExport({&book.book}, frame); }

    int TextFrames() const {
        int n = 0;
        for (const auto& f : sink.frames) n += f.blank ? 0 : 1;
        return n;
    }

    // Members are built in the order they are declared: renderer takes host and options, and job
    // takes renderer and sink, so those must stay above their users.
    bookfiles::OneBook book;
    testsupport::TempDir out;
    QivOptions options;
    NoSkinHost host;
    VideoPageRenderer renderer{host, options};
    NotingSink sink;
    PictureExportJob job{renderer, sink};
    VideoFrameSettings frame;
};

// BMP frames are grouped whenever Max Files is set. JPEG frames skip the group folder only if the
// total is known, which takes a header, and is below Max Files. A group folder carries the number
// of its first frame: with Max Files 2, frame 2 opens folder 000002.
TEST(PictureExportJob, FileNamesAndGroupFolders) {
    struct Case {
        const char* name;
        int format;
        int maxFiles;
        int header;
        int blankBefore;
        std::vector<std::string> firstFiles;
    };
    const Case cases[] = {
        {"BMP without Max Files", 1, 0, 0, 3, {"Title/000000.bmp", "Title/000001.bmp"}},
        {"BMP in groups though fewer", 1, 200, 0, 3, {"Title/000000/000000.bmp", "Title/000000/000001.bmp"}},
        {"JPEG with a counted total below Max Files", 0, 200, 1, 3, {"Title/000000.jpg", "Title/000001.jpg"}},
        {"JPEG without a header: the total is not counted", 0, 200, 0, 3,
         {"Title/000000/000000.jpg", "Title/000000/000001.jpg"}},
        {"JPEG with a counted total above Max Files", 0, 2, 1, 3,
         {"Title/000000/000000.jpg", "Title/000000/000001.jpg", "Title/000002/000002.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobRig rig(Paragraphs(3));
        rig.job.settings.ImageFormat = c.format;
        rig.job.settings.MaxFiles = c.maxFiles;
        // Three blank frames guarantee that the longest list of expected names has frames to
        // match, however few pages the text makes.
        rig.job.settings.BlankBefore = c.blankBefore;
        rig.frame.HeaderPosition = c.header;
        ASSERT_TRUE(rig.Run());
        ASSERT_GE(rig.sink.frames.size(), c.firstFiles.size());
        for (size_t i = 0; i < c.firstFiles.size(); i++) EXPECT_EQ(rig.sink.frames[i].file, c.firstFiles[i]);
    }
}

TEST(PictureExportJob, FourHundredFiftyFramesGoIntoThreeFolders) {
    JobRig rig(Paragraphs(1));
    rig.job.settings.ImageFormat = 1;
    rig.job.settings.MaxFiles = 200;
    // 449 blank frames and the single text frame make 450. In groups of 200, frame 199 is the last
    // of folder 000000, frame 200 opens 000200, and 449 falls into 000400.
    rig.job.settings.BlankBefore = 449;
    ASSERT_TRUE(rig.Run());
    ASSERT_EQ(rig.sink.frames.size(), 450u);
    EXPECT_EQ(rig.sink.frames[199].file, "Title/000000/000199.bmp");
    EXPECT_EQ(rig.sink.frames[200].file, "Title/000200/000200.bmp");
    EXPECT_EQ(rig.sink.frames[449].file, "Title/000400/000449.bmp");
    for (const char* folder : {"/Title/000000", "/Title/000200", "/Title/000400"})
        EXPECT_TRUE(std::filesystem::is_directory(rig.out.Path().string() + folder)) << folder;
}

// The widths are minimums, so a longer number is never cut. For frame 1234567 in groups of 200,
// the folder is 6172 * 200 = 1234400.
TEST(PictureExportJob, FrameNumbersOfAMillionHaveSevenDigits) {
    JobRig rig;
    rig.job.settings.ImageFormat = 1;
    rig.job.settings.MaxFiles = 200;
    EXPECT_EQ(rig.sink.Relative(rig.job.FrameFileName(QivWideString(u"/b/"), 1234567)), "/b/1234400/1234567.bmp");
    rig.job.settings.MaxFiles = 0;
    EXPECT_EQ(rig.sink.Relative(rig.job.FrameFileName(QivWideString(u"/b/"), 999999)), "/b/999999.bmp");
    EXPECT_EQ(PaddedNumber(1000000, 6), u"1000000");
    EXPECT_EQ(PaddedNumber(7, 4), u"0007");
}

// Blank frames come before and after the text frames; the header's total counts them all.
TEST(PictureExportJob, BlankFramesBeforeAndAfterTheText) {
    JobRig rig(Paragraphs(40));
    rig.job.settings.ImageFormat = 1;
    rig.job.settings.MaxFiles = 0;
    rig.job.settings.BlankBefore = 3;
    rig.job.settings.BlankAfter = 2;
    ASSERT_TRUE(rig.Run());
    const auto& f = rig.sink.frames;
    // More than seven frames means at least three between the 3 leading and 2 trailing blanks, and
    // it keeps size() - 2 below from wrapping round.
    ASSERT_GT(f.size(), 7u);
    for (size_t i = 0; i < f.size(); i++)
        EXPECT_EQ(f[i].blank, i < 3 || i >= f.size() - 2) << i;

    // With a page header the pages are counted first: the total is every frame written.
    JobRig counted(Paragraphs(40));
    counted.job.settings = rig.job.settings;
    counted.frame.HeaderPosition = 1;
    counted.frame.HeaderKind = 0;
    ASSERT_TRUE(counted.Run());
    EXPECT_EQ(counted.renderer.FrameTotal, int(counted.sink.frames.size()));
}

TEST(PictureExportJob, ABookWithoutParagraphsGetsOnlyBlankFrames) {
    bookfiles::BookContent empty = bookfiles::TextBook({});
    // The paragraph index is emptied in both its forms, so the book offers the job no paragraph at
    // all. The run must still succeed and write the blank frames asked for.
    empty.index.clear();
    empty.indexRaw.clear();
    JobRig rig(empty);
    rig.job.settings.ImageFormat = 1;
    rig.job.settings.BlankBefore = 100;
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(rig.sink.frames.size(), 100u);
    EXPECT_EQ(rig.TextFrames(), 0);
}

// Cancelling is not a failure: the run returns true and names no failed file. The request is made
// from inside the sixth write, so that frame is kept and no seventh follows.
TEST(PictureExportJob, CancelStopsAfterTheFrameAndKeepsWhatWasWritten) {
    JobRig rig(Paragraphs(60));
    rig.job.settings.ImageFormat = 1;
    rig.job.settings.BlankBefore = 2;
    rig.sink.afterFrame = [&](int written) {
        if (written == 6) rig.job.CancelRequested = 1;
    };
    EXPECT_TRUE(rig.Run());
    EXPECT_EQ(rig.sink.frames.size(), 6u);
    EXPECT_TRUE(rig.job.failedFile.IsEmpty());
}

TEST(PictureExportJob, AWriteFailureStopsTheRunAndSaysWhere) {
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        JobRig rig(Paragraphs(60));
        rig.job.settings.ImageFormat = format;
        rig.job.settings.MaxFiles = 0;
        // The fifth frame, number 4, is refused. Four frames stay noted and the failure must name
        // file 000004.
        rig.sink.failAt = 4;
        EXPECT_FALSE(rig.Run());
        EXPECT_EQ(rig.sink.frames.size(), 4u);
        EXPECT_EQ(rig.job.failedBook, u"book.ibk");
        EXPECT_EQ(rig.sink.Relative(rig.job.failedFile), format == 0 ? "Title/000004.jpg" : "Title/000004.bmp");
        EXPECT_NE(rig.job.failure.english.find(u"disk full"), std::u16string::npos);
        EXPECT_FALSE(rig.job.failure.russian.empty());
    }
}

// A frame the open file has no room for starts the next file.
TEST(PictureExportJob, AviFilesStartAnewWhenTheFrameDoesNotFit) {
    JobRig rig(Paragraphs(1));
    rig.job.settings.ImageFormat = 2;
    rig.job.settings.BlankBefore = 5;
    rig.job.settings.FrameRate = 30000;
    rig.job.settings.TimeScale = 1001;
    // Two frames fit, a third would pass the limit.
    rig.sink.limit = 224 + 2 * rig.sink.bytesPerAviFrame + 6 * 240 * 160 + 23;
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(rig.sink.aviFiles,
              (std::vector<std::string>{"Title/0001.avi 240x160 30000/1001", "Title/0002.avi 240x160 30000/1001",
                                        "Title/0003.avi 240x160 30000/1001"}));
    // One close per file: two when the next file starts and one at the end of the run.
    EXPECT_EQ(rig.sink.closes, 3);
}

TEST(PictureExportJob, AnAviThatCannotBeOpenedStopsTheRun) {
    JobRig rig;
    rig.job.settings.ImageFormat = 2;
    rig.job.settings.BlankBefore = 3;
    rig.sink.failOpen = true;
    EXPECT_FALSE(rig.Run());
    // The open fails before any frame is handed over, so nothing is noted and the failure names
    // the AVI file itself.
    EXPECT_TRUE(rig.sink.frames.empty());
    EXPECT_EQ(rig.sink.Relative(rig.job.failedFile), "Title/0001.avi");
    EXPECT_NE(rig.job.failure.english.find(u"no room"), std::u16string::npos);
}

// Narrows each character by itself, so it is right for ASCII text only, such as padded numbers.
std::string Ascii(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// ---- real files through the program's sink ------------------------------------------------------

struct FileRig : JobRig {
    explicit FileRig(const bookfiles::BookContent& content = Paragraphs(12)) : JobRig(content) {}
    bool RunToFiles() { return fileJob.RunExport({&book.book}, frame); }
    std::vector<std::string> Files(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(out.Path() / folder))
            names.push_back(e.path().filename().string());
        // Directory iteration has no defined order; sorting lets the zero-padded names be compared
        // by index.
        std::sort(names.begin(), names.end());
        return names;
    }
    CodecFrameSink realSink;
    PictureExportJob fileJob{renderer, realSink};
};

TEST(PictureExportJob, WritesBmpAndJpegFilesWithAHeader) {
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        FileRig rig;
        rig.fileJob.ExportFolder = rig.job.ExportFolder;
        rig.fileJob.namePattern = rig.job.namePattern;
        rig.fileJob.settings.ImageFormat = format;
        rig.fileJob.settings.MaxFiles = 200;
        rig.fileJob.settings.BlankBefore = 2;
        rig.fileJob.settings.BlankAfter = 1;
        // The header makes the job count its frames first, which fills FrameTotal for the check
        // below and lets the JPEG run do without a group folder.
        rig.frame.HeaderPosition = 1;
        rig.frame.HeaderKind = 1;
        ASSERT_TRUE(rig.RunToFiles()) << rig.fileJob.failure.English();
        // BMP frames go into group folders even when fewer than "Max Files".
        const std::string folder = format == 0 ? "Title" : "Title/000000";
        const std::vector<std::string> files = rig.Files(folder);
        ASSERT_EQ(int(files.size()), rig.renderer.FrameTotal);
        ASSERT_GE(files.size(), 4u);
        const char* extension = format == 0 ? ".jpg" : ".bmp";
        for (size_t i = 0; i < files.size(); i++) {
            EXPECT_EQ(files[i], Ascii(PaddedNumber(int64_t(i), 6)) + extension);
            // Reading the file back proves more than its name: an image that cannot be loaded has
            // width and height 0 and fails here.
            QImage image(QString::fromStdString((rig.out.Path() / folder / files[i]).string()));
            EXPECT_EQ(image.width(), 240) << files[i];
            EXPECT_EQ(image.height(), 160) << files[i];
        }
    }
}

// The child writes BMP frames of 115254 bytes under a file size limit of 100000 bytes: the
// first file is cut short, the run stops naming it and leaves no cut file.
TEST(PictureExportJob, AWriteCutShortIsReported) {
    FileRig rig;
    rig.fileJob.ExportFolder = rig.job.ExportFolder;
    rig.fileJob.namePattern = rig.job.namePattern;
    rig.fileJob.settings.ImageFormat = 1;
    rig.fileJob.settings.MaxFiles = 0;
    rig.fileJob.settings.BlankBefore = 5;
    // The size limit holds for a whole process and a lowered hard limit cannot normally be raised
    // again, so it is set in a child. The rig exists before the fork, so both processes use the
    // same folder.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // By default this signal would kill the child at the limit. Ignored, it lets the write
        // return an error that the job can report.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool ok = rig.RunToFiles();
        const bool named = rig.fileJob.failedBook == u"book.ibk" &&
                           rig.sink.Relative(rig.fileJob.failedFile) == "Title/000000.bmp" &&
                           rig.fileJob.failure.English().find("000000.bmp") != std::string::npos;
        // Checks made in the child would not reach the parent's test results, so the outcome
        // travels as the exit code. _exit also keeps the child from running on into the remaining
        // tests and from destroying its copy of the rig, whose folder the parent still inspects.
        _exit(ok ? 2 : named ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Tells a normal exit from death by a signal; the exit code has meaning only in the first
    // case.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the run did not fail, 3: the failure named the wrong file";
    // Run in the parent: the folder must exist, since iterating a missing one throws, but it must
    // hold no file.
    EXPECT_EQ(rig.Files("Title"), std::vector<std::string>{});
}

TEST(PictureExportJob, WritesAnAviFileThroughTheChosenCompressor) {
    FileRig rig(Paragraphs(3));
    QivAVI compressors;
    compressors.Fill();
    ASSERT_NE(compressors.first, nullptr);
    rig.realSink.codec = compressors.first;
    rig.fileJob.ExportFolder = rig.job.ExportFolder;
    rig.fileJob.namePattern = rig.job.namePattern;
    rig.fileJob.settings.ImageFormat = 2;
    rig.fileJob.settings.BlankBefore = 3;
    ASSERT_TRUE(rig.RunToFiles()) << rig.fileJob.failure.English();
    EXPECT_EQ(rig.Files("Title"), std::vector<std::string>{"0001.avi"});
    const testsupport::Bytes avi = testsupport::ReadAll((rig.out.Path() / "Title" / "0001.avi").string());
    // Three blank frames and at least one text frame, at 240 * 160 * 3 = 115200 bytes each, come
    // to 460800 bytes. The file must be larger, so this compressor is expected not to shrink the
    // frames.
    ASSERT_GT(avi.size(), size_t(4 * 240 * 160 * 3));
    EXPECT_EQ(std::string(avi.begin(), avi.begin() + 4), "RIFF");
    // The run has to close the compressor it was lent, not only the file.
    EXPECT_FALSE(compressors.first->IsOpen());
}

}  // namespace
