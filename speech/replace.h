#pragma once
// The text to speak and the pronunciation dictionaries that rewrite it.
//
// QivReplace holds a list of characters, each with the 64-bit book position of the text run it
// came from, and the dictionaries. A caller empties the text, adds runs, lets the dictionaries in
// use rewrite it and reads it back as segments (one text per run, with the run's position).
//
// A dictionary (".dic": UTF-16 little-endian after the byte-order mark, one rule per line, TEXT
// "=" PRONUNCIATION) keeps its rules in four lists: plain (compared through the upper-case map,
// tried at the first character of a run), anywhere ("*": folded, tried at every character), exact
// ("$": by code unit, at run starts) and exact anywhere ("$*"). Each list has an index sorted by
// its comparison, searched by bisection, and a trie over the same rules that finds the first rule
// in index order that matches where the bisection's candidate does not.

#include "common/base/primitives.h"
#include "common/text/wide_string.h"

#include <cstdint>
#include <string_view>
#include <vector>

class QivReplace;
class QivReplaceDict;
class QivReplaceList;

// The position of the marker, a blank that stands between two runs and belongs to no book position.
constexpr int64_t kReplaceMarkerPosition = -127;

// One character of the text to speak.
struct QivReplaceSymb {
    // Links the character before `before` (at the end when it is null).
    QivReplaceSymb(QivReplace* owner, char16_t unit, int64_t position, QivReplaceSymb* before);
    ~QivReplaceSymb();
    QivReplaceSymb(const QivReplaceSymb&) = delete;
    QivReplaceSymb& operator=(const QivReplaceSymb&) = delete;

    bool IsMarker() const { return position == kReplaceMarkerPosition; }

    QivReplaceSymb* next = nullptr;
    QivReplaceSymb* previous = nullptr;
    QivReplace* owner;
    char16_t unit;
    int64_t position;
};

// One rule: the stored text (without its leading marks, ending with "*" for a prefix rule) and
// the pronunciation (empty: the matched text is removed).
struct QivReplaceListItem {
    // Appends the rule to the list and drops the list's index.
    explicit QivReplaceListItem(QivReplaceList* owner);
    ~QivReplaceListItem();
    QivReplaceListItem(const QivReplaceListItem&) = delete;
    QivReplaceListItem& operator=(const QivReplaceListItem&) = delete;

    // The length of the text the rule finds (without a final "*"), and whether it is a prefix rule.
    int MatchLength() const;
    bool IsPrefix() const;

    QivReplaceListItem* next = nullptr;
    QivReplaceListItem* previous = nullptr;
    QivReplaceList* owner;
    QivWideString text;
    QivWideString pronunciation;
};

// Every rule of a list that matches at a character, found by walking the text from there: the
// first one in index order. Built with the index.
class ReplaceRuleTrie {
public:
    void Build(const QivSort& index, bool folded);
    void Clear();
    // The index place of the first rule that compares equal at c, or -1. Rules that find no text
    // (a lone final "*") never match.
    int FirstMatch(const QivReplaceSymb* c) const;

private:
    struct Node {
        int32_t wordRule = -1;    // first rule ending here that no letter or digit may follow
        int32_t prefixRule = -1;  // first prefix rule ending here
    };
    // The edges in one open-addressed table (a node and a unit give the child): one probe finds
    // most of them, which matters because every character of the text asks.
    struct Edge {
        uint64_t key = kNoEdge;
        int32_t child = 0;
    };
    static constexpr uint64_t kNoEdge = ~uint64_t(0);
    static uint64_t EdgeKey(int32_t node, char16_t unit) { return (uint64_t(uint32_t(node)) << 16) | unit; }
    size_t Slot(uint64_t key) const { return size_t((key * 0x9E3779B97F4A7C15ull) >> slotShift_); }
    int32_t Child(int32_t node, char16_t unit) const;
    char16_t Fold(char16_t unit) const;

    std::vector<Node> nodes_;
    std::vector<Edge> edges_;  // a power of two in size, at most half full
    int slotShift_ = 64;
    bool folded_ = false;
};

