/*
 * Holds the table of settings and the logic that stores a setting, marks what it affects and tells
 * the listeners. The same row lists expand into the field table, the setters and the access by id,
 * so a setting is described in one place. A setter goes through Store, which may refuse the value,
 * then Raise, which sets change flags, and NotifyChanges, which fires an event for each flag set.
 * While HoldCount is above zero the flags only collect, and EndHold lets them out.
 */
#include "book/options.h"

#include <iterator>

#include "common/text/wide_text.h"

namespace {

// The default column holds numbers for numeric settings and texts for text settings.
constexpr double DefaultNumber(int value) { return value; }
// The overloads let one row macro fill both default columns: a number leaves the text column null,
// and a text leaves the number column 0.
constexpr double DefaultNumber(double value) { return value; }
constexpr double DefaultNumber(const char*) { return 0; }
constexpr const char* DefaultText(int) { return nullptr; }
constexpr const char* DefaultText(double) { return nullptr; }
constexpr const char* DefaultText(const char* text) { return text; }

using enum QivOptionTrait;

// QivOptionFieldOf and Store index this array by id, so the rows must stand in the order of the
// QivOptionId values: the settings first, then the plain rows.
constexpr QivOptionField kFields[] = {
#define QIV_OPTION_ROW(kind, name, def, change, traits, fileId, stored)                                       \
    {#name, QivOptionId::name, QivOptionKind::kind, QivOptionChange::change, uint8_t(traits), \
     DefaultNumber(def), DefaultText(def), fileId, QivOptionKind::stored},
    QIV_OPTIONS_SETTINGS(QIV_OPTION_ROW) QIV_OPTIONS_PLAIN(QIV_OPTION_ROW)
#undef QIV_OPTION_ROW
};
// Catches a missing or surplus row, but not two rows that have changed places.
static_assert(std::size(kFields) == size_t(QivOptionId::Count));

constexpr int64_t kMegabyte = 0x100000;
constexpr int64_t kGigabyte = 0x40000000;

// Being no template, this overload wins for wide strings; other types use operator== below.
bool SameValue(const QivWideString& a, const QivWideString& b)
{
    return WideCompare(a.CStr(), a.Length(), b.CStr(), b.Length()) == 0;
}

template <class T>
bool SameValue(const T& a, const T& b)
{
    return a == b;
}

}  // namespace

std::span<const QivOptionField> QivOptionFields()
{
    return kFields;
}

const QivOptionField& QivOptionFieldOf(QivOptionId id)
{
    // There is no range check: the id must be a real row, below Count.
    return kFields[int(id)];
}

const QivOptionField* QivOptionFieldByName(std::string_view name)
{
    for (const QivOptionField& f : kFields) {
        if (name == f.Name)
            return &f;
    }
    return nullptr;
}

int32_t QivCachePages(int32_t choice)
{
    // A choice outside the table, negative ones included, falls back to the first entry.
    if (choice < 0 || choice >= kQivCachePageChoices)
        choice = 0;
    return kQivCachePages[choice];
}

// ---- setters ------------------------------------------------------------------------------

template <class T>
void QivOptions::Store(QivOptionId id, T& field, const T& value)
{
    // The order matters: a closed gate refuses the value before anything is compared or stored, so
    // neither the field nor a flag changes.
    const QivOptionField& f = kFields[int(id)];
    if (f.Has(Gated) && !GateOpen())
        return;
    // Only rows with this trait stay quiet for an equal value; the others raise their change each
    // time they are set.
    if (f.Has(OnlyChanges) && SameValue(field, value))
        return;
    // The value may be a reference to the field itself; then the copy is skipped but the change is
    // still raised.
    if (&field != &value)
        field = value;
    Raise(f.Change);
}

#define QIV_OPTION_SETTER(kind, name, def, change, traits, fileId, stored)     \
    void QivOptions::Set##name(QivOptionParam_##kind value)    \
    {                                                          \
        Store<QivOptionType_##kind>(QivOptionId::name, name, value); \
    }
// Expands to one setter per settings row. Plain rows get none, which is why SetInt stores them
// directly.
QIV_OPTIONS_SETTINGS(QIV_OPTION_SETTER)
#undef QIV_OPTION_SETTER

