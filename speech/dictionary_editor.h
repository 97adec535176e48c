#pragma once
// The model of the speech dictionary editor: one pronunciation dictionary's rules as rows of four
// groups (exact anywhere, exact, anywhere, plain, each in its index order), each row the group's
// mark with the escaped text as the file holds it and the pronunciation; the editor's Apply,
// Delete, Test and Find Duplicate on those rows; and the dictionary written back to its file.
//
// The rows are read through the lists' indexes; while the counts taken at the last refresh do
// not match the indexes (the view is out of step), the row operations do nothing.

#include "common/text/wide_string.h"
#include "speech/replace.h"

#include <cstdint>
#include <string>
#include <vector>

class QivSAPI4;
class QivSAPI5;

class QivDictEditModel {
public:
    enum Group : int32_t { kExactAnywhere = 0, kExact = 1, kAnywhere = 2, kPlain = 3 };
    enum class SaveResult { kSaved, kNoDictionary, kOutOfStep, kNotRead, kWriteFailed };

    // dict may be null (nothing to edit); it belongs to its text to speak and outlives the model.
    explicit QivDictEditModel(QivReplaceDict* dict) : dict_(dict) {}

    // The window is shown: reads the dictionary when its indexes are stale, takes the counts,
    // clears the modified mark.
    void Show();
    // Rebuilds the indexes and takes the counts again.
    void Refresh();
    bool InStep() const;
    int32_t RowCount() const;
    QivReplaceDict* Dictionary() const { return dict_; }

    // Null outside the rows or out of step.
    QivReplaceListItem* RuleOfRow(int32_t row) const;
    // -1 when the rule has no row.
    int32_t RowOfRule(const QivReplaceListItem* rule) const;
    // The mark and the escaped text: the rule's text in file syntax (empty out of step).
    QivWideString RowText(int32_t row) const;
    QivWideString Pronunciation(int32_t row) const;
    // The row's text equals the text of the row before or after it (drawn orange).
    bool IsDuplicate(int32_t row) const;

    // Deletes the focused row's rule (focusedRow -1: none) and adds the rule the fields give,
    // in file syntax; the row of the new rule, or -1 when the fields give none.
    int32_t Apply(int32_t focusedRow, const QivWideString& text, const QivWideString& pronunciation);
    // Deletes the rules of the selected rows; the row to select afterwards (the first row above
    // the focused one whose rule stays), or -1.
    int32_t Delete(const std::vector<int32_t>& selectedRows, int32_t focusedRow);
    // The first row after the focused one (wrapping to the top) whose text equals the text of the
    // row before it, or -1.
    int32_t FindDuplicate(int32_t focusedRow) const;
    // What the dictionary alone makes of text, taken as one run of the owner's text to speak.
    QivWideString Test(const QivWideString& text) const;

    // Writes the dictionary's file anew: a new file that replaces the old one only when whole.
    // A dictionary whose file could not be read is never written over.
    SaveResult Save();
    // Closing saves only a modified dictionary.
    bool SavesOnClose() const { return dict_ != nullptr && modified; }

    // The texts the file holds for the rule of a group (mark and escaped text), and its line.
    static std::u16string FileText(int32_t group, const QivWideString& storedText);
    // The file's whole content, byte-order mark included.
    std::u16string FileContent() const;

    bool modified = false;  // set by Apply and Delete, cleared by Show
    int32_t counts[4] = {0, 0, 0, 0};

private:
    QivReplaceList& List(int32_t group) const;
    // The group of the row and the place in it; false outside the rows.
    bool Locate(int32_t row, int32_t& group, int32_t& place) const;

    QivReplaceDict* dict_;
};

// The editor's speak buttons: speaks text through the voice the speech settings choose (engine
// "SAPI4 - " or "SAPI5 - " and a voice name; interfaces bit 0 allows the older context, bit 1
// the newer, whose voice also needs the named output) and returns once it is spoken, the
// voice closed again. False when no voice was found or selected.
bool SpeakDictionaryText(QivSAPI4& older, QivSAPI5& newer, int32_t interfaces, const QivWideString& engine,
                         const QivWideString& output, const QivWideString& text);