class QivReplaceList {
public:
    explicit QivReplaceList(bool folded) : folded(folded) {}
    ~QivReplaceList() { Clear(); }
    QivReplaceList(const QivReplaceList&) = delete;
    QivReplaceList& operator=(const QivReplaceList&) = delete;

    // Deletes every rule and the index.
    void Clear();
    // The index from the list order, sorted (nothing for an empty list), and the trie over it.
    void BuildIndex();
    void DropIndex();
    bool HasIndex() const { return index.Count() == count; }
    QivReplaceListItem* IndexItem(int i) const { return static_cast<QivReplaceListItem*>(index.entries[size_t(i)]); }

    QivReplaceListItem* first = nullptr;
    QivReplaceListItem* last = nullptr;
    int32_t count = 0;
    QivSort index;
    ReplaceRuleTrie trie;
    const bool folded;  // compared through the upper-case map
};

// Why the last load of a dictionary's file read nothing (the editor must not write over a file it
// could not read).
enum class QivDictLoadFailure : uint8_t { None, NoFile, NoByteOrderMark, ReadError };

class QivReplaceDict {
public:
    // Appends an empty dictionary to the owner's list: not in use, its file still to be read.
    explicit QivReplaceDict(QivReplace* owner);
    ~QivReplaceDict();
    QivReplaceDict(const QivReplaceDict&) = delete;
    QivReplaceDict& operator=(const QivReplaceDict&) = delete;

    // Sets the index-stale flag; parses TEXT "=" PRONUNCIATION and appends the rule to the list its
    // marks choose. Null when the line is no rule.
    QivReplaceListItem* ParseLine(std::u16string_view line);
    // Reads the file when its load is pending (once), then builds the indexes.
    void LoadFile();
    // Builds the missing indexes; clears the index-stale flag.
    void BuildIndexes();
    // Negative when the rule sorts before the text at c, 0 when it matches there.
    static int CompareRule(const QivReplaceListItem* rule, const QivReplaceSymb* c, bool folded);
    // Replaces the rule of the list that matches at c; the item where the walk goes on (c itself
    // when none matches).
    static QivReplaceSymb* ReplaceAt(QivReplaceSymb* c, QivReplaceList& list);
    // Rewrites the owner's text with this dictionary's rules; the indexes must be current.
    void Apply();

    QivReplaceDict* next = nullptr;
    QivReplaceDict* previous = nullptr;
    QivReplace* owner;
    QivReplaceList plain{true};
    QivReplaceList anywhere{true};
    QivReplaceList exact{false};
    QivReplaceList exactAnywhere{false};
    QivWideString name;  // the file name without folder and extension
    QivWideString path;
    int32_t order = -1;  // place among the dictionaries in use; -1 when not in use
    uint8_t mark = 0;    // the row's selected state in the main window's lists
    uint8_t indexStale = 1;
    uint8_t loadPending = 1;
    QivDictLoadFailure loadFailure = QivDictLoadFailure::None;

private:
    void ReadDictionaryFile();
};

class QivReplace {
public:
    QivReplace() = default;
    ~QivReplace() { Clear(); }
    QivReplace(const QivReplace&) = delete;
    QivReplace& operator=(const QivReplace&) = delete;

    void Clear();
    void ClearText();
    void ClearDictionaries();
    // Appends a run (after a marker when the text is not empty).
    void AddText(std::u16string_view text, int64_t position);
    // The names of the dictionaries in use in their order, each followed by CR LF.
    QivWideString GetDictionaryOrder() const;
    // Numbers the dictionaries named by the lines of the text (lines split at units below U+0020).
    void SetDictionaryOrder(std::u16string_view orderText);
    // Loads when needed and applies the dictionaries in use, in order.
    void ApplyDictionaries();
    // Reads the segment from c on: its text and position (empty and the marker position when none
    // is left); returns where the next segment begins, or null.
    QivReplaceSymb* NextSegment(QivReplaceSymb* c, QivWideString& text, int64_t& position) const;

    QivReplaceSymb* firstSymb = nullptr;
    QivReplaceSymb* lastSymb = nullptr;
    QivReplaceDict* firstDict = nullptr;
    QivReplaceDict* lastDict = nullptr;

private:
    // The dictionaries in use, by order, those of one order in list order.
    std::vector<QivReplaceDict*> DictionariesInUse() const;
};
