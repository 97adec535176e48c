/*
 * Turns key codes into reader commands and carries out the steps between bookmarks and font sizes.
 * FormKeyDown asks the reader's shortcut table first and the profiles' own shortcuts after it,
 * then acts through ReaderCommands. The two step functions start from the current top position or
 * the current view mode's font size, and nothing is remembered here between calls.
 */
#include "app/key_commands.h"

#include "book/bookmark.h"
#include "book/options.h"
#include "common/records/property_record.h"

#include <algorithm>

namespace {

constexpr uint32_t kProfileShortcutFirst = 129;
constexpr uint32_t kProfileShortcutSecond = 130;

bool ChildCodeIs(const QivOpt& profile, uint32_t id, uint16_t code) {
    const QivOpt* child = profile.FindChild(id);
    // Stored as ints: only the low 16 bits are the code.
    return child && uint16_t(child->GetInt()) == code;
}

// Actions that act on the reading surface's selection.
bool NeedsSurfaceFocus(int action) {
    return action == kActionEditSelection || action == kActionCopy || action == kActionAppend;
}

}  // namespace

// Code 0 matches nothing, even where an entry holds 0. When two actions share a code, the lower
// index wins.
int ReaderActionOfCode(const ReaderShortcutTable& table, uint16_t code) {
    if (code == 0)
        return -1;
    for (int i = 0; i < kReaderActionCount; ++i)
        if (table[i].first == code || table[i].second == code)
            return i;
    return -1;
}

// The result points into the profile store and is no copy. The first profile in store order that
// has the code wins.
QivOpt* ProfileOfCode(const QivOpt& profiles, uint16_t code) {
    if (code == 0)
        return nullptr;
    for (QivOpt* p = profiles.FirstChild(); p; p = profiles.NextChild(p))
        if (ChildCodeIs(*p, kProfileShortcutFirst, code) || ChildCodeIs(*p, kProfileShortcutSecond, code))
            return p;
    return nullptr;
}

void FormKeyDown(uint16_t code, const ReaderShortcutTable& table, const QivOpt& profiles,
                 ReaderCommands& commands) {
    const int action = ReaderActionOfCode(table, code);
    // The speech dictionary's code is not run here but falls through to the profiles.
    if (action >= 0 && action != kActionSpeechDictionary) {
        // Without the focus the key does nothing at all: a profile with the same code is not tried
        // either.
        if (NeedsSurfaceFocus(action) && !commands.SurfaceHasFocus())
            return;
        if (action == kActionStartScrolling || action == kActionStopScrolling) {
            // Both actions end in one toggle, so start passes only while nothing scrolls and stop
            // only while something does. Otherwise a second start would stop the scrolling.
            if (commands.IsScrolling() != (action == kActionStopScrolling))
                return;
            commands.RunReaderAction(kActionScrollStartStop);
            return;
        }
        commands.RunReaderAction(action);
        return;
    }
    if (QivOpt* profile = ProfileOfCode(profiles, code))
        commands.ApplyProfile(*profile);
}

void StepBookmark(const QivBookmark& bookmarks, bool forward, ReaderCommands& commands) {
    if (!commands.BookIsOpen())
        return;
    const int64_t p = commands.GetTopPosition();
    for (const QivBookmarkObject* b = forward ? bookmarks.first : bookmarks.last; b;
         b = forward ? b->next : b->previous) {
        // Bookmarks are taken in list order, and one at the top position itself is skipped. With p
        // at 500, a forward step passes over 300 and 500 and goes to 800.
        if (forward ? b->Position <= p : b->Position >= p)
            continue;
        commands.GoToBookmark(b->Position);
        // A jump may leave the top position unchanged; the loop then tries the next bookmark, so
        // that the step does not stick.
        if (commands.GetTopPosition() != p)
            return;
    }
}

void StepFontSize(QivOptions& options, int delta) {
    int32_t c = options.BookMode ? options.BookFontSize
                : options.ScrollProportional ? options.PropFontSize
                                             : options.FixFontSize;
    int32_t n = c;
    // Steps are cut at 6 and 100: 98 plus 5 gives 100, 7 minus 3 gives 6. At a limit n stays equal
    // to c and no setter is called.
    if (delta > 0 && c < 100)
        n = std::min(100, c + delta);
    else if (delta < 0 && c > 6)
        n = std::max(6, c + delta);
    if (n == c)
        return;
    // The same order of tests as where c was read, BookMode first; otherwise one mode's size would
    // be written into another's.
    if (options.BookMode)
        options.SetBookFontSize(n);
    else if (options.ScrollProportional)
        options.SetPropFontSize(n);
    else
        options.SetFixFontSize(n);
}
