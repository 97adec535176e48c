/*
 * Checks how a key code becomes a reader action, a profile change, a bookmark jump or a new font
 * size, without a window. FormKeyDown and StepBookmark get a fake main window that supplies the
 * state they ask for and records their calls in order, so a test compares whole lists and notices
 * a missing, extra or repeated call. StepFontSize works on the options alone. The shortcut table
 * is consulted before the profiles, and the tests pin that order down.
 */
#include "app/key_commands.h"
#include "book/bookmark.h"
#include "book/options.h"
#include "common/records/property_record.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Modifier bits sit above the key's own byte in one 16-bit code: Ctrl+E is 0x4000 | 0x45 = 0x4045.
constexpr uint16_t kShift = 0x2000, kCtrl = 0x4000;

// Records what the key handler asks of the main window; a jump lands on the bookmark's
// position unless the view is pinned (the end of the book).
struct FakeCommands : ReaderCommands {
    bool scrolling = false;
    bool surfaceFocused = true;
    bool bookOpen = true;
    int64_t top = 0;
    int64_t pinnedFrom = INT64_MAX;  // jumps to positions at or past this do not move the view
    std::vector<int> actions;
    std::vector<QivOpt*> profiles;
    std::vector<int64_t> jumps;

    bool IsScrolling() const override { return scrolling; }
    bool SurfaceHasFocus() const override { return surfaceFocused; }
    void RunReaderAction(int action) override { actions.push_back(action); }
    void ApplyProfile(QivOpt& profile) override { profiles.push_back(&profile); }
    bool BookIsOpen() const override { return bookOpen; }
    int64_t GetTopPosition() override { return top; }
    // The jump is recorded even when the view stays put, so a test can tell the jumps tried from
    // the place reached.
    void GoToBookmark(int64_t position) override {
        jumps.push_back(position);
        if (position < pinnedFrom)
            top = position;
    }
};

struct KeyCase {
    const char* name;
    uint16_t code;
    bool scrolling;
    bool surfaceFocused;
    int action;  // -1: none
};

// Some codes appear twice with one state flag turned over, since the same key may act or not: 0x74
// gives action 0 while stopped and nothing while scrolling, 0x75 the reverse.
const KeyCase kDefaultCases[] = {
    {"Space pages down", 0x20, false, true, 6},
    {"Page Down", 0x22, false, true, 6},
    {"Shift+Space matches nothing", kShift | 0x20, false, true, -1},
    {"Insert starts or stops", 0x2D, true, true, 0},
    {"Num + is faster", 0x6B, false, true, 2},
    {"backslash is full screen", 0xDC, false, true, 4},
    {"F5 starts scrolling", 0x74, false, true, 0},
    {"F5 while scrolling does nothing", 0x74, true, true, -1},
    {"F6 stops scrolling", 0x75, true, true, 0},
    {"F6 while stopped does nothing", 0x75, false, true, -1},
    {"Ctrl+E edits on the surface", kCtrl | 'E', false, true, 19},
    {"Ctrl+E elsewhere does nothing", kCtrl | 'E', false, false, -1},
    {"Ctrl+C copies on the surface", kCtrl | 'C', false, true, 25},
    {"Ctrl+Insert copies on the surface", kCtrl | 0x2D, false, true, 25},
    {"Ctrl+C elsewhere does nothing", kCtrl | 'C', false, false, -1},
    {"Ctrl+B appends on the surface", kCtrl | 'B', false, true, 33},
    {"Ctrl+B elsewhere does nothing", kCtrl | 'B', false, false, -1},
    {"Down elsewhere still moves the book", 0x28, false, false, 8},
    {"Escape closes", 0x1B, false, true, 26},
    {"Ctrl+Backspace goes back", kCtrl | 0x08, false, true, 32},
    {"Ctrl+Shift+F is not Ctrl+F", kCtrl | kShift | 'F', false, true, -1},
    {"Ctrl+D has no command here", kCtrl | 'D', false, true, -1},
};

TEST(KeyDispatch, DefaultTable) {
    const QivOpt noProfiles;
    for (const KeyCase& c : kDefaultCases) {
        // A fresh recorder for each case keeps one key's action out of the next comparison.
        FakeCommands commands;
        commands.scrolling = c.scrolling;
        commands.surfaceFocused = c.surfaceFocused;
        FormKeyDown(c.code, DefaultReaderShortcuts, noProfiles, commands);
        // Comparing the whole list also demands that the action ran exactly once; -1 demands an
        // empty list.
        EXPECT_EQ(commands.actions, c.action < 0 ? std::vector<int>{} : std::vector<int>{c.action}) << c.name;
    }
}

// Two profiles; the second carries Ctrl+D as its second shortcut, stored with high bits set.
struct ProfileStore {
    // The two pointers refer to children of this store, so they identify the very profile that a
    // key applied.
    QivOpt store;
    QivOpt* first;
    QivOpt* second;
    ProfileStore() {
        first = store.FindOrAddChild(1);
        first->SetChildInt(129, kCtrl | '1');
        second = store.FindOrAddChild(2);
        second->SetChildInt(129, kCtrl | '2');
        // Stored as 0x14044, while the key arrives as 0x4044: they match only if the bits above
        // the low 16 are dropped.
        second->SetChildInt(130, 0x10000 | kCtrl | 'D');
    }
};

