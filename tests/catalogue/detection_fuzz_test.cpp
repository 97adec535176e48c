// Random preview paragraphs and author lines of the kind imported books and other people's
// indexes bring (256-unit paragraphs, control units, lone surrogates, runs of '&', blanks
// everywhere, an empty index) fed to every detection and surname operation: none crashes or
// reads past a text (the sanitizers watch), the catalogue is never left busy, and the name
// indexes still hold exactly the keys of the books' fields.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "catalogue/catalogue_texts.h"
#include "catalogue/library_file.h"
#include "tests/catalogue/detection_helpers.h"

namespace {

using detection::Catalogue;

// A text of up to max units drawn from pieces that the rules look at.
std::u16string RandomText(std::mt19937& rng, size_t max) {
    static const char16_t* const kPieces[] = {u"John", u"SMITH", u"Ann", u"lee", u" ", u"  ", u".", u". ", u"&",
                                              u"&&&", u"-", u"\\", u",", u"1", u"J", u"\u0418\u0432\u0430\u043d",
                                              u"\u0001", u"\t", u"\r\n", u"\xD800", u"\xDC00", u"\x00DF", u"x"};
    std::u16string text;
    const size_t length = rng() % (max + 1);
    while (text.size() < length) text += kPieces[rng() % std::size(kPieces)];
    text.resize(length);
    return text;
}

std::u16string RandomUnits(std::mt19937& rng, size_t length) {
    std::u16string text(length, u' ');
    for (char16_t& unit : text) unit = char16_t(rng() % 3 ? 0x20 + rng() % 0x60 : rng() % 0x10000);
    return text;
}

std::vector<std::u16string> RandomPreview(std::mt19937& rng) {
    std::vector<std::u16string> paragraphs;
    for (int n = int(rng() % 8); n > 0; --n) {
        switch (rng() % 4) {
            case 0: paragraphs.push_back(RandomUnits(rng, 256)); break;
            case 1: paragraphs.push_back(u""); break;
            default: paragraphs.push_back(RandomText(rng, 40)); break;
        }
    }
    return paragraphs;
}

TEST(DetectionFuzz, RandomPreviewsAndAuthorLinesNeverBreakTheCatalogue) {
    std::mt19937 rng(4110);
    for (int round = 0; round < 150; ++round) {
        Catalogue cat;
        std::vector<QivLibraryFile*> books;
        // Some rounds start from an empty index.
        const int known = round % 4 == 0 ? 0 : int(rng() % 6);
        for (int i = 0; i < known; ++i) books.push_back(cat.Book(RandomText(rng, 30), u"Title"));
        for (int i = 0; i < 12; ++i) books.push_back(cat.BookWithPreview(RandomPreview(rng)));
        for (int step = 0; step < 60; ++step) {
            QivLibraryFile* book = books[rng() % books.size()];
            QivLibraryFile* other = books[rng() % books.size()];
            const QivWideString text(rng() % 2 ? RandomText(rng, 60) : RandomUnits(rng, rng() % 300));
            switch (rng() % 11) {
                case 0: book->FindLeadingAuthor(text); break;
                case 1: book->AuthorPrefixLength(text); break;
                case 2: book->FindSpacedAuthor(text); break;
                case 3: QivLibraryFile::IsNotNameLine(text); QivLibraryFile::LooksLikeTitle(text); break;
                case 4: book->ApplyAuthorName(text, QivWideString(RandomText(rng, 20))); break;
                case 5: book->DetectByCapitals(); break;
                case 6: book->DetectAuthorTitle(nullptr, u""); break;
                case 7: book->MatchBooksByPreview(*other); break;
                case 8: book->SetAuthors(text); book->PutSurnamesFirst(); break;
                case 9: book->CopySurnameMarks(*other); break;
                default: book->PropagateAuthorName(); break;
            }
            ASSERT_EQ(cat.library.busyCounter, 0) << "round " << round << " step " << step;
        }
        // The indexes hold the keys of the books' fields: taking every book out empties them.
        for (QivLibraryFile* book : books) delete book;
        for (const auto& [name, index] : catalogue::SixIndexes(cat.library))
            EXPECT_TRUE(index->tree.Empty()) << name << " round " << round;
        EXPECT_TRUE(cat.library.previewTree.Empty()) << "round " << round;
    }
}

}  // namespace
