#include "book/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every owner event in the order it fires.
struct EventLog {
    std::vector<std::string> calls;

    static void Record(void* owner, int value, const char* name)
    {
        auto* log = static_cast<EventLog*>(owner);
        log->calls.push_back(std::string(name) + "=" + std::to_string(value));
    }
    static void G(void* o, int v) { Record(o, v, "G"); }
    static void C(void* o, int v) { Record(o, v, "C"); }
    static void P(void* o, int v) { Record(o, v, "P"); }
    static void F(void* o, int v) { Record(o, v, "F"); }
    static void B(void* o, int v) { Record(o, v, "B"); }
    static void L(void* o, int v) { Record(o, v, "L"); }
    static void Speed(void* o, int v) { Record(o, v, "Speed"); }
    static void Scrolling(void* o, int v) { Record(o, v, "Scrolling"); }

    void Attach(QivOptions& o)
    {
        o.OnChange = {&G, this};
        o.OnColorChange = {&C, this};
        o.OnPropStyleChange = {&P, this};
        o.OnFixStyleChange = {&F, this};
        o.OnBookStyleChange = {&B, this};
        o.OnLayoutChange = {&L, this};
        o.OnSpeedChange = {&Speed, this};
        o.OnScrollingChange = {&Scrolling, this};
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

using Calls = std::vector<std::string>;

// A record loaded with the factory defaults, events attached afterwards.
struct Loaded {
    QivOptions o;
    EventLog log;
    Loaded()
    {
        o.Loading = 1;
        o.ApplyFactoryDefaults();
        o.Loading = 0;
        log.Attach(o);
    }
};

TEST(OptionsRecord, ConstructionLeavesEverySettingZeroAndNothingRaised) {
    QivOptions o;
    EXPECT_EQ(o.ScrollMode, 0);
    EXPECT_EQ(o.DiskCache, 0);
    EXPECT_TRUE(o.PropFontName.empty());
    EXPECT_TRUE(o.BookSkin.IsNull());
    EXPECT_EQ(o.PageSize, 0);
    EXPECT_EQ(o.HoldCount, 0);
    for (uint8_t f : o.ChangeFlags)
        EXPECT_EQ(f, 0);
    EXPECT_EQ(o.OnChange.Code, nullptr);
}

TEST(OptionsRecord, FactoryDefaultsCoverEveryGroup) {
    Loaded r;
    const QivOptions& o = r.o;
    EXPECT_EQ(o.DiskCache, 4);
    EXPECT_EQ(o.ImageUpScale, 100);
    EXPECT_EQ(o.ScrollMode, 1);
    EXPECT_EQ(o.TextCrop, 1);
    EXPECT_EQ(o.QualityPriority, 1);
    EXPECT_EQ(o.LinesPerSec, 50);
    EXPECT_EQ(o.PropFontName, "Comic Sans MS");
    EXPECT_EQ(o.FixFontName, "Lucida Console");
    EXPECT_EQ(o.BookFontName, "Arial");
    EXPECT_EQ(o.PropFontSize, 26);
    EXPECT_EQ(o.FixInterval, 4);
    EXPECT_EQ(o.FixMargins, 15);
    EXPECT_EQ(o.BookFirstLineIndent, 4);
    EXPECT_EQ(o.PropFontColor, 0x533F00u);
    EXPECT_EQ(o.BookFontColorFirstLetter, 0xFF0000u);
    // A first letter in white vanished on the light default page.
    EXPECT_EQ(o.PropFontColorFirstLetter, o.PropFontColor);
    EXPECT_EQ(o.FixFontColorFirstLetter, o.FixFontColor);
    EXPECT_EQ(o.NavigationBarBackColor, 0x408080u);
    EXPECT_DOUBLE_EQ(o.Gamma, 1.0);
    EXPECT_EQ(o.Sapi4Volume, -1);
    EXPECT_EQ(o.Sapi5Volume, 100);
    EXPECT_EQ(o.SpeechInterface, 3);
    EXPECT_EQ(o.PageCount, 100);
    EXPECT_EQ(o.PageSize, 2500);
    // Run state and the open book's information are not settings.
    EXPECT_EQ(o.BookCompression, 0);
    EXPECT_EQ(o.Scrolling, 0);
}

TEST(OptionsRecord, LoadingDefaultsInAHoldFiresEachEventOnce) {
    QivOptions o;
    EventLog log;
    log.Attach(o);
    {
        QivOptionsHold hold(o);
        o.Loading = 1;
        o.ApplyFactoryDefaults();
        o.Loading = 0;
        // The speed setters reach the owner at once, held or not.
        Calls speed = log.Take();
        ASSERT_FALSE(speed.empty());
        for (const std::string& c : speed)
            EXPECT_EQ(c, "Speed=0");
    }
    EXPECT_EQ(log.Take(), (Calls{"G=1", "P=1", "F=1", "B=1", "L=1", "C=1"}));
    EXPECT_EQ(o.HoldCount, 0);
}

TEST(OptionsNotify, HeldBatchFiresEveryChangedEventOnceInOrder) {
    Loaded r;
    r.o.HoldCount = 1;
    r.o.SetContrast(10);             // C
    r.o.SetBookFontColor(0x123456);  // B (scroll view: B only)
    r.o.SetFixBold(1);               // F (proportional scroll view: F only)
    r.o.SetPropKerning(3);           // P, L, G
    r.o.SetMouseWheel(2);            // G
    r.o.SetBrightness(-5);           // C
    r.o.SetPropMargins(7);           // L
    r.o.SetBookSkin(u"Paper");       // B
    r.o.SetTBAuthor(0);              // G
    r.o.SetGamma(1.5);               // C
    EXPECT_TRUE(r.log.Take().empty());
    r.o.EndHold();
    EXPECT_EQ(r.log.Take(), (Calls{"G=1", "P=1", "F=1", "B=1", "L=1", "C=1"}));
    for (uint8_t f : r.o.ChangeFlags)
        EXPECT_EQ(f, 0);
    EXPECT_EQ(r.o.Contrast, 10);
    EXPECT_EQ(r.o.PropMargins, 7);
}

TEST(OptionsNotify, NestedHoldsFireOnlyAtTheOuterEnd) {
    Loaded r;
    {
        QivOptionsHold outer(r.o);
        {
            QivOptionsHold inner(r.o);
            r.o.SetClock24(0);
        }
        EXPECT_TRUE(r.log.Take().empty());
        r.o.SetClockMode(2);
    }
    EXPECT_EQ(r.log.Take(), (Calls{"G=1"}));
    r.o.EndHold();  // never below 0
    EXPECT_EQ(r.o.HoldCount, 0);
}

TEST(OptionsNotify, EachSetterRaisesItsChangeKind) {
    struct Case {
        const char* what;
        void (*set)(QivOptions&);
        Calls expected;
    };
    const Case cases[] = {
        {"general", [](QivOptions& o) { o.SetHideToolBar(1); }, {"G=1"}},
        {"layout", [](QivOptions& o) { o.SetCacheSize(3); }, {"G=1", "L=1"}},
        {"colour", [](QivOptions& o) { o.SetColorCorrection(2); }, {"G=1", "C=1"}},
        {"book width is a book style", [](QivOptions& o) { o.SetBookProportional(0); }, {"B=1"}},
        {"line interval lays out", [](QivOptions& o) { o.SetFixInterval(1); }, {"G=1", "L=1"}},
        {"fixed any fonts", [](QivOptions& o) { o.SetFixAnyFonts(1); }, {"F=1"}},
        {"antialiasing", [](QivOptions& o) { o.SetScrollAntialiasing(2); }, {"G=1", "P=1", "F=1", "L=1"}},
        {"text movement", [](QivOptions& o) { o.SetTextMovement(2); }, {"G=1"}},
        {"speed", [](QivOptions& o) { o.SetCharsPerSec(40); }, {"G=1", "Speed=0"}},
        {"scrolling", [](QivOptions& o) { o.SetScrolling(1); }, {"G=1", "Scrolling=1"}},
        {"book information", [](QivOptions& o) { o.SetBookTitle(u"T"); }, {"G=1"}},
        {"creator text", [](QivOptions& o) { o.SetBookCreatedBy("me"); }, {"G=1"}},
        {"speech voice", [](QivOptions& o) { o.SetSpeechEngine(u"SAPI5 - x"); }, {"G=1", "L=1"}},
        {"all", [](QivOptions& o) { o.ChangedAll(); }, {"G=1", "P=1", "F=1", "B=1", "L=1", "C=1"}},
        {"all but layout", [](QivOptions& o) { o.ChangedAllButLayout(); }, {"G=1", "P=1", "F=1", "B=1", "C=1"}},
    };
    for (const Case& c : cases) {
        Loaded r;
        c.set(r.o);
        EXPECT_EQ(r.log.Take(), c.expected) << c.what;
    }
}

TEST(OptionsNotify, StyleChangesLayOutOnlyTheStyleThatIsShown) {
    struct Case {
        uint8_t bookMode, scrollProportional;
        Calls prop, fix, book;
    };
    const Calls only_p{"P=1"}, shown_p{"G=1", "P=1", "L=1"};
    const Calls only_f{"F=1"}, shown_f{"G=1", "F=1", "L=1"};
    const Calls only_b{"B=1"}, shown_b{"G=1", "B=1", "L=1"};
    const Case cases[] = {
        {1, 1, only_p, only_f, shown_b},  // book view
        {1, 0, only_p, only_f, shown_b},
        {0, 1, shown_p, only_f, only_b},  // scroll view, proportional font
        {0, 0, only_p, shown_f, only_b},  // scroll view, fixed-width font
    };
    for (const Case& c : cases) {
        Loaded r;
        r.o.Loading = 1;
        r.o.BookMode = c.bookMode;
        r.o.ScrollProportional = c.scrollProportional;
        r.o.SetPropBackColor(0x010203);
        EXPECT_EQ(r.log.Take(), c.prop) << int(c.bookMode) << int(c.scrollProportional);
        r.o.SetFixFontColor(0x010203);
        EXPECT_EQ(r.log.Take(), c.fix) << int(c.bookMode) << int(c.scrollProportional);
        r.o.SetBookFontColorHeader(0x010203);
        EXPECT_EQ(r.log.Take(), c.book) << int(c.bookMode) << int(c.scrollProportional);
    }
}

TEST(OptionsNotify, SpeedAndScrollingEventsAreNotHeld) {
    Loaded r;
    QivOptionsHold hold(r.o);
    r.o.SetLinesPerSec(12);
    r.o.SetScrolling(1);
    r.o.SetScrolling(0);
    EXPECT_EQ(r.log.Take(), (Calls{"Speed=0", "Scrolling=1", "Scrolling=0"}));
}

TEST(OptionsNotify, UnsetEventIsSkippedButItsFlagLowered) {
    Loaded r;
    r.o.OnLayoutChange = {};
    r.o.SetBookAlign(2);
    EXPECT_EQ(r.log.Take(), (Calls{"G=1"}));
    EXPECT_EQ(r.o.ChangeFlags[QivOptions::kLayout], 0);
}

TEST(OptionsNotify, EventThatChangesSettingsNotifiesFromInside) {
    Loaded r;
    // The general event (the owner filling its option pages) resets an out-of-range choice.
    struct Owner {
        QivOptions* o;
        EventLog* log;
    } owner{&r.o, &r.log};
    r.o.OnChange = {[](void* p, int v) {
                        auto* ow = static_cast<Owner*>(p);
                        EventLog::G(ow->log, v);
                        if (ow->o->CacheSize > 15)
                            ow->o->SetCacheSize(0);
                    },
                    &owner};
    r.o.SetCacheSize(40);
    // Outer G, nested G and L for the reset, then the outer turn finds L already lowered.
    EXPECT_EQ(r.log.Take(), (Calls{"G=1", "G=1", "L=1"}));
    EXPECT_EQ(r.o.CacheSize, 0);
}

TEST(OptionsSkins, EqualNameRaisesNothing) {
    Loaded r;
    r.o.SetBookSkin(u"Leather");
    r.o.SetScrollSkin(u"Paper");
    r.log.Take();
    r.o.SetBookSkin(QivWideString(u"Leather"));
    r.o.SetScrollSkin(u"Paper");
    EXPECT_TRUE(r.log.Take().empty());
    r.o.SetScrollSkin(u"paper");  // compared by code units
    EXPECT_EQ(r.log.Take(), (Calls{"G=1", "P=1", "L=1"}));
    r.o.SetBookSkin(QivWideString());
    EXPECT_EQ(r.log.Take(), (Calls{"B=1"}));
    EXPECT_TRUE(r.o.BookSkin.IsEmpty());
}

TEST(OptionsSkins, OtherTextSettersNotifyEvenForTheStoredValue) {
    Loaded r;
    r.o.SetAlarmSound(u"bell.wav");
    r.log.Take();
    r.o.SetAlarmSound(r.o.AlarmSound);  // the stored field itself: no copy
    EXPECT_EQ(r.o.AlarmSound, QivWideString(u"bell.wav"));
    EXPECT_EQ(r.log.Take(), (Calls{"G=1"}));
}

// The eight gated settings: setter, getter, a value to try and the fixed value under speed.
struct GatedCase {
    QivOptionId id;
    uint8_t (QivOptions::*get)() const;
    uint8_t tried;
    uint8_t fixed;
};
const GatedCase kGated[] = {
    {QivOptionId::ReadingMode, &QivOptions::GetReadingMode, 2, 0},
    {QivOptionId::ScrollAntialiasing, &QivOptions::GetScrollAntialiasing, 3, 0},
    {QivOptionId::BookAntialiasing, &QivOptions::GetBookAntialiasing, 1, 0},
    {QivOptionId::AntiFlicker, &QivOptions::GetAntiFlicker, 4, 0},
    {QivOptionId::ScrollMode, &QivOptions::GetScrollMode, 3, 1},
    {QivOptionId::SuperScroll, &QivOptions::GetSuperScroll, 2, 0},
    {QivOptionId::TextCrop, &QivOptions::GetTextCrop, 0, 0},  // stored 1 by default
    {QivOptionId::TextMovement, &QivOptions::GetTextMovement, 3, 1},
};

TEST(OptionsGate, SpeedPriorityIgnoresGatedSettersAndReadsFixedValues) {
    for (const GatedCase& c : kGated) {
        const char* name = QivOptionFieldOf(c.id).Name;
        Loaded r;
        r.o.SetQualityPriority(0);
        r.log.Take();
        int64_t before = r.o.GetInt(c.id);
        r.o.SetInt(c.id, c.tried);
        EXPECT_EQ(r.o.GetInt(c.id), before) << name;
        EXPECT_TRUE(r.log.Take().empty()) << name;
        EXPECT_EQ((r.o.*c.get)(), c.fixed) << name;

        // While loading the gate is open both ways.
        r.o.Loading = 1;
        r.o.SetInt(c.id, c.tried);
        EXPECT_EQ((r.o.*c.get)(), c.tried) << name;
        EXPECT_FALSE(r.log.Take().empty()) << name;
        r.o.Loading = 0;
        EXPECT_EQ(r.o.GetInt(c.id), c.tried) << name;
        EXPECT_EQ((r.o.*c.get)(), c.fixed) << name;

        // Back to quality: the stored value shows again.
        r.o.SetQualityPriority(1);
        EXPECT_EQ((r.o.*c.get)(), c.tried) << name;
    }
}

TEST(OptionsGate, QualityPriorityStoresAndReadsTheStoredValues) {
    for (const GatedCase& c : kGated) {
        Loaded r;
        r.o.SetInt(c.id, c.tried);
        EXPECT_EQ((r.o.*c.get)(), c.tried) << QivOptionFieldOf(c.id).Name;
        EXPECT_FALSE(r.log.Take().empty());
    }
}

TEST(OptionsGate, SpeechReadingModeSurvivesSpeedPriority) {
    Loaded r;
    r.o.SetReadingMode(3);
    r.o.SetQualityPriority(0);
    EXPECT_EQ(r.o.GetReadingMode(), 3);
    r.o.Loading = 1;
    r.o.SetReadingMode(1);
    r.o.Loading = 0;
    EXPECT_EQ(r.o.GetReadingMode(), 0);
}

TEST(OptionsValues, DiskCacheBytesStayWithinOneMegabyteAndOneGigabyte) {
    const struct {
        int32_t choice;
        int64_t bytes;
    } cases[] = {
        {4, 16 << 20}, {0, 1 << 20}, {-1, 1 << 20}, {-100, 1 << 20}, {1, 2 << 20},
        {8, 256 << 20}, {9, 512 << 20}, {10, 1 << 30}, {43, 1 << 30}, {64, 1 << 30},
        {INT32_MAX, 1 << 30},
    };
    QivOptions o;
    for (const auto& c : cases) {
        o.DiskCache = c.choice;
        EXPECT_EQ(o.GetDiskCacheBytes(), c.bytes) << c.choice;
    }
}

TEST(OptionsValues, CachePagesNeverIndexPastTheTable) {
    const struct {
        int32_t choice;
        int32_t pages;
    } cases[] = {
        {0, 1}, {4, 6}, {9, 32}, {15, 256}, {16, 1}, {-1, 1}, {INT32_MIN, 1}, {INT32_MAX, 1},
    };
    QivOptions o;
    for (const auto& c : cases) {
        o.CacheSize = c.choice;
        EXPECT_EQ(o.GetCachePages(), c.pages) << c.choice;
    }
}

TEST(OptionsTable, RowsNameEverySettingOnceWithItsSetterBehaviour) {
    auto fields = QivOptionFields();
    ASSERT_EQ(fields.size(), size_t(QivOptionId::Count));
    int gated = 0, perBook = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(size_t(fields[i].Id), i);
        EXPECT_EQ(QivOptionFieldByName(fields[i].Name), &fields[i]);
        gated += fields[i].Has(QivOptionTrait::Gated);
        perBook += fields[i].Has(QivOptionTrait::PerBook);
    }
    EXPECT_EQ(gated, 8);
    EXPECT_EQ(perBook, 14);
    EXPECT_EQ(QivOptionFieldByName("NoSuchSetting"), nullptr);
    const QivOptionField* f = QivOptionFieldByName("FixFontName");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Kind, QivOptionKind::Ansi);
    EXPECT_EQ(f->Change, QivOptionChange::FixStyle);
    EXPECT_STREQ(f->DefaultText, "Lucida Console");
}

