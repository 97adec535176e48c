#pragma once
// QivSpellCheck, the language and code-page detector (it checks no spelling): the code pages the
// system decodes, a table of separator characters, the language dictionaries (a packed word
// list, keywords and the code pages usual for the language) and the detection tasks whose
// scores decide between code pages and languages.
//
// The dictionaries come from language files, whose loader hands over the packed word list, the
// code pages and the keywords. Everything here belongs to the user-interface thread.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/wide_string.h"
#include "platform/codepage.h"

class QivSpellCheck;
class QivSpellCheckDict;
struct QivSpellCheckTask;

// One code page the system decodes. Numbers: a Windows code page from 16 to 65535; 0, 1 and 2
// the ANSI, OEM and Macintosh code page when the system list lacks that number; -1 to -5 the
// Unicode forms (UTF-16, UTF-16 big-endian, UTF-8, UTF-32, UTF-32 big-endian).
struct QivSpellCheckCodepage {
    QivSpellCheckCodepage* next = nullptr;
    QivSpellCheckCodepage* previous = nullptr;
    QivSpellCheck* owner = nullptr;
    int32_t number = 0;
    int32_t maxCharLength = 0;
    std::string name;  // as the system gives it, "1251  (ANSI - Cyrillic)"
    QivSpellCheckTask* task = nullptr;
};

// A code page that a dictionary's language is usually written in.
struct QivSpellCheckDictCodepage {
    QivSpellCheckDictCodepage* next = nullptr;
    QivSpellCheckDictCodepage* previous = nullptr;
    QivSpellCheckDict* owner = nullptr;
    int32_t number = 0;
    QivSpellCheckCodepage* entry = nullptr;  // null when the system lacks the code page
};

// A word of the language with its group number (-1 when none); heading detection reads the
// groups 0 to 5.
struct QivSpellCheckDictKeyword {
    QivSpellCheckDictKeyword* next = nullptr;
    QivSpellCheckDictKeyword* previous = nullptr;
    QivSpellCheckDict* owner = nullptr;
    QivWideString word;
    int32_t number = -1;
};

// One language. Made by QivSpellCheck::AddDictionary; deleting it takes it out of its detector.
//
// The packed word list is a character trie. A node is its entry count n (1 to 3 bytes), n
// characters (16-bit little-endian, ascending) and n entries of the entry width w. The low
// m = 8w - 1 bits of an entry (31 at most) minus 2^(m-1) are the offset of the child node from
// the start of this node (0: no child); bit m marks a word ending at that character.
class QivSpellCheckDict {
public:
    ~QivSpellCheckDict();
    QivSpellCheckDict(const QivSpellCheckDict&) = delete;
    QivSpellCheckDict& operator=(const QivSpellCheckDict&) = delete;

    // Replaces the code pages by every distinct number above 0 in the text. A digit run too
    // large for a 32-bit signed number is skipped.
    void SetCodepages(const std::string& text);
    // Replaces the keywords by the lines of the text: "number=word", or a word alone (number -1).
    void SetKeywords(const QivWideString& text);
    // Whether the word (prepared as the scoring prepares words) is in the word list. A damaged
    // list gives false where it is damaged; it is never read outside its bytes.
    bool Contains(std::u16string_view word) const;
    bool Contains(const QivWideString& word) const { return Contains(word.View()); }
    // The characters the list's words begin with in the order it stores them (their last one
    // for a reversed list), ascending; none for an empty or damaged list.
    std::u16string FirstChars() const;

    QivSpellCheck* owner;
    QivSpellCheckDict* next = nullptr;
    QivSpellCheckDict* previous = nullptr;
    QivSpellCheckDictCodepage* firstCodepage = nullptr;
    QivSpellCheckDictCodepage* lastCodepage = nullptr;
    QivSpellCheckDictKeyword* firstKeyword = nullptr;
    QivSpellCheckDictKeyword* lastKeyword = nullptr;
    std::span<const uint8_t> words;  // the packed word list, kept by wordsKeeper
    int entryWidth = 2;          // 2 to 5 bytes
    bool reversed = false;       // words are stored back to front
    QivWideString language;      // the name shown and matched
    // Values the loader sets from the language file ("Info" IDs 1, 3 and 5); the detector does
    // not read them.
    int32_t infoValue1 = -1;
    int32_t infoValue3 = -1;
    QivWideString infoText5;
    std::string code;       // the language code, matched against a declared language
    QivWideString path;     // the language file it came from
    int32_t documentCount = 0;  // kept by the import pipeline; cleared when tasks change

private:
    friend class QivSpellCheck;
    QivSpellCheckDict(QivSpellCheck* owner, std::span<const uint8_t> record, std::shared_ptr<const void> keeper);
    void ClearCodepages();
    void ClearKeywords();

    std::shared_ptr<const void> wordsKeeper_;  // a copy of the list, or the file it lies in
};

// A dictionary's part in one task. The allowed ones come first; a not-allowed one is a
// language not usually written in the task's code page.
struct QivSpellCheckTaskDict {
    QivSpellCheckTaskDict* next = nullptr;
    QivSpellCheckTaskDict* previous = nullptr;
    QivSpellCheckTask* owner = nullptr;
    QivSpellCheckDict* dictionary = nullptr;
    int32_t score = 0;
    int32_t knownWords = 0;  // words of the samples that the dictionary knows (allowed ones only)
    int32_t slot = 0;        // the dictionary's position in the detector's list
    bool notAllowed = false;
};

