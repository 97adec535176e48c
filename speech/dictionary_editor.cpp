#include "speech/dictionary_editor.h"

#include "common/files/cached_file.h"
#include "common/text/wide_text.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "speech/sapi4.h"
#include "speech/sapi5.h"

#include <algorithm>

namespace {

const char16_t* const kGroupMark[] = {u"$*", u"$", u"*", u""};
// Holds no "=", so that it is read as no rule.
constexpr std::u16string_view kCommentLine =
    u";Dictionary created by Lumivexaranthos Professional - https://lumivexaranthos.example/dictionaries";
constexpr int kClusterExponent = 16;  // two clusters of 64 KB
constexpr int kClusterCount = 2;

bool SameText(const QivWideString& a, const QivWideString& b) {
    return WideCompare(a.CStr(), a.Length(), b.CStr(), b.Length()) == 0;
}

}  // namespace

QivReplaceList& QivDictEditModel::List(int32_t group) const {
    switch (group) {
    case kExactAnywhere:
        return dict_->exactAnywhere;
    case kExact:
        return dict_->exact;
    case kAnywhere:
        return dict_->anywhere;
    default:
        return dict_->plain;
    }
}

void QivDictEditModel::Show() {
    std::fill(std::begin(counts), std::end(counts), 0);
    modified = false;
    if (dict_ == nullptr)
        return;
    if (dict_->indexStale != 0)
        dict_->LoadFile();
    for (int32_t g = 0; g < 4; ++g)
        counts[g] = List(g).count;
}

void QivDictEditModel::Refresh() {
    if (dict_ == nullptr)
        return;
    dict_->BuildIndexes();
    for (int32_t g = 0; g < 4; ++g)
        counts[g] = List(g).count;
}

bool QivDictEditModel::InStep() const {
    if (dict_ == nullptr)
        return false;
    for (int32_t g = 0; g < 4; ++g) {
        if (List(g).index.Count() != counts[g])
            return false;
    }
    return true;
}

int32_t QivDictEditModel::RowCount() const {
    return counts[0] + counts[1] + counts[2] + counts[3];
}

bool QivDictEditModel::Locate(int32_t row, int32_t& group, int32_t& place) const {
    if (row < 0 || !InStep())
        return false;
    for (group = 0; group < 4; ++group) {
        if (row < counts[group]) {
            place = row;
            return true;
        }
        row -= counts[group];
    }
    return false;
}

QivReplaceListItem* QivDictEditModel::RuleOfRow(int32_t row) const {
    int32_t group = 0, place = 0;
    return Locate(row, group, place) ? List(group).IndexItem(place) : nullptr;
}

int32_t QivDictEditModel::RowOfRule(const QivReplaceListItem* rule) const {
    if (rule == nullptr || !InStep())
        return -1;
    int32_t before = 0;
    for (int32_t g = 0; g < 4; ++g) {
        const QivReplaceList& list = List(g);
        if (rule->owner == &list) {
            for (int32_t i = 0; i < counts[g]; ++i) {
                if (list.IndexItem(i) == rule)
                    return before + i;
            }
            return -1;
        }
        before += counts[g];
    }
    return -1;
}

// Written so that reading the line gives the stored text back: a leading "$" or "*" that the
// reader would take for a mark is doubled where it would, and every "=" is doubled.
std::u16string QivDictEditModel::FileText(int32_t group, const QivWideString& storedText) {
    std::u16string out(kGroupMark[std::clamp(group, 0, 3)]);
    const std::u16string_view text = storedText.View();
    if (!text.empty()) {
        if (group == kPlain && text[0] == u'$')
            out += u'$';
        else if ((group == kPlain || group == kExact) && text[0] == u'*')
            out += u'*';
    }
    for (char16_t c : text) {
        out += c;
        if (c == u'=')
            out += u'=';
    }
    return out;
}

