// The RTF reader: one pass over the bytes with a stack of group states.

#include "import/documents/rtf_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

#include "common/files/file_system.h"
#include "import/documents/rtf_tables.h"
#include "markup/import_engine.h"
#include "platform/codepage.h"

namespace {

constexpr char kSignature[] = "{\\rtf";
constexpr int kSignatureLength = 5;
// The first letter of a control word and this many more characters count; the rest is read
// and dropped.
constexpr int kWordLength = 65;
// File input is read through the file's cache in windows of this size.
constexpr int kWindowSize = 65536;
constexpr int kFileClusterExponent = 16;
constexpr int kFileClusters = 2;
// The role of a picture chunk that the engine turns into a picture of the book; a picture
// chunk of role 0 is dropped.
constexpr int32_t kPictureRole = 2;
constexpr uint8_t kFormatNotGiven = 13;
constexpr size_t kTextBatch = 4096;
// A picture's hex data is walked in pieces of at most this many bytes, the budget polled between.
constexpr int64_t kHexPiece = 65536;

bool IsAsciiLetter(uint8_t byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

bool IsDigit(uint8_t byte) {
    return byte >= '0' && byte <= '9';
}

// The value of a hex digit, -1 for any other byte.
constexpr std::array<int8_t, 256> kHexDigits = [] {
    std::array<int8_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[size_t(b)] = b >= '0' && b <= '9' ? int8_t(b - '0')
                           : b >= 'a' && b <= 'f' ? int8_t(b - 'a' + 10)
                           : b >= 'A' && b <= 'F' ? int8_t(b - 'A' + 10)
                                                  : int8_t(-1);
    return table;
}();

int HexDigit(uint8_t byte) {
    return kHexDigits[byte];
}

// The destinations where a Unicode escape's fallback characters are dropped.
bool CountsSkip(RtfDestination destination) {
    return destination == RtfDestination::kText || destination == RtfDestination::kFontTable ||
           destination == RtfDestination::kAuthor || destination == RtfDestination::kTitle;
}

// An optional "-" and decimal digits, nothing else: the value whole (saturated) and cut to its
// low 16 bits.
bool ReadParameter(std::string_view text, int64_t& whole, int32_t& value) {
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        text.remove_prefix(1);
    if (text.empty())
        return false;
    uint64_t magnitude = 0;
    uint32_t low = 0;
    constexpr uint64_t kMax = uint64_t(std::numeric_limits<int64_t>::max());
    for (const char c : text) {
        if (!IsDigit(uint8_t(c)))
            return false;
        const unsigned digit = unsigned(c - '0');
        magnitude = magnitude > (kMax - digit) / 10 ? kMax : magnitude * 10 + digit;
        low = (low * 10 + digit) & 0xFFFF;
    }
    whole = negative ? -int64_t(magnitude) : int64_t(magnitude);
    value = int32_t(negative ? (0x10000 - low) & 0xFFFF : low);
    return true;
}

}  // namespace

QivRtf::QivRtf() = default;

QivRtf::~QivRtf() {
    Clear();
}

void QivRtf::Clear() {
    memory_ = nullptr;
    position_ = 0;
    size_ = 0;
    window_.clear();
    windowStart_ = windowEnd_ = 0;
    colours_.clear();
    colourMask_ = 7;
    fonts_.clear();
    fontIndex_.clear();
    states_.clear();
    digitsPicture_ = nullptr;
    decoder_.Clear();
}

bool QivRtf::OpenFile(const QivWideString& path) {
    Clear();
    const platform::FileHandle handle = OpenExistingFile(path, false);
    if (handle == platform::kInvalidHandle)
        return true;
    char start[kSignatureLength] = {};
    try {
        file_.Attach(handle, kFileClusterExponent, kFileClusters);
        size_ = file_.Size();
        if (size_ >= kSignatureLength)
            file_.Read(start, kSignatureLength, 0);
    } catch (const QivFileError&) {
        size_ = 0;  // not a file that reads (a folder): it does not open
    }
    if (size_ < kSignatureLength || std::memcmp(start, kSignature, kSignatureLength) != 0) {
        Close();
        return true;
    }
    return false;
}

bool QivRtf::OpenMemory(const void* bytes, int64_t length) {
    Clear();
    if (!bytes || length < kSignatureLength || std::memcmp(bytes, kSignature, kSignatureLength) != 0)
        return true;
    memory_ = static_cast<const uint8_t*>(bytes);
    size_ = length;
    return false;
}

void QivRtf::Close() {
    try {
        file_.Close();
    } catch (const QivFileError&) {
        // The file was only read: a failed sync on closing it loses nothing.
    }
    Clear();
}

// ---- input --------------------------------------------------------------------------------------

uint8_t QivRtf::ByteAt(int64_t position) {
    if (memory_)
        return memory_[position];
    if (position < windowStart_ || position >= windowEnd_)
        Refill(position);
    return window_[size_t(position - windowStart_)];
}

void QivRtf::Refill(int64_t position) {
    window_.resize(kWindowSize);
    const int count = int(std::min<int64_t>(kWindowSize, size_ - position));
    file_.Read(window_.data(), count, position);
    windowStart_ = position;
    windowEnd_ = position + count;
}

// Called with the position on the byte after the backslash, which is there. A control word is
// its letters, then a parameter: an optional "-" and digits, which end at the first other byte
// (so "\u945a" is the character 945 followed by "a"). Of the word only the first letter and 64
// more characters count; the rest is read and dropped. A space that ends it is consumed.
QivRtf::Word QivRtf::ReadWord() {
    Word word;
    const uint8_t first = ByteAt(position_);
    if (!IsAsciiLetter(first)) {
        word.name.assign(1, char(first));
        ++position_;
        return word;
    }
    char text[kWordLength];
    int length = 0;
    const auto take = [&](bool (*accepts)(uint8_t)) {
        for (; !AtEnd() && accepts(ByteAt(position_)); ++position_) {
            if (length < kWordLength)
                text[length++] = char(ByteAt(position_));
            else
                engine_->budget.Step();  // a word can be as long as the input: each byte dropped is a step
        }
    };
    take(IsAsciiLetter);
    const int nameLength = length;
    if (!AtEnd() && ByteAt(position_) == '-') {
        if (length < kWordLength)
            text[length++] = '-';
        ++position_;
    }
    take(IsDigit);
    if (!AtEnd() && ByteAt(position_) == ' ')
        ++position_;
    word.name.assign(text, size_t(nameLength));
    const std::string_view parameter(text + nameLength, size_t(length - nameLength));
    word.hasParameter = ReadParameter(parameter, word.whole, word.value);
    return word;
}

// ---- the parse ----------------------------------------------------------------------------------

bool RtfParse(QivRtf& rtf, QivImport& engine) {
    return rtf.Parse(engine);
}

void QivRtf::Start(QivImport& engine) {
    engine_ = &engine;
    engine.Reset();
    lastFontSize_ = 0;
    lastColour_ = -1;
    lastBold_ = lastUnderline_ = lastItalic_ = 0;
    states_.clear();
    QivRtfState bottom;
    bottom.codePage = int32_t(platform::kAnsiCodePage);
    states_.push_back(bottom);
    author_.clear();
    title_.clear();
    text_.clear();
    defaultLanguage_ = 0;
    engine.AppendMarker(kMarkerMarkupFollows);
    position_ = 0;
    hexValue_ = 0;
    digitsPicture_ = nullptr;
    digits_ = 0;
}

bool QivRtf::Parse(QivImport& engine) {
    Start(engine);
    bool failed = false;
    while (!failed && !AtEnd()) {
        // Cancel reaches the parse through the budget's poll, every so many steps of it.
        engine.budget.Step();
        const uint8_t byte = ByteAt(position_);
        switch (byte) {
        case '{':
            failed = OpenGroup();
            ++position_;
            break;
        case '}':
            groupStart_ = false;
            CloseGroup();
            ++position_;
            break;
        case '\\':
            if (++position_ < size_)
                failed = Translate(ReadWord(), std::exchange(groupStart_, false));
            break;
        case '\r':
        case '\n':
            ++position_;
            break;
        default:
            groupStart_ = false;
            if (Current().destination == RtfDestination::kPicture) {
                ReadPictureHex();
                break;
            }
            if (Current().hexMode > 0)
                TakeHexDigit(byte);
            else
                HandleByte(byte);
            ++position_;
            break;
        }
    }
    if (failed)
        FlushText();  // what came before the failure stays with the engine
    else
        Finish();
    return failed;
}

void QivRtf::Finish() {
    FlushPendingLead();
    FlushText();
    QivRtfState& state = Current();
    state.bold = state.underline = state.italic = 0;
    state.fontSize = 0;
    if (lastItalic_)
        engine_->AppendMarker(kMarkerItalicOff);
    if (lastUnderline_)
        engine_->AppendMarker(kMarkerUnderlineOff);
    if (lastBold_)
        engine_->AppendMarker(kMarkerBoldOff);
    lastItalic_ = lastUnderline_ = lastBold_ = 0;
    for (const QivRtfState& open : states_)
        if (open.picture)
            open.picture->Shrink();
    engine_->bookTitle = QivWideString(std::u16string_view(title_));
    engine_->authors = QivWideString(std::u16string_view(author_));
    // The writer's default language: Word sets it from the user's settings, so it suggests the
    // book's language without declaring it for the text.
    engine_->suggestedLanguage = QivWideString::FromAnsiString(RtfLanguageCode(defaultLanguage_));
}

// ---- groups -------------------------------------------------------------------------------------

bool QivRtf::OpenGroup() {
    FlushPendingLead();
    Current().skipCount = 0;
    if (int(states_.size()) - 1 >= kMaxGroupDepth)
        return true;
    QivRtfState state = Current();
    state.footnoteOpen = false;
    state.maySkipUnlisted = true;
    states_.push_back(state);
    groupStart_ = true;
    return false;
}

void QivRtf::CloseGroup() {
    FlushPendingLead();
    // A pending fallback count ends with its group; cleared first, it cannot eat the braces
    // that close a footnote.
    Current().skipCount = 0;
    if (Current().footnoteOpen)
        CloseFootnote();
    if (states_.size() < 2)
        return;  // a surplus right brace
    QivImportBin* picture = Current().picture;
    states_.pop_back();
    if (picture && picture != Current().picture)
        picture->Shrink();  // its hex data is complete
}

void QivRtf::CloseFootnote() {
    FlushText();
    char16_t last = 0;
    while (engine_->PeekLastWideChar(last) == 0 && last == u' ')
        engine_->DropLastWideChar();
    HandleText(u'}');
    HandleText(u'}');
    HandleText(u' ');
    Current().footnoteOpen = false;
}

// ---- control words ------------------------------------------------------------------------------

// "\*" marks the control word right after it, and only at the start of a group: an unlisted
// word so marked skips the group. (Mid-group, as some writers put "\*\cs7" before a run of
// text, it marks nothing, and the text stays.)
bool QivRtf::Translate(const Word& word, bool firstInGroup) {
    QivRtfState& state = Current();
    const bool marked = std::exchange(state.marked, false);
    const RtfKeyword* row = FindRtfKeyword(word.name, word.hasParameter, word.value);
    if (!row) {
        if (marked && state.maySkipUnlisted)
            state.destination = RtfDestination::kSkipped;
        return false;
    }
    const int32_t value = row->alwaysDefault || !word.hasParameter ? row->defaultValue : word.value;
    const bool skipped = state.destination == RtfDestination::kSkipped;
    switch (row->kind) {
    case RtfKind::kCharacter:
        state.skipCount = 0;
        HandleText(char16_t(row->action));
        break;
    case RtfKind::kDestination:
        state.destination = RtfDestination::kSkipped;
        break;
    case RtfKind::kProperty:
        if (!skipped)
            SetProperty(RtfAction(row->action), value);
        break;
    case RtfKind::kSpecial:
        if (RtfAction(row->action) == RtfAction::kBin)
            return SkipBinary(word);
        if (RtfAction(row->action) == RtfAction::kMarked)
            state.marked = firstInGroup;
        if (!skipped)
            DoSpecial(RtfAction(row->action), value);
        break;
    }
    return false;
}

void QivRtf::SetProperty(RtfAction action, int32_t value) {
    QivRtfState& state = Current();
    if (action == RtfAction::kBold)
        state.bold = uint8_t(value);
    else if (action == RtfAction::kItalic)
        state.italic = uint8_t(value);
    else if (action == RtfAction::kUnderline)
        state.underline = uint8_t(value);
}

// The bytes are skipped, never stored; their count is taken whole.
bool QivRtf::SkipBinary(const Word& word) {
    const int64_t count = word.hasParameter ? std::max<int64_t>(word.whole, 0) : 0;
    if (count > size_ - position_)
        return true;
    position_ += count;
    return false;
}

void QivRtf::DoSpecial(RtfAction action, int32_t value) {
    QivRtfState& state = Current();
    switch (action) {
    case RtfAction::kHex:
        state.hexMode = 2;
        hexValue_ = 0;
        break;
    case RtfAction::kAnsiCodePage:
        state.codePage = value;
        break;
    case RtfAction::kDefaultLanguage:
        defaultLanguage_ = value;
        break;
    case RtfAction::kUnicode:
        state.skipCount = 0;
        HandleText(char16_t(value));
        state.skipCount = state.unicodeSkip;
        break;
    case RtfAction::kFontTable:
        state.destination = RtfDestination::kFontTable;
        state.font = -1;
        break;
    case RtfAction::kFont:
        SelectFont(value);
        break;
    case RtfAction::kFontCharset:
        if (state.destination == RtfDestination::kFontTable && state.font >= 0)
            RtfCharsetCodePage(value, fonts_[size_t(state.font)].codePage);
        break;
    case RtfAction::kAlign:
        SetAlignment(value);
        break;
    case RtfAction::kInfo:
        state.destination = RtfDestination::kInfo;
        break;
    case RtfAction::kAuthor:
    case RtfAction::kTitle:
        OpenInfoField(action);
        break;
    case RtfAction::kUnicodeSkip:
        state.unicodeSkip = value;
        break;
    case RtfAction::kFootnote:
        OpenFootnote();
        break;
    case RtfAction::kUpr:
        state.suppressed = true;
        break;
    case RtfAction::kUd:
        state.suppressed = false;
        break;
    case RtfAction::kPlain:
        state.bold = state.underline = state.italic = 0;
        state.fontSize = 24;
        if (!colours_.empty())
            state.colour = int32_t(colours_.front());
        break;
    case RtfAction::kFontSize:
        state.fontSize = value;
        break;
    case RtfAction::kColourTable:
        state.destination = RtfDestination::kColourTable;
        break;
    case RtfAction::kRed:
        SetColourComponent(16, 4, value);
        break;
    case RtfAction::kGreen:
        SetColourComponent(8, 2, value);
        break;
    case RtfAction::kBlue:
        SetColourComponent(0, 1, value);
        break;
    case RtfAction::kColour:
        SelectColour(value);
        break;
    case RtfAction::kPicture:
        OpenPicture();
        break;
    case RtfAction::kPictureFormat:
        if (state.destination == RtfDestination::kPicture && state.picture)
            state.picture->subKind = uint8_t(value);
        break;
    default:
        break;
    }
}

void QivRtf::SelectFont(int32_t number) {
    QivRtfState& state = Current();
    auto found = fontIndex_.find(number);
    if (state.destination == RtfDestination::kFontTable) {
        if (found == fontIndex_.end()) {
            QivRtfFont font;
            font.number = number;
            fonts_.push_back(font);
            found = fontIndex_.emplace(number, int(fonts_.size()) - 1).first;
        }
        state.font = found->second;
        return;
    }
    state.font = found == fontIndex_.end() ? -1 : found->second;
    if (state.font >= 0 && fonts_[size_t(state.font)].codePage != 0)
        state.codePage = fonts_[size_t(state.font)].codePage;
}

// A second change of alignment within one line starts a new line.
void QivRtf::SetAlignment(int32_t value) {
    QivRtfState& state = Current();
    if (state.destination == RtfDestination::kText && value != state.alignment) {
        if (state.alignmentChanged) {
            state.skipCount = 0;
            HandleText(u'\n');
        }
        state.alignmentChanged = true;
    }
    state.alignment = uint8_t(value);
}

void QivRtf::OpenInfoField(RtfAction action) {
    QivRtfState& state = Current();
    if (state.destination != RtfDestination::kInfo)
        return;
    if (action == RtfAction::kAuthor) {
        state.destination = RtfDestination::kAuthor;
        author_.clear();
    } else {
        state.destination = RtfDestination::kTitle;
        title_.clear();
    }
}

// A footnote stands inline: " {{", its text, "}} ".
void QivRtf::OpenFootnote() {
    QivRtfState& state = Current();
    if (state.footnoteOpen)
        return;
    state.footnoteOpen = true;
    HandleText(u' ');
    HandleText(u'{');
    HandleText(u'{');
}

// A component already set in the last entry opens a new entry.
void QivRtf::SetColourComponent(int shift, uint8_t bit, int32_t value) {
    if (Current().destination != RtfDestination::kColourTable)
        return;
    if (colourMask_ & bit) {
        colours_.push_back(0);
        colourMask_ = 0;
    }
    colours_.back() |= uint32_t(value & 0xFF) << shift;
    colourMask_ |= bit;
}

void QivRtf::SelectColour(int32_t number) {
    QivRtfState& state = Current();
    if (number == 0)
        state.colour = -1;
    else if (size_t(number) <= colours_.size())
        state.colour = int32_t(colours_[size_t(number) - 1]);
}

void QivRtf::OpenPicture() {
    QivRtfState& state = Current();
    state.destination = RtfDestination::kPicture;
    state.maySkipUnlisted = false;
    FlushText();
    state.picture = engine_->AppendChunk(kChunkPicture, kFormatNotGiven, kPictureRole, QivWideString());
}

// ---- characters ---------------------------------------------------------------------------------

// A run of hex digits, blanks and line ends in a picture group; other bytes are skipped. The
// run is walked in the spans that the input holds at once (a file's window), at most kHexPiece
// bytes each with a poll of the budget after each (a run can be most of the input); its digits
// go into the picture, high nibble first.
void QivRtf::ReadPictureHex() {
    const QivRtfState& state = Current();
    if (HexDigit(ByteAt(position_)) < 0) {
        ++position_;
        return;
    }
    QivImportBin* picture = state.picture && state.picture->value == kPictureRole ? state.picture : nullptr;
    if (picture && picture != digitsPicture_) {
        digitsPicture_ = picture;
        digits_ = int64_t(picture->used) * 2;
    }
    while (!AtEnd()) {
        ByteAt(position_);  // brings the span into the window
        const uint8_t* span = memory_ ? memory_ + position_ : window_.data() + (position_ - windowStart_);
        const int64_t length = std::min<int64_t>((memory_ ? size_ : windowEnd_) - position_, kHexPiece);
        int64_t i = 0;
        for (; i < length; ++i) {
            const int digit = HexDigit(span[i]);
            if (digit < 0) {
                if (span[i] == ' ' || span[i] == '\r' || span[i] == '\n')
                    continue;
                break;
            }
            if (!picture || ((digits_ >> 1) >= picture->capacity && !GrowPicture(picture))) {
                picture = nullptr;
                continue;
            }
            picture->bytes[size_t(digits_ >> 1)] |= uint8_t((digits_ & 1) ? digit : digit << 4);
            ++digits_;
        }
        if (picture)
            picture->used = int32_t((digits_ + 1) / 2);
        position_ += i;
        if (i < length)
            return;
        engine_->budget.Poll();
    }
}

// Room for the next hex digit; a picture whose data would pass the engine's picture limit is
// dropped instead (its chunk keeps no bytes and no role), and false is returned.
bool QivRtf::GrowPicture(QivImportBin* picture) {
    const int64_t limit = std::min<int64_t>(engine_->pictureLimit, std::numeric_limits<int32_t>::max());
    if ((digits_ >> 1) >= limit) {
        picture->Resize(0);
        picture->value = 0;
        digitsPicture_ = nullptr;
        return false;
    }
    picture->used = int32_t((digits_ + 1) / 2);  // what the resize keeps
    const int64_t grown = std::min<int64_t>(std::max<int64_t>(int64_t(picture->capacity) * 2, 4096), limit);
    // The old bytes stay until the new ones hold them: the heap's room for the new is asked first.
    engine_->budget.CheckRoomFor(uint64_t(grown));
    picture->Resize(int(grown));
    return true;
}

void QivRtf::TakeHexDigit(uint8_t byte) {
    QivRtfState& state = Current();
    hexValue_ = ((hexValue_ << 4) + std::max(HexDigit(byte), 0)) & 0xFFF;
    if (--state.hexMode == 0)
        HandleByte(uint8_t(hexValue_ & 0xFF));
}

// RTF counts a Unicode escape's fallback in bytes, so the skip count takes bytes here, before a
// double-byte character is put together.
void QivRtf::HandleByte(uint8_t byte) {
    QivRtfState& state = Current();
    if (state.skipCount > 0 && CountsSkip(state.destination)) {
        --state.skipCount;
        return;
    }
    char16_t units[2];
    const int count = decoder_.Feed(state.codePage, byte, units);
    for (int i = 0; i < count; ++i)
        HandleChar(units[i]);
}

// A character that does not come from a byte: a lead byte still waiting gets no trail.
void QivRtf::HandleText(char16_t unit) {
    FlushPendingLead();
    HandleChar(unit);
}

void QivRtf::FlushPendingLead() {
    char16_t unit = 0;
    if (decoder_.Flush(unit))
        HandleChar(unit);
}

void QivRtf::HandleChar(char16_t unit) {
    if (unit >= 0xF020 && unit <= 0xF0FF)
        unit = RtfSymbolChar(uint8_t(unit & 0xFF));
    QivRtfState& state = Current();
    if (CountsSkip(state.destination) && state.skipCount > 0) {
        --state.skipCount;
        return;
    }
    switch (state.destination) {
    case RtfDestination::kText:
        PutText(state, unit);
        break;
    case RtfDestination::kFontTable:
        if (state.font >= 0) {
            QivRtfFont& font = fonts_[size_t(state.font)];
            font.name += unit;
            font.symbol = 0;
        }
        break;
    case RtfDestination::kAuthor:
        if (unit >= 0x20)
            author_ += unit;
        break;
    case RtfDestination::kTitle:
        if (unit >= 0x20)
            title_ += unit;
        break;
    default:
        break;
    }
}

void QivRtf::PutText(QivRtfState& state, char16_t unit) {
    if (unit == u'\n')
        state.alignmentChanged = false;
    if (state.font >= 0) {
        QivRtfFont& font = fonts_[size_t(state.font)];
        if (font.symbol == 0)
            font.symbol = font.name.starts_with(u"Symbol") ? 2 : 1;
        if (font.symbol == 2 && unit >= 0x20 && unit <= 0xFF)
            unit = RtfSymbolChar(uint8_t(unit));
    }
    if (state.suppressed)
        return;
    FlushStyle(state);
    text_ += unit;
    if (text_.size() >= kTextBatch)
        FlushText();
}

// Text goes to the engine in batches: one unit at a time costs a call into the chain each.
void QivRtf::FlushText() {
    engine_->AppendWideChars(text_.data(), int(text_.size()));
    text_.clear();
}

// Markers for what changed since the last character: styles off, styles on, size, colour.
void QivRtf::FlushStyle(const QivRtfState& state) {
    if (state.italic == lastItalic_ && state.underline == lastUnderline_ && state.bold == lastBold_ &&
        state.fontSize == lastFontSize_ && state.colour == lastColour_)
        return;
    FlushText();
    if (!state.italic && lastItalic_)
        engine_->AppendMarker(kMarkerItalicOff);
    if (!state.underline && lastUnderline_)
        engine_->AppendMarker(kMarkerUnderlineOff);
    if (!state.bold && lastBold_)
        engine_->AppendMarker(kMarkerBoldOff);
    if (state.bold && state.bold != lastBold_)
        engine_->AppendMarker(kMarkerBoldOn);
    if (state.underline && state.underline != lastUnderline_)
        engine_->AppendMarker(kMarkerUnderlineOn);
    if (state.italic && state.italic != lastItalic_)
        engine_->AppendMarker(kMarkerItalicOn);
    if (state.fontSize != lastFontSize_)
        engine_->AppendChunk(kChunkMarker, kItemFontSize, state.fontSize, QivWideString());
    if (state.colour != lastColour_)
        engine_->AppendChunk(kChunkMarker, kItemNumber, state.colour, QivWideString());
    lastItalic_ = state.italic;
    lastUnderline_ = state.underline;
    lastBold_ = state.bold;
    lastFontSize_ = state.fontSize;
    lastColour_ = state.colour;
}