void QivOptions::Raise(QivOptionChange change)
{
    switch (change) {
    case QivOptionChange::None:
        return;
    case QivOptionChange::General:
        Changed();
        return;
    case QivOptionChange::Color:
        ColorChanged();
        return;
    case QivOptionChange::PropStyle:
        PropStyleChanged();
        return;
    case QivOptionChange::FixStyle:
        FixStyleChanged();
        return;
    case QivOptionChange::BookStyle:
        BookStyleChanged();
        return;
    case QivOptionChange::Layout:
        LayoutChanged();
        return;
    case QivOptionChange::Antialiasing:
        // Both scroll styles are marked whether shown or not, and LayoutChanged then notifies once
        // for all the flags together.
        ChangeFlags[kPropStyle] = 1;
        ChangeFlags[kFixStyle] = 1;
        LayoutChanged();
        return;
    case QivOptionChange::Speed:
        Changed();
        // The speed event has no flag: it fires at once, even while a hold delays the general
        // change.
        SpeedChanged();
        return;
    case QivOptionChange::Scrolling:
        Changed();
        // Fired directly with the new value, so a hold does not delay this event either.
        Fire(OnScrollingChange, Scrolling);
        return;
    }
}

// ---- flag raisers and the notifier --------------------------------------------------------

void QivOptions::Changed()
{
    ChangeFlags[kGeneral] = 1;
    NotifyChanges();
}

void QivOptions::ColorChanged()
{
    ChangeFlags[kColor] = 1;
    ChangeFlags[kGeneral] = 1;
    NotifyChanges();
}

// A style that the current view shows needs the text laid out again.
void QivOptions::StyleChanged(Flag flag, bool shown)
{
    ChangeFlags[flag] = 1;
    // A style that is not on view sets only its own flag, so no new layout is asked for.
    if (shown) {
        ChangeFlags[kLayout] = 1;
        ChangeFlags[kGeneral] = 1;
    }
    NotifyChanges();
}

void QivOptions::PropStyleChanged()
{
    // The three style tests exclude each other: a nonzero BookMode shows the book style, otherwise
    // ScrollProportional chooses between the proportional and the fixed style.
    StyleChanged(kPropStyle, BookMode == 0 && ScrollProportional != 0);
}

void QivOptions::FixStyleChanged()
{
    StyleChanged(kFixStyle, BookMode == 0 && ScrollProportional == 0);
}

void QivOptions::BookStyleChanged()
{
    StyleChanged(kBookStyle, BookMode != 0);
}

void QivOptions::LayoutChanged()
{
    ChangeFlags[kLayout] = 1;
    ChangeFlags[kGeneral] = 1;
    NotifyChanges();
}

void QivOptions::ChangedAll()
{
    for (uint8_t& f : ChangeFlags)
        f = 1;
    NotifyChanges();
}

void QivOptions::ChangedAllButLayout()
{
    for (uint8_t& f : ChangeFlags)
        f = 1;
    // Cleared before NotifyChanges runs, so the layout event is left out of this round.
    ChangeFlags[kLayout] = 0;
    NotifyChanges();
}

void QivOptions::SpeedChanged()
{
    Fire(OnSpeedChange, 0);
}

void QivOptions::Fire(const QivOptionsEvent& event, int value)
{
    if (event.Code)
        event.Code(event.Owner, value);
}

void QivOptions::NotifyChanges()
{
    // The flags stay set during a hold, so many changes of one sort end as a single event.
    if (HoldCount > 0)
        return;
    struct Turn {
        Flag flag;
        QivOptionsEvent QivOptions::*event;
    };
    // The order of the rows is the order of the events: the general change comes first and colour
    // last.
    static constexpr Turn kOrder[] = {
        {kGeneral, &QivOptions::OnChange},
        {kPropStyle, &QivOptions::OnPropStyleChange},
        {kFixStyle, &QivOptions::OnFixStyleChange},
        {kBookStyle, &QivOptions::OnBookStyleChange},
        {kLayout, &QivOptions::OnLayoutChange},
        {kColor, &QivOptions::OnColorChange},
    };
    for (const Turn& t : kOrder) {
        if (!ChangeFlags[t.flag])
            continue;
        // Cleared before the event fires, so a listener that changes a setting can set the flag
        // again. The nested NotifyChanges then delivers what is pending, and this loop finds those
        // flags cleared and does not repeat them.
        ChangeFlags[t.flag] = 0;
        // A copy: the event may change the record, its own closure included.
        QivOptionsEvent event = this->*t.event;
        Fire(event, 1);
    }
}