QivWideString QivDictEditModel::RowText(int32_t row) const {
    int32_t group = 0, place = 0;
    if (!Locate(row, group, place))
        return QivWideString();
    return QivWideString(FileText(group, List(group).IndexItem(place)->text));
}

QivWideString QivDictEditModel::Pronunciation(int32_t row) const {
    const QivReplaceListItem* rule = RuleOfRow(row);
    return rule ? rule->pronunciation : QivWideString();
}

bool QivDictEditModel::IsDuplicate(int32_t row) const {
    if (row < 0 || row >= RowCount() || !InStep())
        return false;
    const QivWideString text = RowText(row);
    return (row > 0 && SameText(text, RowText(row - 1))) || (row + 1 < RowCount() && SameText(text, RowText(row + 1)));
}

int32_t QivDictEditModel::Apply(int32_t focusedRow, const QivWideString& text, const QivWideString& pronunciation) {
    if (dict_ == nullptr)
        return -1;
    modified = true;
    delete RuleOfRow(focusedRow);
    const std::u16string line = std::u16string(text.View()) + u"=" + std::u16string(pronunciation.View());
    QivReplaceListItem* rule = dict_->ParseLine(line);
    Refresh();
    return RowOfRule(rule);
}

int32_t QivDictEditModel::Delete(const std::vector<int32_t>& selectedRows, int32_t focusedRow) {
    if (dict_ == nullptr || !InStep())
        return -1;
    modified = true;
    std::vector<QivReplaceListItem*> queue;
    for (int32_t row : selectedRows) {
        QivReplaceListItem* rule = RuleOfRow(row);
        if (rule != nullptr && std::find(queue.begin(), queue.end(), rule) == queue.end())
            queue.push_back(rule);
    }
    QivReplaceListItem* keep = nullptr;
    if (focusedRow >= 0) {
        for (int32_t row = focusedRow - 1; row >= 0 && keep == nullptr; --row) {
            QivReplaceListItem* rule = RuleOfRow(row);
            if (std::find(queue.begin(), queue.end(), rule) == queue.end())
                keep = rule;
        }
    }
    for (QivReplaceListItem* rule : queue)
        delete rule;
    Refresh();
    return RowOfRule(keep);
}

int32_t QivDictEditModel::FindDuplicate(int32_t focusedRow) const {
    if (!InStep())
        return -1;
    const int32_t rows = RowCount();
    auto sameAsBefore = [&](int32_t row) { return SameText(RowText(row), RowText(row - 1)); };
    if (focusedRow < 0) {
        for (int32_t row = 1; row < rows; ++row) {
            if (sameAsBefore(row))
                return row;
        }
        return -1;
    }
    for (int32_t row = focusedRow + 2; row < rows; ++row) {
        if (sameAsBefore(row))
            return row;
    }
    for (int32_t row = 1; row <= focusedRow && row < rows; ++row) {
        if (sameAsBefore(row))
            return row;
    }
    return -1;
}

QivWideString QivDictEditModel::Test(const QivWideString& text) const {
    if (dict_ == nullptr)
        return QivWideString();
    QivReplace& speech = *dict_->owner;
    speech.ClearText();
    speech.AddText(text.View(), 0);
    dict_->BuildIndexes();
    dict_->Apply();
    std::u16string result;
    QivWideString segment;
    int64_t position = 0;
    bool first = true;
    for (QivReplaceSymb* c = speech.NextSegment(speech.firstSymb, segment, position); position != kReplaceMarkerPosition;
         c = speech.NextSegment(c, segment, position)) {
        if (!first)
            result += u' ';
        result += segment.View();
        first = false;
    }
    speech.ClearText();
    return QivWideString(result);
}

