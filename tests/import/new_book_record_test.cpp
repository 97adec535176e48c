#include "import/new_book_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/records/property_record.h"
#include "common/text/wide_text.h"
#include "imported_books.h"
#include "catalogue/catalogue_record_ids.h"
#include "platform/date_time.h"

namespace {

using namespace catalogue_record;
using importtest::Items;

// The record of an engine holding the given item list.
struct RecordRun {
    QivImport engine;
    NewBookRecordInput input;
    QivOpt record;
    QivUnicode_ConvertCyrilic lookalikes;

    RecordRun() {
        input.importTime = "2026-12-13  01:02:03";
        input.originChain = u"/in/a.zip | b.txt";
    }
    QivOpt& Fill() {
        PreviewParagraphs previews(lookalikes);
        previews.Take(engine.firstItem);
        input.previews = previews.paragraphs;
        FillNewBookRecord(record, input);
        return record;
    }
    std::vector<std::u16string> Previews() {
        std::vector<std::u16string> out;
        const QivOpt* previews = record.FindChild(kIdPreviews);
        if (previews == nullptr) return out;
        for (uint32_t i = 0; i < uint32_t(previews->ChildCount()); i++)
            out.push_back(previews->GetChildTextWide(i, u"<missing>"));
        return out;
    }
};

TEST(NewBookRecord, FieldsOfATextItem) {
    RecordRun run;
    double date = 0;
    ASSERT_TRUE(platform::TryEncodeDate(2020, 2, 29, date));
    double time = 0;
    ASSERT_TRUE(platform::TryEncodeTime(23, 5, 9, 0, time));
    run.input.givenDate = date + time;
    run.input.givenSize = 2 * 11;
    run.input.letters = 11;
    run.input.compressionLevel = 3;
    QivOpt& r = run.Fill();
    EXPECT_EQ(r.GetChildTextWide(kIdSourceNames, u""), u"/in/a.zip | b.txt");
    EXPECT_EQ(r.GetChildTextAnsi(kIdSourceSize, ""), "22");
    EXPECT_EQ(r.GetChildTextAnsi(kIdLetters, ""), "11");
    EXPECT_EQ(r.GetChildTextAnsi(kIdSourceDate, ""), "2020-02-29  23:05:09");
    EXPECT_EQ(r.GetChildTextAnsi(kIdDateAdded, ""), "2026-12-13  01:02:03");
    EXPECT_EQ(r.GetChildTextAnsi(kIdLastAccess, ""), "2026-12-13  01:02:03");
    EXPECT_EQ(r.FindChild(kIdLastRead), nullptr) << "a new book has not been read";
    EXPECT_EQ(r.GetChildInt(kIdCompression, -1), 3);
    EXPECT_EQ(r.GetChildInt(kIdRecordVersion, -1), 910);
    EXPECT_EQ(r.GetChildBool(kIdRightToLeft, 9), 0);
    EXPECT_EQ(r.GetChildInt(kIdSourceStored, -1), 0);
    EXPECT_EQ(r.GetChildBool(kIdSuspicious, 0), 1);
    EXPECT_EQ(r.FindChild(kIdPreviews), nullptr);
    EXPECT_EQ(r.FindChild(kIdSharedValues), nullptr);
}

TEST(NewBookRecord, SizeAndDateOfTheSourceFile) {
    testsupport::TempDir dir;
    testsupport::WriteAll(dir / "a.txt", std::string(1234, 'x'));
    struct Case {
        const char* name;
        std::string path;
        std::string size;
        bool dated;
    };
    const Case cases[] = {{"present", dir / "a.txt", "1234", true}, {"vanished", dir / "gone.txt", "7", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordRun run;
        run.input.sourcePath = testsupport::WidePath(c.path);
        run.input.givenSize = 7;
        run.input.givenDate = 40000;  // a file's stamp wins; a vanished file has no date
        QivOpt& r = run.Fill();
        EXPECT_EQ(r.GetChildTextAnsi(kIdSourceSize, ""), c.size);
        const std::string date = r.GetChildTextAnsi(kIdSourceDate, "<none>");
        if (c.dated) {
            ASSERT_EQ(date.size(), 20u) << date;
            EXPECT_EQ(date.substr(10, 2), "  ");
        } else {
            EXPECT_EQ(date, "");
        }
    }
}

TEST(NewBookRecord, PreviewOrSuspiciousMarkByTheLetterCount) {
    for (int64_t letters : {1023, 1024}) {
        SCOPED_TRACE(letters);
        RecordRun run;
        Items{run.engine}.Paragraph({u"a"}).End();
        run.input.letters = letters;
        QivOpt& r = run.Fill();
        EXPECT_EQ(r.FindChild(kIdSuspicious) != nullptr, letters < 1024);
        EXPECT_EQ(r.FindChild(kIdPreviews) != nullptr, letters >= 1024);
    }
}

TEST(NewBookRecord, PreviewParagraphs) {
    const std::u16string run100(100, u'x');
    struct Case {
        const char* name;
        void (*fill)(Items&, const std::u16string&);
        std::vector<std::u16string> expected;
    };
    const std::vector<Case> cases = {
        {"runs joined by one blank", [](Items& i, const std::u16string&) { i.Paragraph({u"one", u"two"}).End(); },
         {u"one two"}},
        {"empty paragraphs take no number",
         [](Items& i, const std::u16string&) { i.Break().Break().Paragraph({u"a"}).Break().Paragraph({u"b"}); },
         {u"a", u"b"}},
        {"the last paragraph without a break is left out",
         [](Items& i, const std::u16string&) { i.Paragraph({u"a"}).Line(true).Text(u"open"); }, {u"a"}},
        {"cut after the run that reaches 256 units",
         [](Items& i, const std::u16string& r) {
             i.Line(true);
             for (int k = 0; k < 3; k++) i.Text(r.c_str());
             i.Text(u"tail").Break().Paragraph({u"next"});
         },
         {std::u16string(100, u'x') + u" " + std::u16string(100, u'x') + u" " + std::u16string(100, u'x') + u" ...",
          u"next"}},
        {"a run longer than a preview paragraph gives its first 256 units",
         [](Items& i, const std::u16string& r) {
             i.Line(true).Text(r.c_str()).Blanks(1).Text(std::u16string(100000, u'y').c_str()).Break();
             i.Paragraph({std::u16string(255, u'z').append(u"\U0001D400").c_str()});
         },
         {std::u16string(100, u'x') + u" " + std::u16string(256, u'y') + u" ...",
          std::u16string(255, u'z') + u" ..."}},
        // Each run is converted alone: a run of Latin letters only stays as it is.
        {"look-alike Latin letters in Cyrillic runs",
         [](Items& i, const std::u16string&) { i.Paragraph({u"\u041C\u0438p", u"pa"}).End(); },
         {u"\u041C\u0438\u0440 pa"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordRun run;
        Items items{run.engine};
        c.fill(items, run100);
        run.input.letters = 5000;
        run.Fill();
        EXPECT_EQ(run.Previews(), c.expected);
    }
}

TEST(NewBookRecord, AtMostThreeHundredPreviewParagraphs) {
    RecordRun run;
    Items items{run.engine};
    for (int k = 0; k < 400; k++) items.Paragraph({u"p"});
    run.input.letters = 5000;
    run.Fill();
    EXPECT_EQ(run.Previews().size(), 300u);
}

TEST(NewBookRecord, SharedValuesAreCopied) {
    RecordRun run;
    QivOpt shared;
    shared.SetChildInt(1, 5);
    shared.SetChildInt(65535, 65535);
    run.input.sharedValues = &shared;
    QivOpt& r = run.Fill();
    const QivOpt* copy = r.FindChild(kIdSharedValues);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ChildCount(), 2);
    EXPECT_EQ(copy->GetChildInt(65535, 0), 65535);
}

}  // namespace
