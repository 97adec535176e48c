// The options pages' colour and font sample glyphs, the reading fonts stored back from a font,
// and the font and colour dialogs of their buttons (offscreen).

#include "app/main_chrome.h"
#include "app/main_form.h"
#include "options/option_glyphs.h"
#include "options/options_panel.h"
#include "main_window_rig.h"
#include "platform/forms/form.h"
#include "platform/gfx/canvas.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QListView>
#include <QPalette>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::Bitmap;
using platform::Color;
using platform::RgbColor;

const QSize kColorGlyph = GlyphSizeOf(kColorButtonSize);
const QSize kSampleGlyph = GlyphSizeOf(kSampleButtonSize);

// Factory settings with fonts the test machine has.
void LoadDefaults(QivOptions& o) {
    QivOptionsLoading loading(o);
    QivOptionsHold hold(o);
    o.ApplyFactoryDefaults();
    o.SetPropFontName("DejaVu Sans");
    o.SetFixFontName("DejaVu Sans Mono");
    o.SetBookFontName("Liberation Serif");
}

Color PixelAt(Bitmap& b, int x, int y) {
    const uint8_t* p = b.ScanLine(y) + 3 * x;
    return RgbColor(p[2], p[1], p[0]);
}

// Column 0 holds one colour, and no pixel of columns 1 .. W - 2 has it.
void ExpectColumnZeroUnused(Bitmap& glyph, const std::string& what) {
    const Color key = PixelAt(glyph, 0, 0);
    for (int y = 0; y < glyph.Height(); ++y) {
        ASSERT_EQ(PixelAt(glyph, 0, y), key) << what << " row " << y;
        for (int x = 1; x < glyph.Width() - 1; ++x)
            ASSERT_NE(PixelAt(glyph, x, y), key) << what << " at " << x << "," << y;
    }
}

// Runs act on the first modal dialog of type D that comes up, from the dialog's own loop.
template <class D>
void OnModal(std::function<void(D&)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        }
    });
    timer->start();
}

// The family list of a font dialog (the first of its three lists).
std::set<std::string> DialogFamilies(QFontDialog& dialog) {
    std::set<std::string> families;
    const QList<QListView*> lists = dialog.findChildren<QListView*>();
    if (lists.isEmpty())
        return families;
    QAbstractItemModel* model = lists.front()->model();
    for (int r = 0; r < model->rowCount(); ++r)
        families.insert(model->index(r, 0).data().toString().toStdString());
    return families;
}

std::string Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(20000)) << program.toStdString() << " did not run";
    return process.readAllStandardOutput().toStdString();
}

// The families Qt's font database lists, derived from fontconfig's fonts the way Qt names them,
// so that the expectation holds whatever fonts the machine has:
// - each font gives its first family, and each further family of the first one's language whose
//   style differs (a subfamily such as "DejaVu Serif Condensed"); other further names are
//   aliases, not listed;
// - a family that two foundries give is listed once a foundry, "Family [foundry]";
// - Qt adds the generic "Serif" and "Sans Serif" (proportional) and "Monospace" (monospaced);
// - a face is monospaced when its spacing is mono or char cell. Qt takes a family's kind from
//   the face it registered last, so a family with faces of both kinds may go either way.
struct FontFamilies {
    std::set<std::string> monospaced;    // every face monospaced
    std::set<std::string> proportional;  // no face monospaced
    std::set<std::string> mixed;
};

