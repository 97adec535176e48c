#pragma once
// The options panel's dictionary page: the pronunciation dictionaries not in use ("Available",
// in listing order) and those in use ("Active", in their order), the commands that move them
// between the lists and up and down, the order kept in the settings, the focused Active row as
// the dictionary the editor opens, and the copying of chosen files into the dictionary folder.

#include "common/text/wide_string.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QTreeWidget;
class QivOptions;
class QivReplace;
class QivReplaceDict;

// Copies each file into folder as its name without extension and ".dic" (a name that is there
// already is skipped): text that begins with the UTF-16 little-endian byte-order mark is taken as
// it stands (a last odd byte dropped), any other as 8-bit text in the ANSI code page; it ends at
// its first zero unit and is written with the mark. A file that cannot be read or holds 2 bytes
// or fewer is skipped; one larger than a dictionary can be (kMostDictionaryBytes) is not read,
// and goes into tooLarge when given. The target is made only when no file of its name appears
// meanwhile, and removed again when writing it fails. The number of files copied.
int CopyDictionaryFiles(const std::vector<QivWideString>& files, const QivWideString& folder,
                        std::vector<QivWideString>* tooLarge = nullptr);

// A pronunciation dictionary is a list of words with their readings: a few megabytes even for a
// large one. A larger file is no dictionary, and is not read whole into memory.
inline constexpr uintmax_t kMostDictionaryBytes = uintmax_t(64) << 20;

// An open dialog's filter in the "text|patterns|text|patterns" form as Qt's dialogs take it:
// "text (patterns);;text (patterns)".
std::u16string QtFileFilter(const std::u16string& filter);

class DictionaryPage {
public:
    // available and active are the page's lists (TntListViewDictA, TntListViewDictB); focused is
    // kept at the dictionary of the Active list's focused row (none without one).
    DictionaryPage(QTreeWidget& available, QTreeWidget& active, QivReplace& dictionaries, QivOptions& options,
                   QivReplaceDict*& focused);
    DictionaryPage(const DictionaryPage&) = delete;
    DictionaryPage& operator=(const DictionaryPage&) = delete;

    // Rebuilds both lists from the records. fromLists: the records' order goes into the
    // settings when it differs; else the settings' order goes into the records.
    void FillDictionaryLists(bool fromLists);
    // The rows' selected states into the records' marks.
    void StoreDictionarySelection();

    // ---- the buttons (Edit is the main window's: it opens the editor)
    // Nothing without the dictionary folder; otherwise the files chosen are copied into it
    // (CopyDictionaryFiles), the user told of files too large to be a dictionary, the
    // dictionaries listed again and the lists rebuilt, also when nothing was copied; nothing
    // when the choice is cancelled.
    void BitBtnDictAddClick();
    void BitBtnDictAClick();     // the selected Available ones join the end of Active
    void BitBtnDictBClick();     // the selected Active ones go back to Available
    void BitBtnDictUpClick();    // each selected one above an unselected one moves up by one
    void BitBtnDictDownClick();  // and down

    // The column captions and the message texts, by the owner's localisation.
    std::function<std::u16string(const char* key)> text;
    // What Add uses: the dictionary folder, the dialog that chooses files (false when it is
    // cancelled), the message box that tells of files too large (text "DictTooLarge" and the
    // files, a line each) and the listing of the folder that starts from no dictionary.
    QivWideString folder;
    std::function<bool(std::vector<QivWideString>& files)> chooseFiles;
    std::function<void(const std::u16string& message)> tell;
    std::function<void()> listAgain;

private:
    // The record at the position in use, or null.
    QivReplaceDict* AtPosition(int32_t position) const;
    int32_t HighestPosition() const;
    void FillList(QTreeWidget& list, const char* captionKey, const std::vector<QivReplaceDict*>& records);

    QTreeWidget& available_;
    QTreeWidget& active_;
    QivReplace& dictionaries_;
    QivOptions& options_;
    QivReplaceDict*& focused_;
};
