/*
 * Tests replacement dictionaries from the text of a rule to the rewritten speech. ParseLine turns
 * a line into a rule in one of four lists, chosen by its leading marks; BuildIndexes sorts the
 * lists for lookup; Apply then rewrites the runs waiting in the QivReplace, which the tests read
 * back as segments of position and text. Parsing leaves the indexes stale, so they must be built
 * again before Apply can use the rules, and ApplyDictionaries does both steps in that order.
 */
#include "speech/replace.h"

#include "replace_fixture.h"

#include <gtest/gtest.h>

namespace {

enum class Kind { None, Plain, Anywhere, Exact, ExactAnywhere };

// The names stand in the order of Kind, whose value is the index, so a new enumerator needs its
// name at the same place. They make a failed comparison readable.
const char* KindName(Kind k) {
    const char* names[] = {"none", "plain", "anywhere", "exact", "exact anywhere"};
    return names[int(k)];
}

// Tells the kind from the address of the owning list, and so works only with a list of d itself:
// one from another dictionary would pass as ExactAnywhere. None is not returned; it marks rows
// that expect no rule.
Kind KindOfList(const QivReplaceDict& d, const QivReplaceList* list) {
    if (list == &d.plain)
        return Kind::Plain;
    if (list == &d.anywhere)
        return Kind::Anywhere;
    if (list == &d.exact)
        return Kind::Exact;
    return Kind::ExactAnywhere;
}

// A line of the file syntax and the rule it gives.
TEST(ReplaceParseLine, SeparatorsMarksAndEscapes) {
    // In "$**x=y" the "$" makes the rule exact and the "**" stands for a literal star, leaving the
    // text "*x". In "a===b" the first two signs become one "=" of the text and the third
    // separates, giving "a=" and "b".
    struct Case {
        std::u16string line;
        Kind kind;
        std::u16string text;
        std::u16string pronunciation;
    } cases[] = {
        {u"mr=mister", Kind::Plain, u"mr", u"mister"},
        {u"(sic)=", Kind::Plain, u"(sic)", u""},  // a final "=": the text is removed
        {u"=x", Kind::None, u"", u""},            // an empty text
        {u"abc", Kind::None, u"", u""},           // no separator
        {u"a==", Kind::None, u"", u""},           // the only "=" signs form a pair at the end
        {u"a==b=c", Kind::Plain, u"a=b", u"c"},   // a pair before the separator is one "="
        {u"a===b", Kind::Plain, u"a=", u"b"},
        {u"==x=y", Kind::Plain, u"=x", u"y"},
        {u"a=b=c", Kind::Plain, u"a", u"b=c"},  // the second single "=" is pronunciation
        {u"a=b==c", Kind::Plain, u"a", u"b==c"},
        {u"$x=y", Kind::Exact, u"x", u"y"},
        {u"*x=y", Kind::Anywhere, u"x", u"y"},
        {u"$*x=y", Kind::ExactAnywhere, u"x", u"y"},
        {u"$$x=y", Kind::Plain, u"$x", u"y"},
        {u"$$=y", Kind::Plain, u"$", u"y"},
        {u"$$*x=y", Kind::Plain, u"$*x", u"y"},  // "*" after a literal "$" is no mark
        {u"$$$=y", Kind::Plain, u"$$", u"y"},
        {u"**x=y", Kind::Plain, u"*x", u"y"},
        {u"$**x=y", Kind::Exact, u"*x", u"y"},
        {u"*$x=y", Kind::Anywhere, u"$x", u"y"},
        {u"$=y", Kind::None, u"", u""},  // lone marks
        {u"*=y", Kind::None, u"", u""},
        {u"$*=y", Kind::None, u"", u""},
        {u"$", Kind::None, u"", u""},
        {u"**=y", Kind::Plain, u"*", u"y"},  // a prefix rule that finds no text
        {u"ing*=y", Kind::Plain, u"ing*", u"y"},
        {u"*ing*=", Kind::Anywhere, u"ing*", u""},
        {u";Dictionary created by Lumivexaranthos Professional - https://example.org/", Kind::None, u"", u""},
        {u";a=b", Kind::Plain, u";a", u"b"},  // no comment syntax
        {u"st louis=saint louis", Kind::Plain, u"st louis", u"saint louis"},
        {u"\xD800=lone", Kind::Plain, u"\xD800", u"lone"},
        {u"x=\xDC00\x01", Kind::Plain, u"x", u"\xDC00\x01"},  // the pronunciation as it stands
    };
    for (const Case& c : cases) {
        QivReplace r;
        QivReplaceDict d(&r);
        // Cleared by hand so that the 1 seen after ParseLine can only come from that call.
        d.indexStale = 0;
        const QivReplaceListItem* rule = d.ParseLine(c.line);
        SCOPED_TRACE(testing::PrintToString(QivWideString(c.line)));
        EXPECT_EQ(d.indexStale, 1) << "set also when no rule results";
        if (c.kind == Kind::None) {
            EXPECT_EQ(rule, nullptr);
            EXPECT_EQ(d.plain.count + d.anywhere.count + d.exact.count + d.exactAnywhere.count, 0);
            continue;
        }
        // An assertion that ends the test, since the checks below read through the pointer and a
        // null would crash them.
        ASSERT_NE(rule, nullptr);
        EXPECT_STREQ(KindName(KindOfList(d, rule->owner)), KindName(c.kind));
        EXPECT_EQ(rule->text.ToWideString(), c.text);
        EXPECT_EQ(rule->pronunciation.ToWideString(), c.pronunciation);
        EXPECT_EQ(rule->owner->last, rule) << "appended";
    }
}

// A line of 20,000 units is parsed whole; a new rule drops its list's index, BuildIndexes makes
// it again in sorted order and clears the flag.
TEST(ReplaceParseLine, LongLinesAndIndexes) {
    QivReplace r;
    QivReplaceDict d(&r);
    // The five units of "long=" and 19,995 more make 20,000.
    const std::u16string longLine = u"long=" + std::u16string(19995, u'p');
    ASSERT_NE(d.ParseLine(longLine), nullptr);
    EXPECT_EQ(d.plain.first->pronunciation.Length(), 19995);
    // The same three letters in both kinds tell the two sort rules apart. Folded, b and B are
    // equal and keep the order of the lines, so a, b, B gives 3, 1, 2; by code unit, B (0x42)
    // precedes a (0x61) and b (0x62), giving 5, 6, 4.
    for (const char16_t* line : {u"b=1", u"B=2", u"a=3", u"$b=4", u"$B=5", u"$a=6"})
        d.ParseLine(line);
    d.BuildIndexes();
    EXPECT_EQ(d.indexStale, 0);
    std::vector<std::u16string> plain, exact;
    for (int i = 0; i < d.plain.index.Count(); ++i)
        plain.push_back(d.plain.IndexItem(i)->pronunciation.ToWideString());
    for (int i = 0; i < d.exact.index.Count(); ++i)
        exact.push_back(d.exact.IndexItem(i)->pronunciation.ToWideString());
    EXPECT_EQ(plain, (std::vector<std::u16string>{u"3", u"1", u"2", std::u16string(19995, u'p')})) << "folded, stable";
    EXPECT_EQ(exact, (std::vector<std::u16string>{u"5", u"6", u"4"})) << "by code unit";
    d.ParseLine(u"c=7");
    EXPECT_FALSE(d.plain.HasIndex());
    EXPECT_TRUE(d.exact.HasIndex()) << "only the changed list drops its index";
    // The first exact rule is "$b=4", so B and a remain.
    delete d.exact.first;
    EXPECT_FALSE(d.exact.HasIndex()) << "a deleted rule drops it too";
    EXPECT_EQ(d.exact.count, 2);
    d.BuildIndexes();
    EXPECT_EQ(d.plain.index.Count(), 5);
}

// What the dictionary makes of runs: the cases of the file format's description.
TEST(ReplaceApply, RulesAtRunsAndMarkers) {
    // The rule "st l*" takes all of "St" at 10 and the first letter of "Louis" at 13; its
    // pronunciation goes out at 10, where the match began, and the left-over "ouis" stays at 13.
    // In "aXxb.XX.Xx" only the last Xx matches, the first being followed by a letter and XX
    // differing in case.
    struct Case {
        const char* name;
        std::vector<std::u16string> lines;
        std::vector<TextRun> runs;
        std::vector<Segment> expected;
    } cases[] = {
        {"plain at Mr.", {u"mr=mister"}, {{u"Mr.", 5}}, {{5, u"mister."}}},
        {"plain not at Mrs.", {u"mr=mister"}, {{u"Mrs.", 5}}, {{5, u"Mrs."}}},
        {"plain only at a run start", {u"mr=mister"}, {{u"(mr)", 5}}, {{5, u"(mr)"}}},
        {"anywhere: the end of singing", {u"*ing=ING"}, {{u"singing", 0}}, {{0, u"singING"}}},
        {"anywhere prefix: each ing it reaches", {u"*ing*=X"}, {{u"singing", 0}}, {{0, u"sXX"}}},
        {"plain prefix un", {u"un*=not "}, {{u"unhappy", 3}}, {{3, u"not happy"}}},
        {"exact US not at us", {u"$US=you ess"}, {{u"us", 1}}, {{1, u"us"}}},
        {"exact US at US", {u"$US=you ess"}, {{u"US", 1}}, {{1, u"you ess"}}},
        {"plain US at us", {u"US=you ess"}, {{u"us", 1}}, {{1, u"you ess"}}},
        {"exact anywhere", {u"$*Xx=ex"}, {{u"aXxb.XX.Xx", 1}}, {{1, u"aXxb.XX.ex"}}},
        {"ab and abc before a marker", {u"ab=1", u"abc=2"}, {{u"abc", 0}, {u"d", 4}}, {{0, u"2"}, {4, u"d"}}},
        {"a two-word rule across a marker",
         {u"st louis=saint louis"},
         {{u"St", 10}, {u"Louis", 13}, {u"went", 19}},
         {{10, u"saint louis"}, {19, u"went"}}},
        {"the rest of the last run keeps its position",
         {u"st l*=Saint L"},
         {{u"St", 10}, {u"Louis", 13}},
         {{10, u"Saint L"}, {13, u"ouis"}}},
        {"an empty pronunciation removes the run", {u"(sic)="}, {{u"Dr.", 0}, {u"(sic)", 4}, {u"no", 10}}, {{0, u"Dr."}, {10, u"no"}}},
        {"a replaced stretch is not looked at again", {u"*a*=aa"}, {{u"aba", 0}}, {{0, u"aabaa"}}},
        {"exact before plain at a run start", {u"$Dr.=Doctor", u"dr.=drive"}, {{u"Dr.", 0}, {u"dr.", 4}}, {{0, u"Doctor"}, {4, u"drive"}}},
        {"two runs of one position stay two segments", {}, {{u"a", 7}, {u"b", 7}}, {{7, u"a"}, {7, u"b"}}},
        {"a rule that finds no text matches nothing", {u"**=x", u"$**=y"}, {{u"a", 0}, {u"*", 2}}, {{0, u"a"}, {2, u"*"}}},
        {"Cyrillic folded", {u"\u0442.\u0435.=\u0442\u043E \u0435\u0441\u0442\u044C"}, {{u"\u0422.\u0415.", 2}}, {{2, u"\u0442\u043E \u0435\u0441\u0442\u044C"}}},
        {"a combining mark counts as a letter", {u"*e=E"}, {{u"e\u0301e", 0}}, {{0, u"e\u0301E"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rewritten(c.lines, c.runs), c.expected) << c.name;
}

// The bisection over the sorted index misses rules that match, because the comparison with a
// text is not ordered like the index; the first matching rule in index order applies then. Where
// the bisection's candidate matches, it stays the rule that applies.
TEST(ReplaceApply, MatchesTheBisectionMisses) {
    // For "abd", the rule "ab" fails because a letter follows it and "abc" because of the d, so
    // the prefix rule "a*" replaces the a alone and leaves "Xbd". For "abcd" both "a*" and "abc*"
    // match; index order would give "1bcd", but the candidate "abc*" stands and gives "3d".
    struct Case {
        const char* name;
        std::vector<std::u16string> lines;
        std::u16string run;
        std::u16string expected;
    } cases[] = {
        {"st among st louis, st paul", {u"st=saint", u"st louis=1", u"st paul=2"}, u"St.", u"saint."},
        {"a* among ab, abc", {u"a*=X", u"ab=1", u"abc=2"}, u"abd", u"Xbd"},
        {"anywhere: the same", {u"*st=saint", u"*st louis=1", u"*st paul=2"}, u"ist.", u"isaint."},
        {"exact: the same", {u"$a*=X", u"$ab=1", u"$abc=2"}, u"abd", u"Xbd"},
        {"the candidate kept", {u"a*=1", u"ab=2", u"abc*=3"}, u"abcd", u"3d"},
    };
    for (const Case& c : cases) {
        QivReplace r;
        QivReplaceDict* d = DictOfLines(r, c.lines);
        r.AddText(c.run, 0);
        // Apply builds no indexes itself, so DictOfLines must have left them ready.
        d->Apply();
        EXPECT_EQ(Segments(r), (std::vector<Segment>{{0, c.expected}})) << c.name;
    }
}

// A dictionary with stale indexes matches nothing; ApplyDictionaries builds them first.
TEST(ReplaceApply, StaleIndexesAreRebuiltBeforeUse) {
    QivReplace r;
    QivReplaceDict* d = DictOfLines(r, {u"a=b"});
    // The added rule makes the indexes stale, so the direct Apply below passes the "c" through
    // unchanged.
    d->ParseLine(u"c=d");
    r.AddText(u"c", 0);
    d->Apply();
    EXPECT_EQ(Segments(r), (std::vector<Segment>{{0, u"c"}}));
    // The run is still waiting after the first pass, so the same "c" now meets the rebuilt index
    // and becomes "d".
    r.ApplyDictionaries();
    EXPECT_EQ(Segments(r), (std::vector<Segment>{{0, u"d"}}));
    EXPECT_EQ(d->indexStale, 0);
}

}  // namespace
