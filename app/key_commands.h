#pragma once
// The main window's keyboard commands: the key handler over the reader shortcut table and the
// profiles' own shortcuts, the bookmark steps and the font size step. What each action does is
// the main window's; it implements ReaderCommands.

#include "options/shortcuts.h"

#include <cstdint>

class QivBookmark;
class QivOpt;
class QivOptions;

// Reader action numbers: the index of an action in the reader shortcut table.
enum ReaderAction {
    kActionScrollStartStop = 0,
    kActionQualitySpeed = 1,
    kActionFasterScroll = 2,
    kActionSlowerScroll = 3,
    kActionFullScreen = 4,
    kActionOptions = 5,
    kActionPageDown = 6,
    kActionPageUp = 7,
    kActionLineDown = 8,
    kActionLineUp = 9,
    kActionStartScrolling = 10,
    kActionStopScrolling = 11,
    kActionNextBookmark = 12,
    kActionPreviousBookmark = 13,
    kActionGoToStart = 14,
    kActionGoToEnd = 15,
    kActionFind = 16,
    kActionFindNext = 17,
    kActionAddBookmark = 18,
    kActionEditSelection = 19,
    kActionSaveBook = 20,
    kActionOpenLibrary = 21,
    kActionBookmarksWindow = 22,
    kActionMoveToPercent = 23,
    kActionToolBar = 24,
    kActionCopy = 25,
    kActionCloseApplication = 26,
    kActionMinimize = 27,
    kActionMinimizeToTray = 28,
    kActionFontLarger = 29,
    kActionFontSmaller = 30,
    kActionSpeechDictionary = 31,
    kActionBack = 32,
    kActionAppend = 33,
};

class ReaderCommands {
public:
    virtual bool IsScrolling() const = 0;
    virtual bool SurfaceHasFocus() const = 0;
    // Runs a reader action's command; the handler has settled the conditions of 10, 11, 12,
    // 13, 19, 25 and 33 already.
    virtual void RunReaderAction(int action) = 0;
    virtual void ApplyProfile(QivOpt& profile) = 0;
    // Whether a book is open; the position of the top screen line, and a jump to a bookmark's
    // position.
    virtual bool BookIsOpen() const = 0;
    virtual int64_t GetTopPosition() = 0;
    virtual void GoToBookmark(int64_t position) = 0;

protected:
    ~ReaderCommands() = default;
};

// The first reader action (0 to 33) with code as its first or second shortcut, or -1.
int ReaderActionOfCode(const ReaderShortcutTable& table, uint16_t code);
// The first profile of the store whose child 129, or else 130, equals code on its low 16
// bits, or null.
QivOpt* ProfileOfCode(const QivOpt& profiles, uint16_t code);

// The key handler: runs the action of code, or applies the profile of code. Action 31 has no
// command here and falls to the profiles; 19, 25 and 33 act only with the surface focused.
void FormKeyDown(uint16_t code, const ReaderShortcutTable& table, const QivOpt& profiles,
                 ReaderCommands& commands);

// Next (forward) or previous bookmark: the first one past the top position that moves the view.
// The book's start counts as a position like any other, so F7 at the start reaches the first.
void StepBookmark(const QivBookmark& bookmarks, bool forward, ReaderCommands& commands);

// The size of the font in use (book view, proportional scroll or fixed-width scroll) by delta,
// kept within 6 to 100; a size already outside stays.
void StepFontSize(QivOptions& options, int delta);