void QivOptions::EndHold()
{
    // Holds nest: with two open, the first EndHold takes the count from 2 to 1 and nothing fires;
    // the second reaches 0 and releases the flags. The test keeps a surplus call from going below
    // zero.
    if (HoldCount > 0)
        --HoldCount;
    NotifyChanges();
}

// ---- gated getters and computed values ----------------------------------------------------

uint8_t QivOptions::GetReadingMode() const
{
    // Mode 3 is reported even with the gate closed; the other modes then read as 0.
    if (GateOpen() || ReadingMode == 3)
        return ReadingMode;
    return 0;
}

// With the gate closed these getters return a fixed value and leave the field alone, so the stored
// choice shows again once the gate opens. The fixed value is 1 for the scroll mode and the text
// movement, and 0 for the rest.
uint8_t QivOptions::GetScrollAntialiasing() const { return GateOpen() ? ScrollAntialiasing : 0; }
uint8_t QivOptions::GetBookAntialiasing() const { return GateOpen() ? BookAntialiasing : 0; }
uint8_t QivOptions::GetAntiFlicker() const { return GateOpen() ? AntiFlicker : 0; }
uint8_t QivOptions::GetScrollMode() const { return GateOpen() ? ScrollMode : 1; }
uint8_t QivOptions::GetSuperScroll() const { return GateOpen() ? SuperScroll : 0; }
uint8_t QivOptions::GetTextCrop() const { return GateOpen() ? TextCrop : 0; }
uint8_t QivOptions::GetTextMovement() const { return GateOpen() ? TextMovement : 1; }

int64_t QivOptions::GetDiskCacheBytes() const
{
    // Held before shifting: a shift of 64 or more, or a negative one, is not defined.
    if (DiskCache <= 0)
        return kMegabyte;
    if (DiskCache >= 10)
        return kGigabyte;
    // Here the exponent is 1 to 9: a DiskCache of 3 gives 8 MB and 9 gives 512 MB; 10 and above
    // give the 1 GB returned earlier.
    return kMegabyte << DiskCache;
}

// ---- access by table row ------------------------------------------------------------------
// Every row expands to one case; the overloads below pick what fits the row's kind, and a row
// of another kind reads as 0 or empty and ignores the value.

namespace {

int64_t AsInt(int32_t v) { return v; }
int64_t AsInt(uint8_t v) { return v; }
int64_t AsInt(uint32_t v) { return v; }
// A double lands here and reads as 0: the template fits it exactly, while the overloads above
// would need a conversion.
template <class T>
int64_t AsInt(const T&) { return 0; }

double AsDouble(double v) { return v; }
template <class T>
double AsDouble(const T&) { return 0; }

const QivWideString& AsWide(const QivWideString& v) { return v; }
template <class T>
const QivWideString& AsWide(const T&)
{
    // Static, because the caller receives a reference that must outlive this call.
    static const QivWideString kEmpty;
    return kEmpty;
}

const std::string& AsAnsi(const std::string& v) { return v; }
template <class T>
const std::string& AsAnsi(const T&)
{
    static const std::string kEmpty;
    return kEmpty;
}

// Integers narrow to the field's width as the field stores them.
void SetWith(QivOptions& o, void (QivOptions::*set)(int32_t), int64_t v) { (o.*set)(int32_t(v)); }
// Only the low byte is kept: 256 becomes 0.
void SetWith(QivOptions& o, void (QivOptions::*set)(uint8_t), int64_t v) { (o.*set)(uint8_t(v)); }
void SetWith(QivOptions& o, void (QivOptions::*set)(uint32_t), int64_t v) { (o.*set)(uint32_t(v)); }
void SetWith(QivOptions& o, void (QivOptions::*set)(double), double v) { (o.*set)(v); }
void SetWith(QivOptions& o, void (QivOptions::*set)(const QivWideString&), const QivWideString& v)
{
    (o.*set)(v);
}
void SetWith(QivOptions& o, void (QivOptions::*set)(const std::string&), const std::string& v)
{
    (o.*set)(v);
}
// Takes each pairing of setter and value that no overload above fits exactly. An integer given to
// a double setting ends here and is ignored, because the template needs no conversion and so wins.
template <class Setter, class V>
void SetWith(QivOptions&, Setter, const V&) {}

}  // namespace