// One candidate code page of a detection run.
struct QivSpellCheckTask {
    QivSpellCheckTask() = default;
    ~QivSpellCheckTask();
    QivSpellCheckTask(const QivSpellCheckTask&) = delete;
    QivSpellCheckTask& operator=(const QivSpellCheckTask&) = delete;

    // A task dictionary appended at the end.
    QivSpellCheckTaskDict* AddDict(QivSpellCheckDict* dictionary, bool notAllowed);
    bool HasDict(const QivSpellCheckDict* dictionary) const;

    QivSpellCheckTask* next = nullptr;
    QivSpellCheckTask* previous = nullptr;
    QivSpellCheck* owner = nullptr;
    QivSpellCheckTaskDict* firstDict = nullptr;
    QivSpellCheckTaskDict* lastDict = nullptr;
    QivSpellCheckCodepage* codepage = nullptr;
    int32_t score = 0;
};

class QivSpellCheck {
public:
    // Table values: 0 a word character, 1 a separator, above 31 the replacement of a look-alike
    // (39 the apostrophe, 45 the hyphen-minus). Units from U+2400 on are word characters.
    static constexpr int kCharTableSize = 0x2400;
    static constexpr uint8_t kSeparator = 1;

    // The code pages of this system.
    QivSpellCheck();
    // The code pages of a given list, as the system's list would give them.
    explicit QivSpellCheck(std::span<const platform::CodePageInfo> systemCodePages);
    ~QivSpellCheck();
    QivSpellCheck(const QivSpellCheck&) = delete;
    QivSpellCheck& operator=(const QivSpellCheck&) = delete;

    // The first entry with that number, or null.
    QivSpellCheckCodepage* FindCodepage(int number) const;
    // A new dictionary at the end of the list from a packed record: a header byte (bit 7 the
    // reversed flag, bits 4-5 the entry width minus 2, bits 0-3 zero) and the word list. Null for
    // a record shorter than 2 bytes or with low bits set in the header.
    QivSpellCheckDict* AddDictionary(const uint8_t* bytes, int length);
    // The same over a record that stays where it is, kept as long as keeper lives (a language
    // file read whole): the word list is read there, not copied.
    QivSpellCheckDict* AddDictionary(std::span<const uint8_t> record, std::shared_ptr<const void> keeper);
    // By language name, trimmed and without regard to case; the last one found is tried first.
    QivSpellCheckDict* FindDictionary(const QivWideString& name);
    // By the path of its language file, without regard to case.
    QivSpellCheckDict* FindDictionaryByName(const QivWideString& path) const;

    // A copy with the look-alikes of the apostrophe and the hyphen replaced.
    static QivWideString NormalizeWord(const QivWideString& text);
    static bool IsWordChar(char16_t unit) {
        return unit >= kCharTableSize || CharTable()[unit] != kSeparator;
    }
    // A word as the scoring looks it up: look-alikes replaced, upper-cased, separators cut from
    // both ends; cut gets the number of units cut.
    static QivWideString PrepareWord(const QivWideString& text, int& cut);
    // The same into a buffer the caller keeps (the scoring prepares every new word of a sample).
    static void PrepareWord(std::u16string_view text, std::u16string& word, int& cut);

    // Makes the tasks of a detection run: one for the forced entry, else one per Unicode entry
    // and per code page that a dictionary names. Without dictionaries there are none.
    void PrepareTasks(QivSpellCheckCodepage* forced);
    void ResetCounts();
    void DeleteTasks();
    // The code page of the task with the highest score (the first on a tie), null without tasks.
    QivSpellCheckCodepage* BestTask() const;
    // Of the entry's task, among the dictionaries up to the first not-allowed one, the one with
    // the highest score (the first on a tie); null when there is none.
    QivSpellCheckDict* BestDictionary(const QivSpellCheckCodepage* entry) const;
    QivWideString BestLanguage(const QivSpellCheckCodepage* entry) const;

    static const std::array<uint8_t, kCharTableSize>& CharTable();

    QivSpellCheckDict* firstDict = nullptr;
    QivSpellCheckDict* lastDict = nullptr;
    QivSpellCheckDict* lastFound = nullptr;
    QivSpellCheckCodepage* firstCodepage = nullptr;
    QivSpellCheckCodepage* lastCodepage = nullptr;
    QivSpellCheckCodepage* defaultCodepage = nullptr;  // the ANSI code page's entry
    QivSpellCheckTask* firstTask = nullptr;
    QivSpellCheckTask* lastTask = nullptr;
    // Counts the times the tasks were dropped (the dictionaries or code pages changed, or new
    // tasks came): what a caller learnt for the tasks before is stale when it changes.
    uint64_t tasksGeneration = 0;

private:
    friend class QivSpellCheckDict;
    QivSpellCheckCodepage* AddCodepage(int32_t number, int32_t maxCharLength, const std::string& name);
    // Entries 0, 1 and 2 stand for the ANSI, OEM and Macintosh code page when the list lacks it.
    QivSpellCheckCodepage* AddStandIn(int32_t number, unsigned codePage);
    QivSpellCheckTask* AddTask(QivSpellCheckCodepage* entry);
    void Unlink(QivSpellCheckDict* dictionary);
};