TEST(OptionsTable, AccessByRowGoesThroughTheSetter) {
    Loaded r;
    r.o.SetInt(QivOptionId::PropBackColor, 0x00FF00);
    EXPECT_EQ(r.o.PropBackColor, 0x00FF00u);
    EXPECT_EQ(r.log.Take(), (Calls{"G=1", "P=1", "L=1"}));

    r.o.SetDouble(QivOptionId::Gamma, 2.5);
    EXPECT_DOUBLE_EQ(r.o.GetDouble(QivOptionId::Gamma), 2.5);
    EXPECT_EQ(r.log.Take(), (Calls{"G=1", "C=1"}));

    r.o.SetWide(QivOptionId::SpeechOutput, u"Speakers");
    EXPECT_EQ(r.o.GetWide(QivOptionId::SpeechOutput), QivWideString(u"Speakers"));
    r.o.SetAnsi(QivOptionId::BookFontName, "Liberation Serif");
    EXPECT_EQ(r.o.GetAnsi(QivOptionId::BookFontName), "Liberation Serif");
    r.log.Take();

    // Values without a setter are stored without notifying.
    r.o.SetInt(QivOptionId::PageSize, 4000);
    EXPECT_EQ(r.o.PageSize, 4000);
    EXPECT_TRUE(r.log.Take().empty());

    // A row of another kind reads as nothing and ignores the value.
    EXPECT_EQ(r.o.GetInt(QivOptionId::Gamma), 0);
    EXPECT_TRUE(r.o.GetWide(QivOptionId::CacheSize).IsEmpty());
    r.o.SetInt(QivOptionId::BookFontName, 5);
    r.o.SetAnsi(QivOptionId::LinesPerSec, "7");
    EXPECT_EQ(r.o.BookFontName, "Liberation Serif");
    EXPECT_EQ(r.o.LinesPerSec, 50);
    EXPECT_TRUE(r.log.Take().empty());

    // Bytes keep their 8 bits, as the field stores them.
    r.o.SetInt(QivOptionId::ClockMode, 0x102);
    EXPECT_EQ(r.o.ClockMode, 2);
}

}  // namespace