#define QIV_OPTION_CASE_GET(as)                                                           \
    switch (id) {                                                                         \
        QIV_OPTIONS_SETTINGS(QIV_OPTION_GET_ROW) QIV_OPTIONS_PLAIN(QIV_OPTION_GET_ROW)    \
    default:                                                                              \
        return as(0);                                                                     \
    }
// QIV_OPTION_AS is resolved where the row expands, so each getter defines it just before its
// switch and removes it after. The row reads the field itself, so the fixed values of the gated
// getters do not apply.
#define QIV_OPTION_GET_ROW(kind, name, def, change, traits, fileId, stored) \
    case QivOptionId::name:                                 \
        return QIV_OPTION_AS(name);

int64_t QivOptions::GetInt(QivOptionId id) const
{
#define QIV_OPTION_AS AsInt
    QIV_OPTION_CASE_GET(AsInt)
#undef QIV_OPTION_AS
}

double QivOptions::GetDouble(QivOptionId id) const
{
#define QIV_OPTION_AS AsDouble
    QIV_OPTION_CASE_GET(AsDouble)
#undef QIV_OPTION_AS
}

const QivWideString& QivOptions::GetWide(QivOptionId id) const
{
#define QIV_OPTION_AS AsWide
    QIV_OPTION_CASE_GET(AsWide)
#undef QIV_OPTION_AS
}

const std::string& QivOptions::GetAnsi(QivOptionId id) const
{
#define QIV_OPTION_AS AsAnsi
    QIV_OPTION_CASE_GET(AsAnsi)
#undef QIV_OPTION_AS
}

#undef QIV_OPTION_GET_ROW
#undef QIV_OPTION_CASE_GET

// Settings go through their setters; the go-to-position values are stored as they are.
#define QIV_OPTION_SET_ROW(kind, name, def, change, traits, fileId, stored) \
    case QivOptionId::name:                                 \
        SetWith(*this, &QivOptions::Set##name, value);      \
        return;
// Assigns without the gate, the comparison or any event. The cast from an integer means that plain
// rows must be of a numeric kind.
#define QIV_OPTION_STORE_ROW(kind, name, def, change, traits, fileId, stored) \
    case QivOptionId::name:                                   \
        name = QivOptionType_##kind(value);                   \
        return;

void QivOptions::SetInt(QivOptionId id, int64_t value)
{
    switch (id) {
        QIV_OPTIONS_SETTINGS(QIV_OPTION_SET_ROW)
        QIV_OPTIONS_PLAIN(QIV_OPTION_STORE_ROW)
    default:
        return;
    }
}

void QivOptions::SetDouble(QivOptionId id, double value)
{
    // Plain rows are not expanded here or in the two setters below, so their ids reach the default
    // and the value is dropped.
    switch (id) {
        QIV_OPTIONS_SETTINGS(QIV_OPTION_SET_ROW)
    default:
        return;
    }
}

void QivOptions::SetWide(QivOptionId id, const QivWideString& value)
{
    switch (id) {
        QIV_OPTIONS_SETTINGS(QIV_OPTION_SET_ROW)
    default:
        return;
    }
}

void QivOptions::SetAnsi(QivOptionId id, const std::string& value)
{
    switch (id) {
        QIV_OPTIONS_SETTINGS(QIV_OPTION_SET_ROW)
    default:
        return;
    }
}

#undef QIV_OPTION_SET_ROW
#undef QIV_OPTION_STORE_ROW

// Works through the ordinary setters in table order. Gated settings therefore keep their values
// while the gate is closed, and events fire along the way unless a hold is open.
void QivOptions::ApplyFactoryDefaults()
{
    for (const QivOptionField& f : kFields) {
        if (f.Has(NotSaved))
            continue;
        switch (f.Kind) {
        case QivOptionKind::Int:
        case QivOptionKind::Byte:
        case QivOptionKind::Color:
            // Integer defaults pass through a double without loss, since a double holds every
            // 32-bit integer exactly.
            SetInt(f.Id, int64_t(f.DefaultNumber));
            break;
        case QivOptionKind::Double:
            SetDouble(f.Id, f.DefaultNumber);
            break;
        case QivOptionKind::Wide:
            // Wide settings are reset to empty; the text column is read for Ansi rows only.
            SetWide(f.Id, QivWideString());
            break;
        case QivOptionKind::Ansi:
            // A std::string is built from this pointer, so an Ansi row must have a text default; a
            // number there would leave it null.
            SetAnsi(f.Id, f.DefaultText);
            break;
        case QivOptionKind::None:
            break;
        }
    }
}
