// Our dictionaries against a small Python model of the matching (replace_model.py) on random
// rules of the four kinds and random runs: the same segments with the same positions.

#include "speech/replace.h"

#include "replace_fixture.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

// Latin and Cyrillic in both cases, a digit, a full stop, a blank and a combining mark.
const std::u16string kAlphabet = u"aA.b\u0430\u0410\u0431\u0411" u"1B \u0301";

// Writes a field of the model's input: the units as hexadecimal numbers joined by commas, so "a1"
// gives 61,31. A blank becomes 20 and an empty text "-", because blanks separate the fields and an
// empty one would vanish when read.
std::string Hex(std::u16string_view units) {
    if (units.empty())
        return "-";
    std::ostringstream out;
    out << std::hex;
    // C++20 deletes the narrow stream's output of char16_t, and the cast makes the unit print as a
    // number.
    for (size_t i = 0; i < units.size(); ++i)
        out << (i > 0 ? "," : "") << unsigned(units[i]);
    return out.str();
}

// The inverse of Hex for the segments the model prints: "61,31" gives two units and "-" none.
// std::stoul throws on a piece that doesn't begin with a number, which fails the test.
std::u16string Unhex(const std::string& field) {
    std::u16string units;
    if (field == "-")
        return units;
    std::istringstream in(field);
    std::string unit;
    while (std::getline(in, unit, ','))
        units += char16_t(std::stoul(unit, nullptr, 16));
    return units;
}

// One seeded generator serves every draw, so a build repeats its cases. A draw added or moved
// changes the cases after it.
class RandomCases {
public:
    explicit RandomCases(unsigned seed) : rng_(seed) {}

    // Units of the alphabet, most of them from its first few so that rules collide.
    std::u16string Text(int minLength, int maxLength, bool blanks) {
        std::u16string text;
        const int n = Pick(minLength, maxLength);
        while (int(text.size()) < n) {
            // Three draws in four take one of the first four units, the rest any of the twelve.
            // The loop goes by the text's size, since a rejected blank has to be drawn again.
            const int last = Pick(0, 3) == 0 ? int(kAlphabet.size()) - 1 : 3;
            const char16_t unit = kAlphabet[size_t(Pick(0, last))];
            if (unit != u' ' || blanks)
                text += unit;
        }
        return text;
    }
    // A rule line in the file syntax: a mark, a text, maybe a final "*", "=" and a pronunciation.
    std::u16string Line() {
        const char16_t* marks[] = {u"", u"*", u"$", u"$*"};
        // The alphabet has no "*", "$" or "=", so the random texts add no syntax of their own. The
        // text has at least one unit; an empty pronunciation makes a rule that removes what it
        // matches.
        std::u16string line = marks[Pick(0, 3)] + Text(1, 4, Pick(0, 3) == 0);
        if (Pick(0, 2) == 0)
            line += u'*';
        return line + u"=" + Text(0, 3, true);
    }
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

private:
    std::mt19937 rng_;
};

// The rules are taken from the parsed lists, in list order, and not from the lines, so the model
// checks the matching and takes our parsing as given.
void DescribeList(std::ostream& out, const QivReplaceList& list, int kind) {
    for (const QivReplaceListItem* rule = list.first; rule != nullptr; rule = rule->next)
        out << "rule " << kind << " " << Hex(rule->text.View()) << " " << Hex(rule->pronunciation.View()) << "\n";
}

TEST(ReplaceModel, SameSegmentsAsThePythonModel) {
    constexpr int kCases = 600;
    RandomCases random(20240611);
    std::ostringstream input;
    std::vector<std::vector<Segment>> ours;
    int rewritten = 0;  // cases the dictionaries changed
    for (int i = 0; i < kCases; ++i) {
        QivReplace r;
        input << "case\n";
        const int dictionaries = random.Pick(1, 2);
        for (int k = 0; k < dictionaries; ++k) {
            std::vector<std::u16string> lines;
            for (int n = random.Pick(1, 24); n > 0; --n)
                lines.push_back(random.Line());
            const QivReplaceDict* d = DictOfLines(r, lines, k);
            input << "dict\n";
            DescribeList(input, d->plain, 0);
            DescribeList(input, d->anywhere, 1);
            DescribeList(input, d->exact, 2);
            DescribeList(input, d->exactAnywhere, 3);
        }
        // Five runs can reach 3 + 4 * 3,000,000,000 = 12,000,000,003, so a position cut to 32 bits
        // would show.
        int64_t position = random.Pick(0, 3);
        for (int n = random.Pick(1, 5); n > 0; --n) {
            const std::u16string text = random.Text(0, 6, random.Pick(0, 4) == 0);
            r.AddText(text, position);
            input << "run " << position << " " << Hex(text) << "\n";
            position += random.Pick(0, 3) * 1000000000LL;  // 0: a run of the same position
        }
        input << "apply\n";
        const std::vector<Segment> before = Segments(r);
        r.ApplyDictionaries();
        ours.push_back(Segments(r));
        rewritten += ours.back() != before ? 1 : 0;
    }
    testsupport::TempDir dir;
    testsupport::WriteAll(dir / "cases.txt", input.str());
    std::istringstream output(testsupport::CaptureText("/usr/bin/python3 " +
                                                       testsupport::Quote(std::string(QIV_SOURCE_DIR) + "/tests/speech/replace_model.py") +
                                                       " < " + testsupport::Quote(dir / "cases.txt")));
    // Each "end" closes a case and opens the next, so 600 cases leave 601 lists, and the last is
    // dropped below. A case without segments is its "end" alone. If the model prints nothing, no
    // list remains and the size check fails.
    std::vector<std::vector<Segment>> model(1);
    std::string word;
    while (output >> word) {
        if (word == "end") {
            model.emplace_back();
            continue;
        }
        int64_t segmentPosition = 0;
        std::string units;
        output >> segmentPosition >> units;
        model.back().push_back({segmentPosition, Unhex(units)});
    }
    model.pop_back();
    ASSERT_EQ(model.size(), ours.size()) << "the model answered every case";
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(ours[i], model[i]) << "case " << i;
    EXPECT_GT(rewritten, kCases / 3) << "the random rules match often enough to prove something";
}

}  // namespace
