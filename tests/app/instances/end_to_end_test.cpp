// The whole road a reader walks, on the program as `cmake --install` lays it out (its "Mode.cfg"
// of mode 1), under a virtual screen with X key and mouse events: importing by "/IMPORT=" and a
// second start, the library window listing the books, scrolling, closing, the same view after a
// restart, and reading aloud into ALSA's file device. The screenshots stay in the build tree.

#include "app/global_config.h"
#include "book/options.h"
#include "book/options_store.h"
#include "installed_program.h"

#include <QString>

#include <algorithm>
#include <cctype>

namespace {

namespace fs = std::filesystem;
using installed::Lines;
using testsupport::CaptureText;
using testsupport::Quote;

const std::string kData = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/data/";
const std::string kBookList = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/book_list.py";
const std::string kScript = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/end_to_end.sh";
// The view below the tool bar, where the book is drawn.
const char kViewArea[] = "1024x720+0+48";

// Pixels that differ between two screenshots' view areas, the second moved up by shift rows.
long DifferentPixels(const std::string& a, const std::string& b, int shift = 0) {
    return installed::DifferentPixels(a, b, 1024, 720, 0, 48, shift);
}

// Where the spoken part's highlight (grey) lies in a screenshot's view area; empty without one.
std::string HighlightBox(const std::string& png) {
    const std::string box = CaptureText("convert " + Quote(png) + " -crop " + kViewArea +
                                        " +repage -fill white +opaque '#808080' -format %@ info: 2>/dev/null || true");
    return box.starts_with("0x0") ? std::string() : box;
}

// Letters and digits of tesseract's reading of the library window's book grid, lower case.
std::string ReadGrid(const std::string& png) {
    const std::string text = CaptureText("convert " + Quote(png) +
                                         " -crop 470x420+170+36 +repage -resize 300% -colorspace Gray png:- | "
                                         // One thread: on a busy machine tesseract's threads only
                                         // wait on each other (half a minute instead of a second).
                                         "OMP_THREAD_LIMIT=1 tesseract - - -l eng --psm 6 "
                                         "2>/dev/null");
    std::string letters;
    for (unsigned char c : text)
        if (std::isalnum(c))
            letters += char(std::tolower(c));
    return letters;
}

class EndToEnd : public installed::InstalledProgram {
protected:
    EndToEnd() : InstalledProgram(QIV_END_TO_END_OUTPUT) {}

    std::string Session(const std::vector<std::string>& arguments) {
        return InstalledProgram::Session(kScript, arguments);
    }

    // Reading mode 3 and an English espeak-ng voice, written by the program's own configuration
    // code into the saved configuration.
    void ChooseSpeech() {
        const std::u16string voice = installed::EnglishVoiceItem();
        ASSERT_FALSE(voice.empty()) << "espeak-ng has no English voice";
        GlobalConfig config;
        const QivWideString books(std::u16string_view(QString::fromStdString(BooksFolder()).toStdU16String()));
        ASSERT_TRUE(LoadGlobalConfig(config, books, ConfigLimits{1024, 768}));
        QivOptions options;
        LoadSettingsDefaults(options, config, nullptr, true);
        options.SetReadingMode(3);
        options.SetSpeechEngine(QivWideString(voice));
        for (QivOptionId id : {QivOptionId::ReadingMode, QivOptionId::SpeechEngine})
            StoreOptionSetting(QivOptionFieldOf(id), options, config.store);
        ASSERT_TRUE(WriteGlobalConfigFiles(config.store, books));
    }

    // The library window listed the five: each picture shows the rows the other's selection
    // hides; the file name column shows the start of longer names.
    void CheckLibraryListedTheBooks() {
        const std::string listed = ReadGrid(Shot("library-1")) + ReadGrid(Shot("library-2"));
        for (const char* name : {"warandp", "wordinfo", "einstein", "metaibk", "wastelan"})
            EXPECT_NE(listed.find(name), std::string::npos) << name << " not listed in " << Shot("library-1");
    }

