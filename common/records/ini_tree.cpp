/*
 * Builds a tree of named text values from bytes pulled out of a source callback. Load empties the
 * node, then ReadLevel takes cleaned lines from NextLine, finds or creates a child for each key
 * line and calls itself for each block it enters. Children sit in a tree ordered by CompareNames,
 * which exists only while there are children, so destructors and Clear work through it together.
 */
#include "common/records/ini_tree.h"

#include "platform/collation.h"

namespace {

// The cast keeps bytes from 0x80 up from turning negative where char is signed and so counting as
// blanks.
bool IsBlank(char c) { return uint8_t(c) <= 0x20; }
bool IsBlankOrBrace(char c) { return IsBlank(c) || c == '{' || c == '}'; }

template <typename Pred>
std::string TrimBy(const std::string& text, Pred drop) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && drop(text[begin]))
        ++begin;
    while (end > begin && drop(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string CleanName(const std::string& name) { return TrimBy(name, IsBlankOrBrace); }

// The next line without its line feed, control bytes, comment and outer blanks; false when the
// source was exhausted before the line began.
bool NextLine(QivByteSource source, void* userData, std::string& line) {
    line.clear();
    // A null buffer only asks whether the next byte is past the end. Asking before the loop tells
    // an exhausted source from a last line without a line feed, which is still returned.
    if (source(userData, nullptr, 1))
        return false;
    while (!source(userData, nullptr, 1)) {
        uint8_t b;
        source(userData, &b, 1);
        if (b == '\n')
            break;
        // Tabs and carriage returns vanish even inside a line, so a tab between two letters joins
        // them.
        if (b >= 0x20)
            line.push_back(char(b));
    }
    // The first ";" cuts wherever it stands: "a=1;2" leaves "a=1".
    const size_t comment = line.find(';');
    if (comment != std::string::npos)
        line.erase(comment);
    line = TrimBy(line, IsBlank);
    return true;
}

// Passes over the lines of a block whose "{" was just read, up to its own "}" or the end.
void SkipBlock(QivByteSource source, void* userData) {
    std::string line;
    int open = 1;
    while (open > 0 && NextLine(source, userData, line)) {
        if (line.empty())
            continue;
        if (line[0] == '}')
            --open;
        else if (line[0] == '{')
            ++open;
    }
}

}  // namespace

QivOptIni::QivOptIni(QivOptIni* parent, const std::string& name) : parent_(parent), name_(CleanName(name)) {}

QivOptIni* QivOptIni::QivOptIniChild(QivOptIni* parent, const std::string& name) {
    auto* child = new QivOptIni(parent, name);
    ++parent->childCount_;
    if (!parent->children_)
        parent->children_ = std::make_unique<TBTree>(0, &QivOptIni::CompareNames, nullptr);
    parent->children_->Insert(child);
    return child;
}

QivOptIni::~QivOptIni() {
    if (parent_) {
        parent_->children_->Remove(this);
        if (--parent_->childCount_ == 0)
            parent_->children_.reset();
    }
    Clear();
}

void QivOptIni::Clear() {
    // Each deleted child takes itself out of children_, and the last one resets the pointer, which
    // ends the loop.
    while (children_)
        delete FromItem(children_->First());
}

int QivOptIni::CompareNames(void*, const void* a, const void* b) {
    return platform::AnsiCompareStr(FromItem(a)->name_, FromItem(b)->name_);
}

QivOptIni* QivOptIni::Find(const std::string& name) const {
    if (!children_)
        return nullptr;
    QivOptIni key;
    // Set without cleaning, so a name with outer blanks or braces finds nothing here although
    // FindOrAdd would match it.
    key.name_ = name;
    QivOptIni* found = FromItem(children_->Find(&key));
    return found && CompareNames(nullptr, found, &key) == 0 ? found : nullptr;
}

QivOptIni* QivOptIni::FindOrAdd(const std::string& name) {
    // Looked up in the form the child would get, so that one name never makes two children.
    const std::string clean = CleanName(name);
    QivOptIni* child = Find(clean);
    return child ? child : QivOptIniChild(this, clean);
}

std::string QivOptIni::GetValue(const std::string& name) const {
    const QivOptIni* child = Find(name);
    return child ? child->value_ : std::string();
}

void QivOptIni::Load(QivByteSource source, void* userData) {
    Clear();
    ReadText(source, userData);
}

bool QivOptIni::ReadText(QivByteSource source, void* userData) { return ReadLevel(source, userData, 0); }

bool QivOptIni::ReadLevel(QivByteSource source, void* userData, int depth) {
    QivOptIni* latest = nullptr;
    std::string line;
    while (NextLine(source, userData, line)) {
        if (line.empty())
            continue;
        // At depth 0 this also ends the whole reading, leaving later lines unread.
        if (line[0] == '}')
            return false;
        if (line[0] == '{') {
            // A crafted text must not nest the parse (and the tree) without limit.
            if (depth >= kMaxDepth)
                SkipBlock(source, userData);
            else
                (latest ? latest : this)->ReadLevel(source, userData, depth + 1);
            continue;
        }
        // Only the first "=" splits: "a=b=c" gives the name "a" and the value "b=c". A line
        // without one becomes a name with an empty value.
        const size_t eq = line.find('=');
        QivOptIni* child = FindOrAdd(eq == std::string::npos ? line : TrimBy(line.substr(0, eq), IsBlank));
        child->SetValue(eq == std::string::npos ? std::string() : TrimBy(line.substr(eq + 1), IsBlank));
        // A following block fills this child; a block before any key line fills this node itself.
        latest = child;
    }
    return true;
}

void ReadOptIniFromMemory(QivOptIni* ini, const void* buffer, int64_t length) {
    OptMemorySource source = OptMemoryOver(buffer, length);
    ini->Load(&OptSourceMemory, &source);
}
