// A new user's prose books over the skins we ship: an English and a Russian book imported through
// the real import pipeline, shown in book view over each book skin and in scroll view over each
// scroll skin; tesseract reads the text back from the window's picture, so the skins' fonts and
// colours read well on their pictures. The pictures stay in the build tree.

#include "app/main_form.h"
#include "app/options_panel.h"
#include "app/skin_pages.h"
#include "main_window_rig.h"
#include "tests/import/formats/format_import_fixture.h"
#include "view/page_painters.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct BookRecord {
    explicit BookRecord(const std::string& path) : book(&library, nullptr, &own, "", testsupport::WidePath(path)) {}
    QivLibrary library;
    QivLibraryCollection own{&library, QivLibraryCollection::kOwnLibrary, u"Library"};
    QivLibraryFile book;
};

std::string Tesseract(const std::string& picture, const char* language) {
    const std::string command = std::string("tesseract ") + picture + " stdout -l " + language + " 2>/dev/null";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    return text;
}

class SkinsUnderProse : public formatimport::FormatImport {};

TEST_F(SkinsUnderProse, TesseractReadsTheBookOverEachSkin) {
    struct Book {
        const char* file;
        const char* language;
        const char* words[2];  // words of the first page
    } books[] = {
        {"wasteland-content.xhtml", "eng", {"April", "cruellest"}},
        {"uchardet-ru-windows-1251.txt", "rus", {"кодировка", "символов"}},
    };
    struct Skin {
        const char* box;
        int item;
        const char* name;
    } skins[] = {{"TntComboBoxSkins", 1, "book-Paper"},
                 {"TntComboBoxSkins", 2, "book-Walnut"},
                 {"TntComboBoxScrollSkins", 1, "scroll-Paper"},
                 {"TntComboBoxScrollSkins", 2, "scroll-Slate"}};
    for (const Book& b : books) {
        const std::string path = Import(std::string(QIV_BOOKS_DATA "/") + b.file);
        ASSERT_FALSE(path.empty()) << Log();
        BookRecord record(path);
        apptest::ShownMainWindow shown;
        TAA_Main& main = *shown.main;
        for (const char* kind : {"Skins", "SkinsScr"})
            fs::copy(fs::path(QIV_SOURCE_DIR) / "data" / kind, shown.rig.dir.Path() / "prog" / kind);
        main.resize(900, 650);
        QCoreApplication::processEvents();
        ASSERT_EQ(main.reader->OpenBookRecord(&record.book), 0);
        main.skinPages->ListBookSkins(true);
        main.skinPages->ListScrollSkins(true);
        for (const Skin& s : skins) {
            SCOPED_TRACE(std::string(b.file) + " " + s.name);
            auto* box = main.PanelOptions->findChild<QComboBox*>(s.box);
            box->setCurrentIndex(s.item);
            QTest::qWait(400);
            const std::string picture = std::string(QIV_PANEL_OUTPUT) + "/prose-" + b.language + "-" + s.name + ".png";
            fs::create_directories(QIV_PANEL_OUTPUT);
            ASSERT_TRUE(main.Surface->grab().save(QString::fromStdString(picture)));
            const std::string text = Tesseract(picture, b.language);
            for (const char* word : b.words)
                EXPECT_NE(text.find(word), std::string::npos) << word << " in\n" << text;
        }
        main.reader->CloseBook();
    }
}

}  // namespace