FontFamilies FontFamiliesOfFontconfig() {
    struct Family {
        QString name;
        QStringList foundries;
        bool anyFixed = false, anyProportional = false;
    };
    std::map<QString, Family> byName;  // Qt finds families and foundries without regard to case
    const auto add = [&byName](const QString& name, const QString& foundry, bool fixed) {
        Family& family = byName[name.toCaseFolded()];
        if (family.name.isEmpty())
            family.name = name;
        if (!family.foundries.contains(foundry, Qt::CaseInsensitive))
            family.foundries.append(foundry);
        (fixed ? family.anyFixed : family.anyProportional) = true;
    };
    // Qt lists the fonts that are not variable, as named instances; a line a font: foundry,
    // spacing, then family, family language and style for each of its names.
    const QString listed = QString::fromStdString(
        Run("fc-list", {":variable=false", "--format",
                        "%{foundry}\t%{spacing}%{[]family,familylang,style{\t%{family}\t%{familylang}\t%{style}}}\n"}));
    for (const QString& line : listed.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split('\t');
        if (f.size() < 5 || f[2].isEmpty())
            continue;
        const bool fixed = f[1].toInt() >= 100;
        add(f[2], f[0], fixed);
        for (qsizetype k = 5; k + 2 < f.size() && !f[k].isEmpty(); k += 3) {
            const QString& language = f[k + 1].isEmpty() ? f[3] : f[k + 1];
            const QString& style = f[k + 2].isEmpty() ? f[4] : f[k + 2];
            if (language == f[3] && style != f[4])
                add(f[k], f[0], fixed);
        }
    }
    add(QStringLiteral("Serif"), QString(), false);
    add(QStringLiteral("Sans Serif"), QString(), false);
    add(QStringLiteral("Monospace"), QString(), true);
    FontFamilies families;
    for (const auto& [key, family] : byName) {
        std::set<std::string>& kind = family.anyFixed && family.anyProportional ? families.mixed
                                      : family.anyFixed                        ? families.monospaced
                                                                                : families.proportional;
        for (const QString& foundry : family.foundries) {
            const bool qualified = family.foundries.size() > 1 && !foundry.isEmpty();
            kind.insert((qualified ? family.name + " [" + foundry + "]" : family.name).toStdString());
        }
    }
    return families;
}

// The names of wanted that are not in offered.
std::set<std::string> Missing(const std::set<std::string>& wanted, const std::set<std::string>& offered) {
    std::set<std::string> missing;
    std::set_difference(wanted.begin(), wanted.end(), offered.begin(), offered.end(),
                        std::inserter(missing, missing.end()));
    return missing;
}

TEST(OptionGlyphs, CaptionIsBlackOnLightAndWhiteOnDark) {
    const QPalette saved = QApplication::palette();
    struct Case {
        const char* name;
        TColor colour;
        QColor paletteBase;  // the window background (system colour 5) for system colour cases
        bool whiteText;
    };
    const Case cases[] = {
        {"grey 136 (luminance 136.0)", RgbColor(136, 136, 136), {}, true},
        {"grey 137 (luminance 137.0)", RgbColor(137, 137, 137), {}, false},
        {"yellow", RgbColor(255, 255, 0), {}, false},
        {"black", RgbColor(0, 0, 0), {}, true},
        {"pure blue (luminance 18.4)", RgbColor(0, 0, 255), {}, true},
        {"pure green (luminance 182.5)", RgbColor(0, 255, 0), {}, false},
        {"window background, dark palette", platform::kSystemColorFlag | 5, QColor(20, 20, 60), true},
        {"window background, light palette", platform::kSystemColorFlag | 5, QColor(250, 250, 200), false},
    };
    for (const Case& c : cases) {
        if (c.paletteBase.isValid()) {
            QPalette p = saved;
            p.setColor(QPalette::Active, QPalette::Base, c.paletteBase);
            QApplication::setPalette(p);
        }
        Bitmap glyph(kColorGlyph.width(), kColorGlyph.height());
        DrawColorButtonGlyph(glyph, c.colour, QivWideString(u"Background"));
        QApplication::setPalette(saved);
        const Color fill = PixelAt(glyph, 1, 0);
        if (c.paletteBase.isValid()) {
            EXPECT_EQ(fill, RgbColor(c.paletteBase.red(), c.paletteBase.green(), c.paletteBase.blue())) << c.name;
        }
        // Antialiased text lies between the fill and its own colour: all on one side of it.
        bool lighter = false, darker = false;
        for (int y = 0; y < glyph.Height(); ++y)
            for (int x = 1; x < glyph.Width() - 1; ++x) {
                const Color p = PixelAt(glyph, x, y);
                const int sum = platform::RedOf(p) + platform::GreenOf(p) + platform::BlueOf(p);
                const int fillSum = platform::RedOf(fill) + platform::GreenOf(fill) + platform::BlueOf(fill);
                lighter |= sum > fillSum;
                darker |= sum < fillSum;
            }
        EXPECT_EQ(lighter, c.whiteText) << c.name;
        EXPECT_EQ(darker, !c.whiteText) << c.name;
    }
}