std::u16string QivDictEditModel::FileContent() const {
    std::u16string content(1, u'\xFEFF');
    content += kCommentLine;
    content += u"\r\n\r\n";
    for (int32_t g = 0; g < 4; ++g) {
        const QivReplaceList& list = List(g);
        for (int32_t i = 0; i < counts[g]; ++i) {
            const QivReplaceListItem* rule = list.IndexItem(i);
            content += FileText(g, rule->text);
            content += u'=';
            content += rule->pronunciation.View();
            content += u"\r\n";
        }
        if (g < 3)
            content += u"\r\n";
    }
    return content;
}

QivDictEditModel::SaveResult QivDictEditModel::Save() {
    if (dict_ == nullptr)
        return SaveResult::kNoDictionary;
    if (!InStep())
        return SaveResult::kOutOfStep;
    const std::string native = platform::ToNativePath(dict_->path.View());
    // A file that is there and was not read holds rules this dictionary lacks.
    const bool missing = dict_->loadFailure == QivDictLoadFailure::NoFile && !platform::EntryExists(native);
    if (dict_->loadFailure != QivDictLoadFailure::None && !missing)
        return SaveResult::kNotRead;
    const std::u16string content = FileContent();
    platform::RemoveStaleTemporaries(native);
    platform::ReplacementFile replacement(native);
    if (replacement.Handle() == platform::kInvalidHandle)
        return SaveResult::kWriteFailed;
    try {
        // The cache closes its own handle; the replacement keeps the other for its commit.
        const platform::FileHandle handle = platform::DuplicateHandle(replacement.Handle());
        if (handle == platform::kInvalidHandle)
            return SaveResult::kWriteFailed;
        QivFile file;
        file.Attach(handle, kClusterExponent, kClusterCount);
        std::string bytes(content.size() * 2, '\0');
        for (size_t i = 0; i < content.size(); ++i) {
            bytes[2 * i] = char(content[i] & 0xFF);
            bytes[2 * i + 1] = char(content[i] >> 8);
        }
        file.Write(bytes.data(), int(bytes.size()), 0);
        file.Close();
    } catch (const QivFileError&) {
        return SaveResult::kWriteFailed;
    }
    if (!replacement.Commit())
        return SaveResult::kWriteFailed;
    // The file now holds what the dictionary holds.
    dict_->loadFailure = QivDictLoadFailure::None;
    return SaveResult::kSaved;
}

bool SpeakDictionaryText(QivSAPI4& older, QivSAPI5& newer, int32_t interfaces, const QivWideString& engine,
                         const QivWideString& output, const QivWideString& text) {
    const std::u16string_view chosen = engine.View();
    if ((interfaces & 1) != 0) {
        for (const QivSAPI4_Voice* v = older.voices.first; v != nullptr; v = v->next) {
            if (u"SAPI4 - " + std::u16string(v->name.View()) != chosen)
                continue;
            const QivWideString name = v->name;
            bool spoken = false;
            if (older.SelectVoice(name) == 0) {
                older.ClearText();
                auto* word = new QivSAPI4_Word(&older);
                word->text = QivWideString(text.View().substr(0, text.View().find(u'\0')));
                spoken = older.Speak() == 0;
            }
            older.CloseEngine();
            older.ClearText();
            return spoken;
        }
    }
    if ((interfaces & 2) == 0)
        return false;
    const QivSAPI5_Voice* voice = newer.voices.first;
    while (voice != nullptr && u"SAPI5 - " + std::u16string(voice->description.View()) != chosen)
        voice = voice->next;
    const QivSAPI5_Output* out = newer.outputs.first;
    while (out != nullptr && !(out->description == output))
        out = out->next;
    if (voice == nullptr || out == nullptr)
        return false;
    bool spoken = false;
    if (newer.SelectVoice(voice->index, out->index) == 0) {
        newer.ClearText();
        auto* word = new QivSAPI5_Word(&newer);
        word->text = text;
        word->volume = newer.volume;
        word->rate = newer.rate;
        word->pitch = newer.pitch;
        spoken = newer.Speak() == 0;
    }
    newer.EndOutput();
    newer.ClearText();
    return spoken;
}
