// Style sheets, list numbering, style repair, pair tightening, anchor placement, link targets,
// the picture kinds of MIME types and picture files read from inside their folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "markup/import_engine.h"
#include "platform/native_path.h"
#include "tests/markup/import_test_util.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

using importtest::Describe;
using importtest::Utf8;

// ---- style sheets --------------------------------------------------------------------------------

std::string Rules(QivImport& engine, const std::string& sheet) {
    engine.ParseStyleSheet(reinterpret_cast<const unsigned char*>(sheet.data()), int(sheet.size()));
    std::string out;
    for (const QivImportCSS* rule = engine.firstRule; rule; rule = rule->next)
        out += (out.empty() ? "" : " ") + Utf8(rule->selector.View()) + "=" + std::to_string(rule->styleBits) +
               (rule->stateBits == rule->styleBits ? "" : "!");
    return out;
}

TEST(ImportStyleSheet, RulesOfTheLastSelectorWord) {
    const struct {
        const char* sheet;
        const char* rules;
    } cases[] = {
        {".note{font-weight:bold;font-style:italic}", ".note=3"},
        {".note { font-weight: bold; font-style: italic; }", ".note=3"},
        {"p.note {text-decoration: underline}", "p.note=4"},
        {"b {font-weight: bold} .s{text-decoration:line-through}", ".s=8"},
        {".x{FONT-WEIGHT: BOLD} .y{font-weight: 700} .z{font-weight:bolder}", ".x=1 .y=0 .z=1"},
        {"h1, p.note {font-style:italic}", "p.note=2"},
        {"div .x{font-style:italic}", ".x=2"},
        {"/* c */ .x{font-weight:bold}", ".x=1"},
        {".x/*c*/{font-weight:bold}", ".x/*c*/=1"},
        {"@media print { .x {font-weight:bold} }", "print=0"},
        {".x{font-weight;font-style:italic}", ".x=2"},
        {".x{:bold;font-weight:}", ".x=0"},
        {".x{font-weight:bold", ""},
        {"no braces at all", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        QivImport engine;
        EXPECT_EQ(Rules(engine, c.sheet), c.rules) << c.sheet;
    }
}

TEST(ImportStyleSheet, FirstRuleOfASelectorWinsAndANewSheetReplacesTheRules) {
    QivImport engine;
    Rules(engine, ".n{font-weight:bold} .N{font-style:italic}");
    ASSERT_NE(engine.FindCssRule(u".n"), nullptr);
    EXPECT_EQ(engine.FindCssRule(u".n")->styleBits, kStyleBold);
    EXPECT_EQ(Rules(engine, "\xEF\xBB\xBF.u{text-decoration:underline}"), ".u=4");
    EXPECT_EQ(engine.FindCssRule(u".n"), nullptr);
}

// A sheet of many rules of one selector keeps the first of them; the parse asks the heap for the
// room of the sheet's wide copy before it makes it, the rules it keeps pass the budget's watch,
// and it steps per rule, so the import's poll (Esc) reaches it.
TEST(ImportStyleSheet, ALongSheetKeepsTheFirstRuleOfEachSelectorAndStepsPerRule) {
    std::string sheet = ".n{font-weight:bold}";
    for (int i = 0; i < 10000; ++i)
        sheet += i % 2 ? ".n{}" : ".N{font-style:italic}";
    sheet += ".u{text-decoration:underline}";
    QivImport engine;
    engine.ParseStyleSheet(reinterpret_cast<const unsigned char*>(sheet.data()), int(sheet.size()));
    int rules = 0;
    for (const QivImportCSS* rule = engine.firstRule; rule; rule = rule->next)
        ++rules;
    EXPECT_EQ(rules, 2);
    ASSERT_NE(engine.FindCssRule(u".n"), nullptr);
    EXPECT_EQ(engine.FindCssRule(u".n")->styleBits, kStyleBold);
    EXPECT_EQ(engine.AddCssRule(u".U", kStyleBold, kStyleBold), nullptr);
    ASSERT_NE(engine.FindCssRule(u".u"), nullptr);
    EXPECT_EQ(engine.FindCssRule(u".u")->styleBits, kStyleUnderline);

    struct Stopped {};
    engine.budget.Start(int64_t(sheet.size()));
    engine.budget.SetPoll([](void*) { throw Stopped(); }, nullptr);  // a book's first poll runs at once
    EXPECT_THROW(Rules(engine, sheet), Stopped);
    engine.budget.SetPoll(nullptr, nullptr);

    constexpr int64_t kCeiling = int64_t(1) << 20;
    engine.budget.SetCeiling(kCeiling);
    engine.budget.Start(int64_t(sheet.size()));
    const std::string large(size_t(kCeiling / 2), ' ');  // a wide copy of a MiB, and its working text
    EXPECT_THROW(Rules(engine, large), ImportCeilingExceeded);
    // Rules of selectors all different are each kept, and each passes the budget's watch: some
    // 6 MiB of rules from a sheet of 400 KB.
    std::string selectors;
    for (int i = 0; i < 50000; ++i)
        selectors += "." + std::to_string(i) + "{}";
    engine.budget.SetCeiling(kCeiling * 4);
    engine.budget.Start(int64_t(selectors.size()));
    EXPECT_THROW(
        engine.ParseStyleSheet(reinterpret_cast<const unsigned char*>(selectors.data()), int(selectors.size())),
        ImportCeilingExceeded);
    engine.budget.Clear();
}

// ---- lists, styles, pairs, anchors ----------------------------------------------------------------

// Items from a compact text: M<code>, T<text>, B (a blank), L (line end), A<name> (anchor), P
// (picture), Z (document end), S<bits> (a style state opens), E (the last one opened ends).
void Build(QivImport& engine, const std::string& spec) {
    std::istringstream in(spec);
    std::string token;
    std::vector<QivImportStyleState*> open;
    while (in >> token) {
        const std::string rest = token.substr(1);
        switch (token[0]) {
        case 'M':
            engine.AppendItem(kItemMarker)->value = std::stoi(rest);
            break;
        case 'T':
            engine.AppendItem(kItemText)->text = QivWideString(std::u16string_view(platform::FromNativePath(rest)));
            break;
        case 'B':
            engine.AppendItem(kItemBlanks)->value = 1;
            break;
        case 'L':
            engine.AppendItem(kItemLineEnd);
            break;
        case 'A': {
            QivImportItem* anchor = engine.AppendItem(kItemAnchor);
            anchor->text = QivWideString(std::u16string_view(platform::FromNativePath(rest)));
            engine.RegisterUrl(anchor);
            break;
        }
        case 'P':
            engine.AppendItem(kItemPicture);
            break;
        case 'Z':
            engine.AppendItem(kItemDocumentEnd);
            break;
        case 'S': {
            QivImportStyleState* state = engine.AddStyleState(std::stoi(rest));
            state->startItem = engine.AppendItem(kItemStyleStart);
            state->startItem->state = state;
            open.push_back(state);
            break;
        }
        case 'E':
            open.back()->endItem = engine.AppendItem(kItemStyleEnd);
            open.back()->endItem->state = open.back();
            open.pop_back();
            break;
        }
    }
}

std::string Applied(const std::string& spec) {
    QivImport engine;
    Build(engine, spec);
    engine.ApplyListNumbering();
    return Describe(engine);
}

TEST(ImportListNumbering, BulletsAndNumbersNest) {
    EXPECT_EQ(Applied("M45 M49 Ta M47 M49 Tb M49 Tc M49 Td M48 M49 Te M46"),
              "T\"\u2022 \" T\"a\" T\"1. \" T\"b\" T\"2. \" T\"c\" T\"3. \" T\"d\" T\"\u2022 \" T\"e\"");
    // Outside a list an item gets nothing; an end that does not match the innermost list only goes.
    EXPECT_EQ(Applied("M49 Ta M47 M46 M49 Tb M48 M49 Tc"), "T\"a\" T\"1. \" T\"b\" T\"c\"");
}

TEST(ImportStyleRepair, AClassEndRestoresTheStyleBeforeIt) {
    // A class that switches bold on, closed while bold was off before it.
    EXPECT_EQ(Applied("S1 M1 Tx E Ty"), "M1 T\"x\" M2 T\"y\"");
    // Bold was on before the class: nothing to restore.
    EXPECT_EQ(Applied("M1 Ta S1 M1 Tx E Ty M2"), "M1 T\"a\" T\"x\" T\"y\" M2");
    // The class switched italic off inside bold: italic comes back, bold is not its business.
    EXPECT_EQ(Applied("M3 Ta S2 M4 Tx E Ty M4"), "M3 T\"a\" M4 T\"x\" M3 T\"y\" M4");
    // A document end forgets the styles (the bold pair then hugs the next text).
    EXPECT_EQ(Applied("M1 Z S1 M1 Tx E"), "I17 M1 T\"x\" M2");
}

TEST(ImportPairTightening, PairsHugTheirText) {
    const struct {
        const char* items;
        const char* tightened;
    } cases[] = {
        {"M1 B Tw B M2", "M1 B1 T\"w\" B1 M2"},
        {"M1 L Tw M2", "L M1 T\"w\" M2"},
        {"M1 Tw L M2 Tx", "M1 T\"w\" M2 L T\"x\""},
        {"M1 P M2 Tw", "I13 T\"w\""},
        {"M9 M9 Tw M10", "M9 T\"w\" M10"},
        {"M3 Tw", "M3 T\"w\" M4"},
        {"M5 L M6 M5 Tw M6", "L M5 T\"w\" M6"},
        {"M17 L Ta L Tb L M18", "L M17 T\"a\" L T\"b\" M18 L"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Applied(c.items), c.tightened) << c.items;
}

TEST(ImportAnchorPlacement, AnchorsMoveToTheTextTheyName) {
    const struct {
        const char* items;
        const char* placed;
    } cases[] = {
        {"Aa L M9 Tw M10", "L M9 I15\"a\" T\"w\" M10"},
        {"Aa Ab L Tw", "L I15\"a\" I15\"b\" T\"w\""},
        {"Aa Tw", "I15\"a\" T\"w\""},
        {"Aa L Z Tw", "I15\"a\" L I17 T\"w\""},
        {"Aa L P", "L I15\"a\" I13"},
        {"Tw Aa", "T\"w\" I15\"a\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Applied(c.items), c.placed) << c.items;
}

TEST(ImportAnchorPlacement, AMovedAnchorKeepsItsTarget) {
    QivImport engine;
    Build(engine, "Ach#a L Tw");
    engine.ApplyListNumbering();
    QivImportUrl* url = engine.FindUrl(u"CH#A");
    ASSERT_NE(url, nullptr);
    ASSERT_NE(url->item, nullptr);
    EXPECT_EQ(url->item->next->text, QivWideString(u"w"));
}

// ---- links and pictures ------------------------------------------------------------------------------

TEST(ImportLinks, TheFirstItemOfANameOwnsItsTarget) {
    QivImport engine;
    Build(engine, "Ax#1 AX#1 Ax#2");
    QivImportItem* first = engine.firstItem;
    EXPECT_EQ(engine.FindUrl(u"x#1")->item, first);
    EXPECT_EQ(first->next->url, nullptr);
    EXPECT_EQ(engine.FindUrl(u""), nullptr);
    EXPECT_EQ(engine.FindUrl(u"x#3"), nullptr);
    // Text items are no targets.
    engine.RegisterUrl(engine.AppendItem(kItemText));
    EXPECT_EQ(engine.lastItem->url, nullptr);
    // Deleting the owner's item deletes its target; a later item of the name takes a new one.
    engine.DeleteItem(first);
    EXPECT_EQ(engine.FindUrl(u"x#1"), nullptr);
    engine.RegisterUrl(engine.firstItem);
    EXPECT_EQ(engine.FindUrl(u"x#1")->item, engine.firstItem);
}

TEST(ImportLinks, PictureKindsOfMimeTypes) {
    const struct {
        const char16_t* type;
        int kind;
    } cases[] = {
        {u"text/html", 12}, {u"text/x-oeb1-document", 12}, {u"application/xhtml+xml", 12}, {u"text/plain", 13},
        {u"IMAGE/JPEG", 1}, {u"image/jpg", 0},  {u"image/png", 2},  {u"image/png; mode=24bit", 2},
        {u"image/gif", 3},  {u"image/bmp", 10}, {u"text/css", 14},  {u"", 0},
        {u"image/png ", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QivImport::PictureKindFromMime(c.type), c.kind) << Utf8(c.type);
}

// A document folder with pictures, beside a file outside it:
//   outside.jpg, doc/images/A.JPG, doc/fifo (a FIFO), doc/big.png (over the limit),
//   doc/link.jpg -> ../outside.jpg
TEST(ImportPictures, ReadOnlyFromInsideTheFolder) {
    testsupport::TempDir dir;
    const fs::path doc = dir.Path() / "doc";
    fs::create_directories(doc / "images");
    testsupport::WriteAll((dir.Path() / "outside.jpg").string(), std::string("secret"));
    testsupport::WriteAll((doc / "images" / "A.JPG").string(), std::string("jpeg"));
    testsupport::WriteAll((doc / "big.png").string(), std::string(2000, 'p'));
    testsupport::WriteAll((doc / "empty.gif").string(), std::string());
    ASSERT_EQ(mkfifo((doc / "fifo").c_str(), 0600), 0);
    fs::create_symlink("../outside.jpg", doc / "link.jpg");

    QivImport engine;
    engine.pictureLimit = 1000;
    const std::u16string outside = platform::FromNativePath((dir.Path() / "outside.jpg").string());
    const struct {
        std::u16string name;
        const char* bytes;
    } cases[] = {
        {u"images/a.jpg", "jpeg"}, {u"Images\\A.jpg", "jpeg"}, {u"../outside.jpg", ""}, {outside, ""},
        {u"link.jpg", ""},         {u"fifo", ""},              {u"big.png", ""},        {u"missing.png", ""},
        {u"empty.gif", ""},
    };
    for (const auto& c : cases)
        engine.AddImage(QivWideString(std::u16string_view(c.name)), false);
    QivImportImage* embedded = engine.AddImage(u"images/a.jpg", true);
    engine.LoadImageFiles(QivWideString(std::u16string_view(platform::FromNativePath(doc.string()))));
    const QivImportImage* image = engine.images.first;
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(image->bytes.Data(), image->bytes.Data() + image->bytes.Size()), c.bytes)
            << Utf8(c.name);
        image = image->next;
    }
    EXPECT_TRUE(embedded->bytes.IsEmpty());
}

}  // namespace

// Each document of a book looks for its pictures in the book's folder: a picture looked for once
// is not looked for again by the documents after it, so that each of many documents does not look
// for all the pictures before it. Another folder looks for them all.
TEST(ImportPictures, APictureIsLookedForOnceInAFolder) {
    testsupport::TempDir book, other;
    testsupport::WriteAll((book.Path() / "a.png").string(), std::string("a"));
    testsupport::WriteAll((other.Path() / "late.png").string(), std::string("other"));
    const auto folder = [](const testsupport::TempDir& dir) {
        return QivWideString(std::u16string_view(platform::FromNativePath(dir.Path().string() + "/")));
    };
    const auto bytes = [](const QivImportImage* image) {
        return std::string(image->bytes.Data(), image->bytes.Data() + image->bytes.Size());
    };
    QivImport engine;
    QivImportImage* a = engine.AddImage(u"a.png", false);
    QivImportImage* late = engine.AddImage(u"late.png", false);
    engine.LoadImageFiles(folder(book));
    EXPECT_EQ(bytes(a), "a");
    EXPECT_EQ(bytes(late), "");
    // The next document names another picture; the one not found before stays unsought.
    testsupport::WriteAll((book.Path() / "late.png").string(), std::string("late"));
    testsupport::WriteAll((book.Path() / "b.png").string(), std::string("b"));
    QivImportImage* b = engine.AddImage(u"b.png", false);
    engine.LoadImageFiles(folder(book));
    EXPECT_EQ(bytes(b), "b");
    EXPECT_EQ(bytes(late), "");
    engine.LoadImageFiles(folder(other));
    EXPECT_EQ(bytes(late), "other");
}