TEST(OptionGlyphs, ColumnZeroColourIsUnusedAndTransparent) {
    std::mt19937 random(47);
    std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFF);
    const std::u16string captions[] = {u"Background", u"First letter", u"Первая буква", u""};
    for (int i = 0; i < 40; ++i) {
        Bitmap glyph(kColorGlyph.width(), kColorGlyph.height());
        DrawColorButtonGlyph(glyph, colour(random), QivWideString(std::u16string_view(captions[i % 4])));
        ExpectColumnZeroUnused(glyph, "colour button " + std::to_string(i));
    }
    QivOptions o;
    LoadDefaults(o);
    for (int i = 0; i < 12; ++i) {
        o.SetScrollAntialiasing(uint8_t(i % 4));
        o.SetBookAntialiasing(uint8_t(i % 4));
        const SampleColours colours{colour(random), colour(random), colour(random), colour(random)};
        Bitmap glyph(kSampleGlyph.width(), kSampleGlyph.height());
        DrawFontSampleGlyph(glyph, o, i % 3, colours);
        ExpectColumnZeroUnused(glyph, "sample " + std::to_string(i));
        // The button sees exactly column 0 through (the last column is left as the glyph was).
        const QImage shown = GlyphPixmap(glyph).toImage();
        for (int y = 0; y < shown.height(); ++y) {
            EXPECT_EQ(qAlpha(shown.pixel(0, y)), 0);
            for (int x = 1; x < shown.width() - 1; ++x)
                ASSERT_EQ(qAlpha(shown.pixel(x, y)), 255) << x << "," << y;
        }
    }
}

TEST(OptionGlyphs, SampleIsReducedAsABoxFilterReducesIt) {
    QivOptions o;
    LoadDefaults(o);
    o.SetScrollAntialiasing(3);
    const SampleColours colours{RgbColor(164, 187, 184), RgbColor(0, 63, 83), RgbColor(165, 0, 0),
                                RgbColor(0, 0, 255)};
    FontSampleWork work = DrawFontSampleWork(o, 0, colours, kSampleGlyph);
    ASSERT_EQ(work.factor, 4);
    ASSERT_TRUE(work.bitmap);
    EXPECT_EQ(work.bitmap->Width(), (kSampleGlyph.width() - 2) * 4);
    EXPECT_EQ(work.bitmap->Height() % 4, 0);

    QTemporaryDir folder;
    const QString in = folder.filePath("work.png"), out = folder.filePath("reduced.png");
    ASSERT_TRUE(work.bitmap->Image().convertToFormat(QImage::Format_RGB32).save(in));
    QProcess convert;
    convert.start("convert", {in, "-filter", "box", "-resize", "25%", out});
    ASSERT_TRUE(convert.waitForFinished(60000));
    ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
    const QImage expected(out);

    std::unique_ptr<Bitmap> reduced = ReduceFontSample(work);
    ASSERT_TRUE(reduced);
    ASSERT_EQ(expected.width(), reduced->Width());
    ASSERT_EQ(expected.height(), reduced->Height());
    int inked = 0;
    for (int y = 0; y < reduced->Height(); ++y)
        for (int x = 0; x < reduced->Width(); ++x) {
            const Color ours = PixelAt(*reduced, x, y);
            const QRgb theirs = expected.pixel(x, y);
            ASSERT_LE(std::abs(platform::RedOf(ours) - qRed(theirs)), 1) << x << "," << y;
            ASSERT_LE(std::abs(platform::GreenOf(ours) - qGreen(theirs)), 1) << x << "," << y;
            ASSERT_LE(std::abs(platform::BlueOf(ours) - qBlue(theirs)), 1) << x << "," << y;
            inked += ours != colours.background;
        }
    EXPECT_GT(inked, 200);  // the sample was drawn, not only its background
}

TEST(OptionGlyphs, SampleFactorFollowsTheGatedLevel) {
    struct Case {
        const char* name;
        int kind;
        uint8_t scroll, book;
        uint8_t quality;
        int factor;
    };
    const Case cases[] = {
        {"proportional, 4 x 4, quality", 0, 3, 0, 1, 4},
        {"proportional, 4 x 4, speed", 0, 3, 0, 0, 1},
        {"fixed, 2 x 2, quality", 1, 1, 3, 1, 2},
        {"book, 3 x 3, quality", 2, 0, 2, 1, 3},
        {"book, 3 x 3, speed", 2, 0, 2, 0, 1},
        {"crafted level 200", 0, 200, 0, 1, 4},
    };
    for (const Case& c : cases) {
        QivOptions o;
        LoadDefaults(o);
        {
            QivOptionsLoading loading(o);
            o.SetScrollAntialiasing(c.scroll);
            o.SetBookAntialiasing(c.book);
            o.SetQualityPriority(c.quality);
        }
        const FontSampleWork work = DrawFontSampleWork(o, c.kind, SampleColoursOf(o, c.kind), kSampleGlyph);
        EXPECT_EQ(work.factor, c.factor) << c.name;
        ASSERT_TRUE(work.bitmap) << c.name;
        EXPECT_EQ(work.bitmap->Width(), (kSampleGlyph.width() - 2) * c.factor) << c.name;
    }
}

