/*
 * Reads two system word lists and turns them into random but repeatable book records. WordLists
 * has to load first and pass Ok(), since Generator draws words modulo the list sizes. The
 * Generator constructor builds pools of authors, series and category words, and FillRecord then
 * combines pool entries with fresh phrases. Everything draws from one fixed-seed engine, so
 * adding, removing or reordering a draw changes all values after it.
 */
#pragma once
// The seeded record generator of the catalogue benchmarks: authors drawn with a Zipf-like skew
// from Debian's word lists (wamerican, hunspell-ru), one in three with a surname mark; titles of
// 1 to 6 words; numbered series for a third of the books; 1 or 2 category paths of 1 to 3
// levels; 3 % without author and title but with preview paragraphs.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/records/property_record.h"
#include "common/text/text_utils.h"
#include "common/text/wide_text.h"

namespace bench_catalogue {

// ---- word lists -------------------------------------------------------------------------------

inline std::vector<std::u16string> ReadWords(const char* path, bool stems) {
    // A missing file gives an empty list and no error; WordLists::Ok() is where that shows.
    std::vector<std::u16string> words;
    std::ifstream in(path);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (stems && std::exchange(first, false)) continue;  // the count of entries
        // Cuts the affix flags after the slash; a line without one stays whole, because substr
        // accepts npos as a length.
        if (stems) line = line.substr(0, line.find('/'));
        // The length counts UTF-8 bytes, so a one-letter Latin word is dropped while a one-letter
        // Cyrillic word, two bytes long, passes.
        if (line.size() < 2 || line.find('\'') != line.npos) continue;
        words.emplace_back(DecodeUtf8Text(line.data(), int(line.size())).View());
    }
    return words;
}

struct WordLists {
    std::vector<std::u16string> latin = ReadWords("/usr/share/dict/american-english", false);
    std::vector<std::u16string> cyrillic = ReadWords("/usr/share/hunspell/ru_RU.dic", true);
    bool Ok() const { return latin.size() > 1000 && cyrillic.size() > 1000; }
};

// ---- the generated catalogue ---------------------------------------------------------------------

class Generator {
public:
    // Keeps a reference to the lists, so they must outlive the generator.
    explicit Generator(const WordLists& words) : words_(words) {
        for (int i = 0; i < 20000; ++i) authors_.push_back(MakeAuthor());
        for (int i = 0; i < 5000; ++i) series_.push_back(Capitalised(Word(rng_() % 2)) + u" " + Word(rng_() % 2));
        for (int i = 0; i < 300; ++i) categoryWords_.push_back(Capitalised(Word(rng_() % 2)));
    }

    // The number n goes only into the file name; the other values depend on how many draws came
    // before. Children 33, 34, 39 and 96 are set only in some records, so a reused record could
    // keep old ones.
    void FillRecord(QivOpt& record, int n) {
        const bool nameless = rng_() % 100 < 3;
        if (nameless) {
            QivOpt* previews = record.FindOrAddChild(96);
            for (uint32_t i = 0, count = 3 + rng_() % 8; i < count; ++i) previews->SetChildTextWide(i, Phrase(4 + rng_() % 20));
        } else {
            std::u16string lines = Author();
            for (int more = ExtraAuthorLines(); more > 0; --more) lines += u"\r\n" + Author();
            record.SetChildTextWide(33, lines);
            record.SetChildTextWide(34, Capitalised(Phrase(1 + rng_() % 6)));
        }
        if (rng_() % 3 == 0) record.SetChildTextWide(39, series_[rng_() % series_.size()] + u"\\" + Number(1 + rng_() % 12));
        std::u16string categories = CategoryPath();
        if (rng_() % 3 == 0) categories += u"\r\n" + CategoryPath();
        record.SetChildTextWide(35, categories);
        record.SetChildTextWide(32, u"book" + Number(n) + u".fb2");
        record.SetChildTextWide(36, rng_() % 2 ? u"ru" : u"en");
        // At most 2,049,999, so the triple below, 6,149,997, still fits 32 bits.
        const int32_t size = int32_t(50000 + rng_() % 2000000);
        record.SetChildInt(0, size);
        record.SetChildInt(4, int32_t(rng_()));
        record.SetChildInt(5, 0x01D9A0B2);
        record.SetChildTextAnsi(48, std::to_string(size * 3));
        record.SetChildTextAnsi(49, std::to_string(size * 2));
        record.SetChildTextAnsi(51, "2024-01-02  03:04:05");
        record.SetChildTextAnsi(52, "2024-01-02  03:04:05");
        record.SetChildInt(64, int32_t(rng_() % 101));
        record.SetChildInt(65, 1);
    }

    // An author line of the pool, as the author name index holds its stored form.
    std::u16string PoolAuthor(size_t i) const { return authors_[i % authors_.size()]; }

private:
    const std::u16string& Word(bool cyrillic) {
        const auto& list = cyrillic ? words_.cyrillic : words_.latin;
        return list[rng_() % list.size()];
    }
    static std::u16string Capitalised(const std::u16string& text) {
        return std::u16string(StrCapitalizeWords(QivWideString(text)).View());
    }
    static std::u16string Number(unsigned n) {
        const std::string s = std::to_string(n);
        return std::u16string(s.begin(), s.end());
    }
    std::u16string Phrase(unsigned n) {
        // Drawn once per phrase, so a title or paragraph never mixes the two alphabets.
        const bool cyrillic = rng_() % 2;
        std::u16string text;
        for (unsigned i = 0; i < n; ++i) text += (i ? u" " : u"") + Word(cyrillic);
        return text;
    }
    std::u16string MakeAuthor() {
        const bool cyrillic = rng_() % 5 < 3;
        const std::u16string first = Capitalised(Word(cyrillic)), last = Capitalised(Word(cyrillic));
        return first + (rng_() % 3 == 0 ? u" &" : u" ") + last;
    }
    // Zipf-like: the k-th author about as often as 1 / k.
    std::u16string Author() {
        const double u = std::uniform_real_distribution<double>(0, 1)(rng_);
        // The power lies between 1 and the pool size, so subtracting 1 gives a valid index. With
        // 20000 authors, u = 0.5 gives 141.4 and index 140: about half the draws fall on the first
        // 141 authors.
        return authors_[size_t(std::pow(double(authors_.size()), u)) - 1];
    }
    int ExtraAuthorLines() {
        const unsigned r = rng_() % 10;
        return r < 7 ? 0 : r < 9 ? 1 : 2;
    }
    // The 300 words count as 20 groups of 15, with five places in each group for each level. The
    // group is drawn anew per level, and the highest index is 19 * 15 + 2 * 5 + 4 = 299, so the
    // pool size and these factors must change together.
    std::u16string CategoryPath() {
        std::u16string path;
        for (unsigned i = 0, levels = 1 + rng_() % 3; i < levels; ++i)
            path += (i ? u"\\" : u"") + categoryWords_[(rng_() % 20) * 15 + i * 5 + rng_() % 5];
        return path;
    }

    const WordLists& words_;
    std::mt19937 rng_{2024};
    std::vector<std::u16string> authors_, series_, categoryWords_;
};

}  // namespace bench_catalogue
