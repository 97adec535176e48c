/*
 * Runs the two dictionary lists of an options page and copies chosen dictionary files into the
 * dictionary folder. The order and mark fields of the records hold the state: a negative order
 * means not in use, any other is the place in the active list, and mark carries a row's selection
 * across a refill. The move buttons first read the selection into the marks, then change orders,
 * and end in FillDictionaryLists, which stores the new order in the options and rebuilds both
 * lists. Added files are rewritten as little-endian UTF-16 text before the lists are filled again.
 */
#include "options/dictionary_page.h"

#include "book/options.h"
#include "common/files/file_system.h"
#include "common/files/path_names.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "speech/replace.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVariant>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr int kColumnWidth = 125;  // at 96 dots per inch

// The record travels as a plain void pointer, so FillList must store it as exactly that type for
// value<void*>() to find it. A null item gives null.
QivReplaceDict* RecordOf(const QTreeWidgetItem* item) {
    return item ? static_cast<QivReplaceDict*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

enum class DictionaryRead { Read, Skipped, TooLarge };

// The file's text as the dictionary folder keeps it; whether it is to be copied.
DictionaryRead ReadDictionaryText(const std::string& native, std::u16string& text) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(native, error);
    // More than two bytes are required, so the test for the byte order mark below can read bytes 0
    // and 1.
    if (error || size <= 2)
        return DictionaryRead::Skipped;
    if (size > kMostDictionaryBytes)
        return DictionaryRead::TooLarge;
    std::ifstream in(native, std::ios::binary);
    std::string bytes(size_t(size), '\0');
    if (!in.read(bytes.data(), std::streamsize(size)))
        return DictionaryRead::Skipped;
    if (uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
        // The division drops an odd last byte: a file of 7 bytes gives (7 - 2) / 2 = 2 units.
        text.resize((bytes.size() - 2) / 2);
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = char16_t(uint8_t(bytes[2 + 2 * i]) | uint8_t(bytes[3 + 2 * i]) << 8);
    } else {
        text.resize(bytes.size());
        const int n = platform::MultiByteToWideChar(platform::kAnsiCodePage, bytes.data(), int(bytes.size()),
                                                    text.data(), int(text.size()));
        text.resize(size_t(std::max(n, 0)));
    }
    // The text ends at its first null unit; without one, find gives npos and substr keeps it
    // whole.
    text = text.substr(0, text.find(u'\0'));
    return DictionaryRead::Read;
}

bool WriteDictionaryText(const std::string& native, const std::u16string& text) {
    const platform::FileHandle handle = platform::CreateFileExclusive(native);
    if (handle == platform::kInvalidHandle)
        return false;
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + 2 * text.size());
    // Low byte first, to match the mark FF FE: the letter A (0x0041) becomes 41 00.
    for (char16_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    const bool written = platform::WriteFile(handle, bytes.data(), int64_t(bytes.size())) == int64_t(bytes.size());
    platform::CloseFile(handle);
    // A partly written file must not stay, because CopyDictionaryFiles skips a target that exists
    // and would never replace it.
    if (!written)
        platform::RemoveFile(native);
    return written;
}

}  // namespace

// Turns pairs split by bars into Qt's form: "Text|*.txt|All|*.*" becomes "Text (*.txt);;All
// (*.*)". Even pieces are descriptions, odd ones patterns. At the last piece end is the filter's
// length, so start passes it and the loop stops.
std::u16string QtFileFilter(const std::u16string& filter) {
    std::u16string out;
    size_t start = 0;
    for (int part = 0; start <= filter.size(); ++part) {
        size_t end = filter.find(u'|', start);
        if (end == std::u16string::npos)
            end = filter.size();
        const std::u16string piece = filter.substr(start, end - start);
        if (part % 2 == 0)
            out += (out.empty() ? u"" : u";;") + piece;
        else
            out += u" (" + piece + u")";
        start = end + 1;
    }
    return out;
}

int CopyDictionaryFiles(const std::vector<QivWideString>& files, const QivWideString& folder,
                        std::vector<QivWideString>* tooLarge) {
    std::u16string base(folder.View());
    if (!base.empty() && base.back() != u'/' && base.back() != u'\\')
        base += u'/';
    int copied = 0;
    for (const QivWideString& file : files) {
        const std::string target = platform::ToNativePath(base + ExtractNameNoExt(file).ToWideString() + u".dic");
        // An existing dictionary is never overwritten. Of two chosen files that differ only in
        // extension, the second is skipped once the first has been written.
        if (platform::EntryExists(target))
            continue;
        std::u16string text;
        const DictionaryRead read = ReadDictionaryText(platform::ToNativePath(file.View()), text);
        if (read == DictionaryRead::TooLarge && tooLarge)
            tooLarge->push_back(file);
        if (read == DictionaryRead::Read)
            copied += WriteDictionaryText(target, text) ? 1 : 0;
    }
    return copied;
}

DictionaryPage::DictionaryPage(QTreeWidget& available, QTreeWidget& active, QivReplace& dictionaries,
                               QivOptions& options, QivReplaceDict*& focused)
    : available_(available), active_(active), dictionaries_(dictionaries), options_(options), focused_(focused) {
    for (QTreeWidget* list : {&available_, &active_}) {
        list->setColumnCount(1);
        list->setRootIsDecorated(false);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->header()->setSectionsClickable(false);
    }
    // focused_ follows the current row of the active list and turns null when there is none. The
    // connection belongs to active_, so this page must live as long as that list can send the
    // signal.
    QObject::connect(&active_, &QTreeWidget::currentItemChanged, &active_,
                     [this](QTreeWidgetItem* current) { focused_ = RecordOf(current); });
}