// The sample is centred on the glyph: a glyph 1000 rows high shows all of it, centred on row
// 500; the 76 rows of a button's glyph are its rows 462 .. 537, whether the font is smaller or
// larger than the glyph (then drawn only as far as it shows).
TEST(OptionGlyphs, SampleIsCentredAndCutToTheGlyph) {
    for (const int level : {0, 3}) {
        for (const int32_t points : {10, 26, 100, 400}) {
            QivOptions o;
            LoadDefaults(o);
            o.SetScrollAntialiasing(uint8_t(level));
            o.SetPropFontSize(points);
            const SampleColours colours = SampleColoursOf(o, 0);
            Bitmap glyph(kSampleGlyph.width(), kSampleGlyph.height());
            DrawFontSampleGlyph(glyph, o, 0, colours);
            Bitmap tall(kSampleGlyph.width(), 1000);
            DrawFontSampleGlyph(tall, o, 0, colours);
            const int offset = 500 - kSampleGlyph.height() / 2;
            bool inked = false;
            for (int y = 0; y < glyph.Height(); ++y)
                for (int x = 1; x < glyph.Width() - 1; ++x) {
                    ASSERT_EQ(PixelAt(glyph, x, y), PixelAt(tall, x, y + offset))
                        << "level " << level << ", " << points << " points, at " << x << "," << y;
                    inked |= PixelAt(glyph, x, y) != colours.background;
                }
            EXPECT_TRUE(inked) << "level " << level << ", " << points << " points";
        }
    }
}

TEST(OptionGlyphs, LetterAdvancesAndColours) {
    const SampleColours colours{1, 2, 3, 4};
    struct Case {
        const char* name;
        bool proportional;
        int32_t kern;
        int width;
        std::vector<int> xs;        // the first pen positions
        std::vector<TColor> tones;  // their colours
        size_t count;               // letters that start inside width
    };
    // Every unit 8 wide, "a" 5 and "W" 14 (the widest).
    const Case cases[] = {
        {"proportional", true, 0, 1000, {0, 8, 13, 21}, {4, 3, 3, 3}, 52},
        {"proportional, kerning 2", true, 2, 1000, {0, 10, 17, 27}, {4, 3, 3, 3}, 52},
        {"fixed: the widest character", false, 0, 1000, {0, 14, 28, 42}, {4, 3, 3, 3}, 52},
        {"fixed, kerning -3", false, -3, 1000, {0, 11, 22, 33}, {4, 3, 3, 3}, 52},
        {"fixed, kerning -1000: one pixel each", false, -1000, 1000, {0, 1, 2, 3}, {4, 3, 3, 3}, 52},
        {"fixed, kerning -13: advance 1", false, -13, 1000, {0, 1, 2}, {4, 3, 3}, 52},
        {"fixed, kerning -12: advance 2", false, -12, 1000, {0, 2, 4}, {4, 3, 3}, 52},
        // Two fifths of 50 is 20: the third letter starts at 28, past it.
        {"text colour past two fifths", false, 0, 50, {0, 14, 28, 42}, {4, 3, 2, 2}, 4},
        // At exactly two fifths (28 of 70) the heading colour stays.
        {"heading colour at two fifths", false, 0, 70, {0, 14, 28, 42, 56}, {4, 3, 3, 2, 2}, 5},
        {"crafted kerning", true, INT32_MAX, 1000, {0}, {4}, 1},
        {"crafted negative kerning", true, INT32_MIN, 1000, {0, 1, 2}, {4, 3, 3}, 52},
        {"no width", true, 0, 0, {}, {}, 0},
    };
    Bitmap bitmap(4, 4);
    platform::Canvas& canvas = bitmap.GetCanvas();
    canvas.SetFixedMetrics({8, 16, 12, {{u'a', 5}, {u'W', 14}}});
    for (const Case& c : cases) {
        const std::vector<SampleLetter> letters = LayOutSampleLetters(canvas, c.proportional, c.kern, c.width, colours);
        EXPECT_EQ(letters.size(), c.count) << c.name;
        for (size_t i = 0; i < c.xs.size() && i < letters.size(); ++i) {
            EXPECT_EQ(letters[i].x, c.xs[i]) << c.name << " letter " << i;
            EXPECT_EQ(letters[i].colour, c.tones[i]) << c.name << " letter " << i;
        }
    }
}