TEST(KeyDispatch, ProfilesTakeWhatNoActionDoes) {
    ProfileStore profiles;
    FakeCommands commands;
    FormKeyDown(kCtrl | 'D', DefaultReaderShortcuts, profiles.store, commands);
    EXPECT_TRUE(commands.actions.empty());
    EXPECT_EQ(commands.profiles, std::vector<QivOpt*>{profiles.second})
        << "Ctrl+D falls to the profiles, which compare the low 16 bits";

    commands.profiles.clear();
    FormKeyDown(kCtrl | '1', DefaultReaderShortcuts, profiles.store, commands);
    EXPECT_EQ(commands.profiles, std::vector<QivOpt*>{profiles.first});

    commands.profiles.clear();
    FormKeyDown(kCtrl | '3', DefaultReaderShortcuts, profiles.store, commands);
    EXPECT_TRUE(commands.profiles.empty()) << "a key of nothing does nothing";
}

TEST(KeyDispatch, ACodeInTwoPlacesRunsTheLowerAction) {
    ReaderShortcutTable table = DefaultReaderShortcuts;
    // Code 0x22 now belongs to actions 6 and 29, and the lower index must win.
    table[29].second = 0x22;  // Page Down also on Increase font size
    // This is also the first profile's key, so action 30 has to run and the profile must stay
    // unapplied.
    table[30].first = kCtrl | '1';
    ProfileStore profiles;
    FakeCommands commands;
    FormKeyDown(0x22, table, profiles.store, commands);
    FormKeyDown(kCtrl | '1', table, profiles.store, commands);
    EXPECT_EQ(commands.actions, (std::vector<int>{6, 30}));
    EXPECT_TRUE(commands.profiles.empty()) << "a profile with an action's code is never applied by the key";
}

// Bookmarks at these positions; jumps at or past 900 do not move the view.
struct BookmarkList {
    QivBookmark list;
    explicit BookmarkList(std::vector<int64_t> positions) {
        for (int64_t p : positions)
            list.AddFoundDuplicate(p, QivWideString());
    }
};

TEST(KeyDispatch, BookmarkSteps) {
    // The last position is beyond the signed 32-bit range, so a position cut to 32 bits on the way
    // would show up as a wrong jump.
    BookmarkList marks({100, 500, 900, 950, 3'000'000'000LL});
    struct Case {
        const char* name;
        int64_t top;
        bool forward;
        std::vector<int64_t> jumps;
        int64_t topAfter;
        bool bookOpen = true;
    };
    const Case cases[] = {
        {"next", 200, true, {500}, 500},
        {"next where the view cannot move goes on, and never stops", 600, true, {900, 950, 3'000'000'000LL}, 600},
        {"previous", 600, false, {500}, 500},
        {"previous skips the one at the top", 500, false, {100}, 100},
        {"next at the book's start goes to the first", 0, true, {100}, 100},
        {"previous at the book's start has none before it", 0, false, {}, 0},
        {"nothing without an open book", 0, true, {}, 0, false},
        {"past the last", 3'000'000'001LL, true, {}, 3'000'000'001LL},
    };
    for (const Case& c : cases) {
        FakeCommands commands;
        commands.bookOpen = c.bookOpen;
        commands.top = c.top;
        // From 600 forward, the jump to 900 leaves the top at 600, so 950 and then 3'000'000'000
        // are tried until the list ends. From 200 the jump to 500 moves the view and the search
        // stops there.
        commands.pinnedFrom = 900;
        StepBookmark(marks.list, c.forward, commands);
        EXPECT_EQ(commands.jumps, c.jumps) << c.name;
        EXPECT_EQ(commands.top, c.topAfter) << c.name;
    }
}

TEST(KeyDispatch, FontSizeStepsTheFontInUse) {
    struct Case {
        uint8_t bookMode, proportional;
        int32_t size;
        int delta;
        int32_t expected;
    };
    // Growing stops at 100 and shrinking at 6, yet a size already outside that range is left as it
    // is: 120 stays 120 and 3 stays 3, rather than being pulled to the limit. A delta of 0 changes
    // nothing.
    const Case cases[] = {
        {0, 1, 100, +1, 100}, {0, 1, 99, +1, 100}, {0, 1, 120, +1, 120}, {0, 1, 6, -1, 6},
        {0, 1, 7, -1, 6},     {0, 1, 3, -1, 3},    {0, 1, 20, 0, 20},     {0, 0, 12, +1, 13},
        {1, 1, 12, -1, 11},
    };
    for (const Case& c : cases) {
        QivOptions options;
        {
            // The loading guard covers just the factory defaults; its block closes before the
            // setters below run.
            QivOptionsLoading loading(options);
            options.ApplyFactoryDefaults();
        }
        options.SetBookMode(c.bookMode);
        options.SetScrollProportional(c.proportional);
        // Book mode takes precedence over the proportional flag: with both set, 12 becomes 11 in
        // the book font.
        int32_t* field = c.bookMode ? &options.BookFontSize : c.proportional ? &options.PropFontSize : &options.FixFontSize;
        *field = c.size;
        // The sum of the two sizes not in use, taken before the step, to be compared with the same
        // sum afterwards.
        const int32_t others = options.BookFontSize + options.PropFontSize + options.FixFontSize - c.size;
        StepFontSize(options, c.delta);
        EXPECT_EQ(*field, c.expected) << int(c.bookMode) << int(c.proportional) << " " << c.size << " " << c.delta;
        EXPECT_EQ(options.BookFontSize + options.PropFontSize + options.FixFontSize - *field, others)
            << "the other fonts stay";
    }
}

}  // namespace