    // The saved book list: FictionBook and ePub names as xml.etree reads them, the RTF's from its
    // information group, none from a plain text.
    void CheckSavedBookList() {
        const std::vector<std::string> saved =
            Lines(CaptureText("python3 " + Quote(kBookList) + " config " + Quote(BooksFolder() + "Global.cfg")));
        auto savedBook = [&saved](const std::string& name) {
            for (const std::string& line : saved)
                if (line.starts_with(name + "\t"))
                    return line.substr(name.size() + 1);
            return std::string("(not in the book list)");
        };
        EXPECT_EQ(saved.size(), 5u);
        struct FromSource {
            const char* book;
            const char* source;
        };
        for (const FromSource& f : {FromSource{"war-and-peace.ibk", "war-and-peace.fb2"},
                                    FromSource{"meta.ibk", "meta-fb2.zip"},
                                    FromSource{"wasteland.ibk", "wasteland.epub"}}) {
            const std::string read = CaptureText("python3 " + Quote(kBookList) + " source " + Quote(kData + f.source));
            EXPECT_EQ(savedBook(f.book) + "\n", read.substr(read.find('\t') + 1)) << f.book;
        }
        EXPECT_EQ(savedBook("word-info.ibk"), "Bibliotheque\tTest d\u2019indexation Word");
        EXPECT_EQ(savedBook("einstein-cp1251.ibk"), "\t");
    }

    // Reading aloud into ALSA's file device, which pipes the samples to a sink that takes them at
    // the pace a card plays them (22050 16-bit samples a second): the samples hold speech, the
    // highlight moves on.
    void CheckReadingAloud() {
        ChooseSpeech();
        const std::string raw = (Dir() / "speech.raw").string();
        testsupport::WriteAll(Home() + "/.asoundrc", installed::PacedFileDevice(raw));
        EXPECT_EQ(Lines(Session({"speak"})), std::vector<std::string>{"closed 0"});
        ASSERT_TRUE(fs::exists(raw)) << "nothing reached the sound device";
        EXPECT_GT(installed::RawRms(raw), 0.01);
        EXPECT_GT(fs::file_size(raw), 22050u * 2) << "at least a second of sound";
        EXPECT_NE(HighlightBox(Shot("speech-1")), "") << "the spoken part is highlighted";
        EXPECT_NE(HighlightBox(Shot("speech-2")), "");
        EXPECT_GT(DifferentPixels(Shot("speech-1"), Shot("speech-2")), 500) << "the highlight moved on";
    }

};

TEST_F(EndToEnd, ImportReadRestartAndReadAloud) {
    const std::string missing =
        installed::MissingTools({"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/compare",
                                 "/usr/bin/tesseract", "/usr/bin/sox", "/usr/bin/cmake"});
    if (!missing.empty())
        GTEST_SKIP() << "the end-to-end run needs " << missing;
    Install();

    // Import: the FictionBook by the first start, the others handed over by a second start; the
    // last handed over is the book left open. The files lie in the user's downloads, as a
    // reader's would, so the library's file column (and the README's picture of it) shows that.
    const std::string downloads = Home() + "/Downloads/";
    fs::create_directories(downloads);
    const char* const files[] = {"war-and-peace.fb2", "word-info.rtf", "einstein-cp1251.txt", "meta-fb2.zip",
                                 "wasteland.epub"};
    for (const char* file : files)
        fs::copy_file(kData + file, downloads + file);
    const std::string report = Session({"import", downloads + files[0], downloads + files[1], downloads + files[2],
                                        downloads + files[3], downloads + files[4]});
    EXPECT_EQ(Lines(report), (std::vector<std::string>{"books 1", "second 0", "books 5", "closed 0"}))
        << report;
    CheckLibraryListedTheBooks();
    EXPECT_GT(DifferentPixels(Shot("view-start"), Shot("view-scrolled")), 10000) << "Insert scrolled the book";
    CheckSavedBookList();

    // A restart shows the same place of the same book, a row's shift at the most.
    EXPECT_EQ(Lines(Session({"restart"})), std::vector<std::string>{"closed 0"});
    long least = -1;
    for (int shift = -1; shift <= 1; ++shift) {
        const long d = DifferentPixels(Shot("view-stopped"), Shot("view-restarted"), shift);
        least = least < 0 ? d : std::min(least, d);
    }
    EXPECT_LT(least, 200) << Shot("view-stopped") << " and " << Shot("view-restarted");

    CheckReadingAloud();
}

}  // namespace