TEST(OptionGlyphs, CraftedFontSizesDrawClipped) {
    const int32_t sizes[] = {INT32_MAX, 1 << 30, 100000, 2000, -2000, INT32_MIN, 0, -1};
    for (const int32_t size : sizes) {
        for (int kind = 0; kind < 3; ++kind) {
            QivOptions o;
            LoadDefaults(o);
            o.SetScrollAntialiasing(3);
            o.SetBookAntialiasing(3);
            o.SetPropFontSize(size);
            o.SetFixFontSize(size);
            o.SetBookFontSize(size);
            const FontSampleWork work = DrawFontSampleWork(o, kind, SampleColoursOf(o, kind), kSampleGlyph);
            if (work.bitmap) {
                EXPECT_EQ(work.bitmap->Width(), (kSampleGlyph.width() - 2) * 4) << size;
                EXPECT_LE(work.bitmap->Height(), kSampleGlyph.height() * 4) << size;
                EXPECT_GE(work.top, 0) << size;
            }
            Bitmap glyph(kSampleGlyph.width(), kSampleGlyph.height());
            DrawFontSampleGlyph(glyph, o, kind, SampleColoursOf(o, kind));
            ExpectColumnZeroUnused(glyph, "size " + std::to_string(size));
        }
    }
    // A work bitmap past the bitmap limits is not made.
    QivOptions wide;
    LoadDefaults(wide);
    wide.SetScrollAntialiasing(3);
    EXPECT_FALSE(DrawFontSampleWork(wide, 0, SampleColoursOf(wide, 0), QSize(8200, 76)).bitmap);
    EXPECT_TRUE(DrawFontSampleWork(wide, 0, SampleColoursOf(wide, 0), QSize(8190, 76)).bitmap);
    // Glyphs too small to hold anything are filled and marked, never read past.
    QivOptions o;
    LoadDefaults(o);
    for (const QSize size : {QSize(0, 0), QSize(1, 5), QSize(2, 5), QSize(3, 1), QSize(-5, -5)}) {
        Bitmap glyph(size.width(), size.height());
        DrawFontSampleGlyph(glyph, o, 0, SampleColoursOf(o, 0));
        DrawColorButtonGlyph(glyph, 0x123456, QivWideString(u"Text"));
        EXPECT_EQ(glyph.Width(), std::max(size.width(), 0));
    }
}

TEST(OptionGlyphs, FontToSettingsStoresEveryKindWithOneNotification) {
    struct Case {
        int kind;
        int storedKind;  // where it lands
        QivOptions::Flag flag;
    };
    const Case cases[] = {
        {0, 0, QivOptions::kPropStyle},  {1, 1, QivOptions::kFixStyle}, {2, 2, QivOptions::kBookStyle},
        {-1, 0, QivOptions::kPropStyle}, {7, 0, QivOptions::kPropStyle},
    };
    for (const Case& c : cases) {
        QivOptions o;
        LoadDefaults(o);
        int calls[3] = {};
        auto count = [](void* slot, int) { ++*static_cast<int*>(slot); };
        o.OnPropStyleChange = {count, &calls[0]};
        o.OnFixStyleChange = {count, &calls[1]};
        o.OnBookStyleChange = {count, &calls[2]};
        platform::Font font;
        font.name = "Liberation Mono";
        font.height = platform::FontHeightFromPoints(19);
        font.style = platform::kFontBold | platform::kFontStrikeOut;
        font.color = RgbColor(10, 20, 30);
        FontToSettings(o, font, c.kind);
        EXPECT_EQ(FontFromSettings(o, c.storedKind), font) << c.kind;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(calls[k], k == c.storedKind ? 1 : 0) << c.kind << " event " << k;
        EXPECT_EQ(o.HoldCount, 0);
    }
}

