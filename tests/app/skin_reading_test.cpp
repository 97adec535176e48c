// A new user's prose books over the skins we ship: an English and a Russian book imported through
// the real import pipeline, shown in book view over each book skin and in scroll view over each
// scroll skin; tesseract reads the text back from the window's picture, so the skins' fonts and
// colours read well on their pictures: it must read back 95 % of the words the view shows, in
// every column of a book skin. The pictures stay in the build tree.

#include "app/main_form.h"
#include "options/options_panel.h"
#include "options/skin_pages.h"
#include "main_window_rig.h"
#include "tests/import/format_import_fixture.h"
#include "view/page_painters.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <climits>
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
    // One thread: OpenMP's threads crawl when the tests run in parallel on a loaded machine.
    const std::string command = std::string("OMP_THREAD_LIMIT=1 tesseract ") + picture + " stdout -l " + language + " 2>/dev/null";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    return text;
}

// A word as both sides compare it: letters and digits only, in lower case.
QString Bare(const QString& word) {
    QString out;
    for (const QChar c : word)
        if (c.isLetterOrNumber())
            out += c.toLower();
    return out;
}

// The words of the engine's screen lines, in the book's script: what the view shows. Pieces
// of one word (a first letter in its own colour) touch; a gap between two pieces is a blank.
QStringList ShownWords(const QivRenderParag& engine, QChar::Script script) {
    QString text;
    for (const QivRenderScreenLine* s = engine.firstScreenLine; s; s = s->next) {
        int64_t end = INT64_MIN;
        for (const QivRenderWordObject* w = s->line->firstWord; w; w = w->next) {
            if (w->x > end)
                text += u' ';
            text += QString::fromUtf16(w->text.Data(), w->text.Length());
            end = int64_t(w->x) + w->width;
        }
        text += u'\n';
    }
    QStringList words;
    for (const QString& word : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
        const QString bare = Bare(word);
        const bool inScript = std::all_of(bare.begin(), bare.end(), [script](QChar c) {
            return !c.isLetter() || c.script() == script;
        });
        if (!bare.isEmpty() && inScript)
            words << bare;
    }
    return words;
}

// The share of the shown words that tesseract read, each read word counted once; the words it
// missed go to missed.
double ReadShare(const QStringList& shown, const std::string& read, QStringList& missed) {
    QStringList tokens = QString::fromStdString(read).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    for (QString& t : tokens)
        t = Bare(t);
    int found = 0;
    for (const QString& w : shown) {
        const qsizetype at = tokens.indexOf(w);
        if (at >= 0) {
            tokens.removeAt(at);
            ++found;
        } else {
            missed << w;
        }
    }
    return shown.isEmpty() ? 0.0 : double(found) / double(shown.size());
}

class SkinsUnderProse : public formatimport::FormatImport {};

TEST_F(SkinsUnderProse, TesseractReadsTheBookOverEachSkin) {
    struct Book {
        const char* file;
        const char* language;
        const char* words[2];  // words of the first page
        QChar::Script script;  // the words tesseract is asked to read
    } books[] = {
        {"wasteland-content.xhtml", "eng", {"April", "cruellest"}, QChar::Script_Latin},
        {"uchardet-ru-windows-1251.txt", "rus", {"кодировка", "символов"}, QChar::Script_Cyrillic},
    };
    struct Skin {
        const char* box;
        int item;
        const char* name;
        bool dark;  // light text on a dark picture: tesseract reads the negative
    } skins[] = {{"TntComboBoxSkins", 1, "book-Paper", false},
                 {"TntComboBoxSkins", 2, "book-Walnut", true},
                 {"TntComboBoxScrollSkins", 1, "scroll-Paper", false},
                 {"TntComboBoxScrollSkins", 2, "scroll-Slate", true}};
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
            ASSERT_TRUE(apptest::WaitForSkinShown(main, std::string(s.box) == "TntComboBoxSkins"));
            const std::string picture = std::string(QIV_PANEL_OUTPUT) + "/prose-" + b.language + "-" + s.name + ".png";
            fs::create_directories(QIV_PANEL_OUTPUT);
            QImage shot = main.Surface->grab().toImage();
            ASSERT_TRUE(shot.save(QString::fromStdString(picture)));
            std::string read = picture;
            if (s.dark) {
                shot.invertPixels();
                read = std::string(QIV_PANEL_OUTPUT) + "/prose-" + b.language + "-" + s.name + "-negative.png";
                ASSERT_TRUE(shot.save(QString::fromStdString(read)));
            }
            const std::string text = Tesseract(read, b.language);
            for (const char* word : b.words)
                EXPECT_NE(text.find(word), std::string::npos) << word << " in\n" << text;
            const QStringList shown = ShownWords(main.engine, b.script);
            EXPECT_GE(shown.size(), 40) << "a page of prose";
            QStringList missed;
            EXPECT_GE(ReadShare(shown, text, missed), 0.95)
                << "missed: " << missed.join(' ').toStdString() << "\nread:\n" << text;
        }
        main.reader->CloseBook();
    }
}

}  // namespace