// Gives -1 when no dictionary is in use, so the next free position is always this result plus one.
int32_t DictionaryPage::HighestPosition() const {
    int32_t highest = -1;
    for (QivReplaceDict* d = dictionaries_.firstDict; d; d = d->next)
        highest = std::max(highest, d->order);
    return highest;
}

QivReplaceDict* DictionaryPage::AtPosition(int32_t position) const {
    for (QivReplaceDict* d = dictionaries_.firstDict; d; d = d->next)
        if (d->order == position)
            return d;
    return nullptr;
}

void DictionaryPage::FillList(QTreeWidget& list, const char* captionKey, const std::vector<QivReplaceDict*>& records) {
    list.clear();
    list.setHeaderLabels({text ? QString::fromStdU16String(text(captionKey)) : QString()});
    // Multiplying first keeps the precision: at 144 dots per inch the width is 125 * 144 / 96 =
    // 187.
    list.setColumnWidth(0, list.logicalDpiX() * kColumnWidth / 96);
    for (QivReplaceDict* d : records) {
        auto* item = new QTreeWidgetItem(&list, {QString::fromStdU16String(d->name.ToWideString())});
        item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(d)));
        // Selection belongs to the view, so this works only because the item was created inside
        // the list.
        item->setSelected(d->mark != 0);
    }
}

// With fromLists the order held in the records goes to the options, otherwise the options' order
// is put on the records. Both lists are then built from the records: A, B and C with orders 1, -1
// and 0 show B as available and C, A as active.
void DictionaryPage::FillDictionaryLists(bool fromLists) {
    if (fromLists) {
        const QivWideString order = dictionaries_.GetDictionaryOrder();
        if (!(order == options_.PronunciationDictionary))
            options_.SetPronunciationDictionary(order);
    } else {
        dictionaries_.SetDictionaryOrder(options_.PronunciationDictionary.View());
    }
    std::vector<QivReplaceDict*> notInUse, inUse;
    for (QivReplaceDict* d = dictionaries_.firstDict; d; d = d->next)
        if (d->order < 0)
            notInUse.push_back(d);
    const int32_t highest = HighestPosition();
    for (int32_t position = 0; position <= highest; ++position)
        for (QivReplaceDict* d = dictionaries_.firstDict; d; d = d->next)
            if (d->order == position)
                inUse.push_back(d);
    available_.setUpdatesEnabled(false);
    active_.setUpdatesEnabled(false);
    FillList(available_, "DictListA_Caption", notInUse);
    FillList(active_, "DictListB_Caption", inUse);
    available_.setUpdatesEnabled(true);
    active_.setUpdatesEnabled(true);
}

// Finds rows by position, not by stored pointer: available rows are counted in record order,
// active rows taken at index order. It must therefore run before any order changes, while the rows
// still match the last fill.
void DictionaryPage::StoreDictionarySelection() {
    int counter = 0;
    for (QivReplaceDict* d = dictionaries_.firstDict; d; d = d->next) {
        QTreeWidgetItem* row = nullptr;
        if (d->order < 0)
            row = available_.topLevelItem(counter++);
        else
            row = active_.topLevelItem(d->order);
        d->mark = row && row->isSelected() ? 1 : 0;
    }
}

void DictionaryPage::BitBtnDictAddClick() {
    std::vector<QivWideString> files;
    if (!IsExistingFolder(folder) || !chooseFiles || !chooseFiles(files))
        return;
    std::vector<QivWideString> tooLarge;
    CopyDictionaryFiles(files, folder, &tooLarge);
    if (!tooLarge.empty() && tell && text) {
        std::u16string message = text("DictTooLarge");
        for (const QivWideString& file : tooLarge)
            message += u"\n" + file.ToWideString();
        tell(message);
    }
    // This runs before the refill, so whatever it changes in the records already shows in the
    // lists.
    if (listAgain)
        listAgain();
    FillDictionaryLists(true);
}

void DictionaryPage::BitBtnDictAClick() {
    StoreDictionarySelection();
    int32_t next = HighestPosition();
    // Marked records are appended in record order: with 1 as the highest position, two of them get
    // 2 and 3. Their marks stay set, so they appear selected in the other list.
    for (QivReplaceDict* d = dictionaries_.firstDict; d; d = d->next)
        if (d->order < 0 && d->mark != 0)
            d->order = ++next;
    FillDictionaryLists(true);
}

void DictionaryPage::BitBtnDictBClick() {
    StoreDictionarySelection();
    for (QivReplaceDict* d = dictionaries_.firstDict; d; d = d->next)
        if (d->order >= 0 && d->mark != 0)
            d->order = -1;
    FillDictionaryLists(true);
}

void DictionaryPage::BitBtnDictUpClick() {
    StoreDictionarySelection();
    const int32_t highest = HighestPosition();
    // Going from the top down moves a selected block by one place: with B and C marked, A B C D
    // becomes B A C D, then B C A D. A block already at the top stays, because marked records
    // never swap with each other.
    for (int32_t i = 1; i <= highest; ++i) {
        QivReplaceDict* d = AtPosition(i);
        QivReplaceDict* above = AtPosition(i - 1);
        if (d && above && d->mark != 0 && above->mark == 0)
            std::swap(d->order, above->order);
    }
    FillDictionaryLists(true);
}

void DictionaryPage::BitBtnDictDownClick() {
    StoreDictionarySelection();
    // The walk starts at the bottom; in the other direction a single marked row would be swapped
    // again at every step and end up last.
    for (int32_t i = HighestPosition() - 1; i >= 0; --i) {
        QivReplaceDict* d = AtPosition(i);
        QivReplaceDict* below = AtPosition(i + 1);
        if (d && below && d->mark != 0 && below->mark == 0)
            std::swap(d->order, below->order);
    }
    FillDictionaryLists(true);
}