TEST(OptionGlyphs, FontDialogStoresTheFontAndTheParagraphInterval) {
    struct Case {
        const char* name;
        int kind;
        int points;
        int32_t QivOptions::*size;
        int32_t QivOptions::*interval;  // null: untouched
        int32_t expectedInterval;
    };
    const Case cases[] = {
        {"proportional 24", 0, 24, &QivOptions::PropFontSize, &QivOptions::PropParagInterval, 8},
        {"proportional 10", 0, 10, &QivOptions::PropFontSize, &QivOptions::PropParagInterval, 3},
        {"book 24", 2, 24, &QivOptions::BookFontSize, &QivOptions::BookParagInterval, 8},
        {"book 10", 2, 10, &QivOptions::BookFontSize, &QivOptions::BookParagInterval, 3},
        {"fixed 24", 1, 24, &QivOptions::FixFontSize, nullptr, 0},
    };
    for (const Case& c : cases) {
        QivOptions o;
        LoadDefaults(o);
        o.SetPropParagInterval(77);
        o.SetBookParagInterval(77);
        const TColor colour = c.kind == 1 ? o.FixFontColor : c.kind == 2 ? o.BookFontColor : o.PropFontColor;
        OnModal<QFontDialog>([&c](QFontDialog& d) {
            QFont f("Liberation Mono");
            f.setPointSize(c.points);
            f.setItalic(true);
            d.setCurrentFont(f);
            d.accept();
        });
        EXPECT_TRUE(ChooseKindFont(nullptr, o, c.kind)) << c.name;
        EXPECT_EQ(o.*c.size, c.points) << c.name;
        const platform::Font stored = FontFromSettings(o, c.kind);
        EXPECT_EQ(stored.name, "Liberation Mono") << c.name;
        EXPECT_EQ(stored.style, platform::kFontItalic) << c.name;
        EXPECT_EQ(stored.color, colour) << c.name << ": the dialog chooses no colour";
        if (c.interval) {
            EXPECT_EQ(o.*c.interval, c.expectedInterval) << c.name;
        } else {
            EXPECT_EQ(o.PropParagInterval, 77) << c.name;
        }
    }
    // Cancelled: nothing changes.
    QivOptions o;
    LoadDefaults(o);
    o.SetPropParagInterval(77);
    OnModal<QFontDialog>([](QFontDialog& d) {
        d.setCurrentFont(QFont("Liberation Mono", 40));
        d.reject();
    });
    EXPECT_FALSE(ChooseKindFont(nullptr, o, 0));
    EXPECT_EQ(o.PropFontName, "DejaVu Sans");
    EXPECT_EQ(o.PropFontSize, 26);
    EXPECT_EQ(o.PropParagInterval, 77);
}

// The fixed-width font's dialog offers every monospaced family and no proportional one; the
// other fonts' dialogs, and the fixed-width one with "any fonts", offer both kinds.
TEST(OptionGlyphs, FixedFontDialogOffersMonospacedFamiliesUnlessAnyFonts) {
    const FontFamilies families = FontFamiliesOfFontconfig();
    ASSERT_GT(families.monospaced.size(), 1u) << "a monospaced font besides the generic one";
    ASSERT_TRUE(families.proportional.count("DejaVu Sans"));
    for (const uint8_t anyFonts : {0, 1}) {
        for (const int kind : {0, 1, 2}) {
            SCOPED_TRACE("kind " + std::to_string(kind) + " any fonts " + std::to_string(anyFonts));
            QivOptions o;
            LoadDefaults(o);
            o.SetFixAnyFonts(anyFonts);
            std::set<std::string> offered;
            OnModal<QFontDialog>([&offered](QFontDialog& d) {
                offered = DialogFamilies(d);
                d.reject();
            });
            ChooseKindFont(nullptr, o, kind);
            EXPECT_EQ(Missing(families.monospaced, offered), std::set<std::string>());
            if (kind == 1 && !anyFonts) {
                std::set<std::string> known = families.monospaced;
                known.insert(families.mixed.begin(), families.mixed.end());
                EXPECT_EQ(Missing(offered, known), std::set<std::string>()) << "offered, yet not monospaced";
            } else {
                EXPECT_EQ(Missing(families.proportional, offered), std::set<std::string>());
            }
        }
    }
}

TEST(OptionGlyphs, ColourButtonsChooseTheirSettings) {
    std::set<QivOptionId> settings;
    for (const ColorButtonRow& row : ColorButtonRows()) {
        settings.insert(row.setting);
        EXPECT_EQ(ColorButtonByName(row.name), &row);
        QivOptions o;
        LoadDefaults(o);
        const TColor before = TColor(o.GetInt(row.setting));
        QColor offered;
        OnModal<QColorDialog>([&offered](QColorDialog& d) {
            offered = d.currentColor();
            d.reject();
        });
        EXPECT_FALSE(ChooseButtonColour(nullptr, o, row.setting)) << row.name;
        EXPECT_EQ(RgbColor(offered.red(), offered.green(), offered.blue()), before) << row.name;
        EXPECT_EQ(TColor(o.GetInt(row.setting)), before) << row.name;

        OnModal<QColorDialog>([](QColorDialog& d) {
            d.setCurrentColor(QColor(12, 34, 56));
            d.accept();
        });
        EXPECT_TRUE(ChooseButtonColour(nullptr, o, row.setting)) << row.name;
        EXPECT_EQ(TColor(o.GetInt(row.setting)), RgbColor(12, 34, 56)) << row.name;
    }
    EXPECT_EQ(settings.size(), 19u);
    EXPECT_EQ(ColorButtonByName("SpeedButtonProp"), nullptr);
}

// A font page of a stand-in options panel: its buttons by their names.
QWidget* AddPage(QStackedWidget& stack, std::initializer_list<const char*> names) {
    auto* page = new QWidget;
    for (const char* name : names)
        (new QToolButton(page))->setObjectName(name);
    stack.addWidget(page);
    return page;
}

QImage Shown(QWidget* page, const char* name) {
    auto* button = page->findChild<QToolButton*>(name);
    return button->icon().pixmap(button->iconSize()).toImage();
}

TEST(OptionGlyphs, StyleChangesRepaintTheCurrentFontPage) {
    apptest::ShownMainWindow w;
    TAA_Main& main = *w.main;
    QivOptions& o = main.options;
    // The panel is not shown: its current page is still the one the closures paint.
    QStackedWidget stack;
    QWidget* prop = AddPage(stack, {"SpeedButtonProp", "SpeedButtonPropFontColor"});
    QWidget* book = AddPage(stack, {"SpeedButtonBook", "SpeedButtonBookFontColor", "SpeedButtonBookBackColorSelected"});
    stack.setCurrentWidget(book);
    main.settingsEvents->fontPages[0] = prop;
    main.settingsEvents->fontPages[2] = book;

    o.SetBookFontColor(RgbColor(255, 255, 0));
    o.SetPropFontColor(RgbColor(255, 255, 0));
    ASSERT_EQ(Shown(book, "SpeedButtonBookFontColor").size(), kColorGlyph);
    EXPECT_EQ(Shown(book, "SpeedButtonBookFontColor").pixelColor(1, 0), QColor(255, 255, 0));
    // The book sample lies on the background of selected text.
    ASSERT_EQ(Shown(book, "SpeedButtonBook").size(), kSampleGlyph);
    const Color selected = platform::ColorToRGB(o.BookBackColorSelected);
    EXPECT_EQ(Shown(book, "SpeedButtonBook").pixelColor(1, 0),
              QColor(platform::RedOf(selected), platform::GreenOf(selected), platform::BlueOf(selected)));
    EXPECT_TRUE(prop->findChild<QToolButton*>("SpeedButtonPropFontColor")->icon().isNull())
        << "a page that is not the current one keeps its last painting";

    o.SetBookBackColorSelected(RgbColor(0, 0, 128));
    EXPECT_EQ(Shown(book, "SpeedButtonBookBackColorSelected").pixelColor(1, 0), QColor(0, 0, 128));
    EXPECT_EQ(Shown(book, "SpeedButtonBook").pixelColor(1, 0), QColor(0, 0, 128));

    stack.setCurrentWidget(prop);
    o.SetPropFontColor(RgbColor(0, 0, 0));
    EXPECT_EQ(Shown(prop, "SpeedButtonPropFontColor").pixelColor(1, 0), QColor(0, 0, 0));
    main.settingsEvents->fontPages = {};
}

// The tree slot whose page holds the widget.
int SlotOf(const OptionsPanel& panel, const QWidget* widget) {
    for (int slot = 0; slot < kOptionSlots; ++slot)
        if (panel.optionPages[size_t(slot)] && panel.optionPages[size_t(slot)]->isAncestorOf(widget))
            return slot;
    return -1;
}

QColor ShownColour(QAbstractButton& button) {
    return button.icon().pixmap(button.iconSize()).toImage().pixelColor(1, 0);
}

// On the panel each colour button, once its page is chosen in the tree, shows its setting; a
// click chooses a colour on the dialog, stores it and shows it (the Bars page's buttons through
// the page's filling, the font pages' through their style changes).
TEST(OptionGlyphs, PanelColourButtonsShowChooseAndRepaint) {
    apptest::ShownMainWindow w;
    TAA_Main& main = *w.main;
    OptionsPanel& panel = *main.PanelOptions;
    QivOptions& o = main.options;
    LoadDefaults(o);
    main.resize(800, 600);
    // The tree is built with the interface language (the first showing is skipped here).
    platform::SetFormsLanguage(platform::kEnglish);
    QApplication::processEvents();
    QTest::mouseClick(main.chrome().ToolButton3, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(panel.isVisible());
    int i = 0;
    for (const ColorButtonRow& row : ColorButtonRows()) {
        SCOPED_TRACE(row.name);
        auto* button = panel.Control<QAbstractButton>(row.name);
        ASSERT_NE(button, nullptr);
        const int slot = SlotOf(panel, button);
        ASSERT_GE(slot, 0);
        panel.TreeView->setCurrentItem(panel.optionNodes[size_t(slot)]);
        ASSERT_EQ(panel.AA_PageControl->currentIndex(), panel.AA_PageControl->indexOf(panel.optionPages[size_t(slot)]));
        const Color before = platform::ColorToRGB(TColor(o.GetInt(row.setting)));
        EXPECT_EQ(ShownColour(*button), QColor(platform::RedOf(before), platform::GreenOf(before), platform::BlueOf(before)));
        const QColor chosen(10 + 3 * i, 200 - 5 * i, 77);
        ++i;
        OnModal<QColorDialog>([chosen](QColorDialog& d) {
            d.setCurrentColor(chosen);
            d.accept();
        });
        button->click();
        EXPECT_EQ(TColor(o.GetInt(row.setting)), RgbColor(chosen.red(), chosen.green(), chosen.blue()));
        EXPECT_EQ(ShownColour(*button), chosen);
    }
}

// Each sample button chooses its kind's font; the sample shows it.
TEST(OptionGlyphs, PanelSampleButtonsChooseTheirFont) {
    apptest::ShownMainWindow w;
    TAA_Main& main = *w.main;
    OptionsPanel& panel = *main.PanelOptions;
    QivOptions& o = main.options;
    LoadDefaults(o);
    main.resize(800, 600);
    // The tree is built with the interface language (the first showing is skipped here).
    platform::SetFormsLanguage(platform::kEnglish);
    QApplication::processEvents();
    QTest::mouseClick(main.chrome().ToolButton3, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(panel.isVisible());
    const struct {
        const char* button;
        int slot;
        const char* family;
        const std::string* stored;
        const int32_t* size;
    } cases[] = {
        {"SpeedButtonProp", 6, "Liberation Serif", &o.PropFontName, &o.PropFontSize},
        {"SpeedButtonFix", 7, "Liberation Mono", &o.FixFontName, &o.FixFontSize},
        {"SpeedButtonBook", 10, "DejaVu Sans", &o.BookFontName, &o.BookFontSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        panel.TreeView->setCurrentItem(panel.optionNodes[size_t(c.slot)]);
        auto* button = panel.Control<QAbstractButton>(c.button);
        ASSERT_NE(button, nullptr);
        const QImage before = button->icon().pixmap(button->iconSize()).toImage();
        ASSERT_FALSE(before.isNull()) << "painted when its page was chosen";
        OnModal<QFontDialog>([&c](QFontDialog& d) {
            QFont font(QString::fromLatin1(c.family));
            font.setPointSize(31);
            d.setCurrentFont(font);
            d.accept();
        });
        button->click();
        EXPECT_EQ(*c.stored, c.family);
        EXPECT_EQ(*c.size, 31);
        EXPECT_NE(button->icon().pixmap(button->iconSize()).toImage(), before);
    }
}

}  // namespace
