#pragma once
// The record of reading settings. Every setter stores one value and raises change flags; the
// notifier lowers the raised flags and calls the owner's matching events. A hold counter lets
// the owner batch many changes so that each affected event fires once at the end. Under the
// speed priority the gated settings read as fixed values and their setters ignore new values.
// The fields themselves, their defaults and what each setter raises are listed once, in
// book/options_fields.h.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "book/options_fields.h"
#include "common/text/wide_string.h"

using QivColor = uint32_t;  // 0x00BBGGRR

enum class QivOptionKind : uint8_t { Int, Byte, Color, Double, Wide, Ansi, None };

// What a setter raises once it has stored its value.
enum class QivOptionChange : uint8_t {
    None,          // nothing (values without setter)
    General,       // G
    Color,         // C and G
    PropStyle,     // P; L and G too while the scroll view shows the proportional style
    FixStyle,      // F; L and G too while the scroll view shows the fixed-width style
    BookStyle,     // B; L and G too in the book view
    Layout,        // L and G
    Antialiasing,  // P, F, L and G
    Speed,         // G, then the speed event at once
    Scrolling,     // G, then the scrolling event at once with the new value
};

enum class QivOptionTrait : uint8_t {
    Gated = 1,        // under the speed priority the setter ignores new values, the getter a fixed one
    PerBook = 2,      // the open book's own options may hold it
    NotSaved = 4,     // run state or the open book's information
    OnlyChanges = 8,  // an equal value raises nothing
    BookOnly = 16,    // kept in a book's "Options" alone, never in the configuration
};
constexpr uint8_t operator|(QivOptionTrait a, QivOptionTrait b) { return uint8_t(uint8_t(a) | uint8_t(b)); }

enum class QivOptionId : int {
#define QIV_OPTION_ID(kind, name, def, change, traits, fileId, stored) name,
    QIV_OPTIONS_SETTINGS(QIV_OPTION_ID) QIV_OPTIONS_PLAIN(QIV_OPTION_ID)
#undef QIV_OPTION_ID
        Count
};

// One row of the field table.
struct QivOptionField {
    const char* Name;  // the setting's name, as the setter is named after it
    QivOptionId Id;
    QivOptionKind Kind;
    QivOptionChange Change;
    uint8_t Traits;             // QivOptionTrait bits
    double DefaultNumber;       // Int, Byte, Color and Double settings
    const char* DefaultText;    // Ansi and Wide settings ("" for every Wide one)
    uint32_t FileId;            // child ID in the configuration file and a book's "Options"; 0 none
    QivOptionKind Stored;       // how the value is stored under FileId

    bool Has(QivOptionTrait trait) const { return (Traits & uint8_t(trait)) != 0; }
};

// Every row in storage order.
std::span<const QivOptionField> QivOptionFields();
const QivOptionField& QivOptionFieldOf(QivOptionId id);
// Null when no setting has that name.
const QivOptionField* QivOptionFieldByName(std::string_view name);

// Screen counts of the page cache, indexed by the CacheSize choice.
inline constexpr int kQivCachePageChoices = 16;
inline constexpr int32_t kQivCachePages[kQivCachePageChoices] = {
    1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256};
// The screen count of a cache choice; a choice outside the table counts as choice 0, as the
// option page resets it.
int32_t QivCachePages(int32_t choice);

// An owner event: code and the object it serves. The six flag events receive 1, the scrolling
// event the new Scrolling value, the speed event 0.
struct QivOptionsEvent {
    void (*Code)(void* owner, int value) = nullptr;
    void* Owner = nullptr;
};

using QivOptionType_Int = int32_t;
using QivOptionType_Byte = uint8_t;
using QivOptionType_Color = QivColor;
using QivOptionType_Double = double;
using QivOptionType_Wide = QivWideString;
using QivOptionType_Ansi = std::string;

using QivOptionParam_Int = int32_t;
using QivOptionParam_Byte = uint8_t;
using QivOptionParam_Color = QivColor;
using QivOptionParam_Double = double;
using QivOptionParam_Wide = const QivWideString&;
using QivOptionParam_Ansi = const std::string&;

class QivOptions {
public:
    enum Flag { kGeneral, kColor, kPropStyle, kFixStyle, kBookStyle, kLayout, kFlagCount };

    // Texts empty, events unset, nothing held, flags lowered, every other field 0: the owner
    // loads the settings (factory defaults or saved values) afterwards.
    QivOptions() = default;

    // ---- the settings (public: the owner and the readers use the fields directly, except the
    // gated ones, which are read through their getters)
#define QIV_OPTION_MEMBER(kind, name, def, change, traits, fileId, stored) QivOptionType_##kind name{};
    QIV_OPTIONS_SETTINGS(QIV_OPTION_MEMBER)
#define QIV_OPTION_SETTER(kind, name, def, change, traits, fileId, stored) void Set##name(QivOptionParam_##kind value);
    QIV_OPTIONS_SETTINGS(QIV_OPTION_SETTER)
#undef QIV_OPTION_SETTER

    // ---- change machinery
    uint8_t ChangeFlags[kFlagCount] = {};  // G, C, P, F, B, L
    int32_t HoldCount = 0;                 // while above 0, NotifyChanges announces nothing
    QivOptionsEvent OnChange;              // G
    QivOptionsEvent OnColorChange;         // C
    QivOptionsEvent OnPropStyleChange;     // P
    QivOptionsEvent OnFixStyleChange;      // F
    QivOptionsEvent OnBookStyleChange;     // B
    QivOptionsEvent OnLayoutChange;        // L
    QivOptionsEvent OnSpeedChange;         // not held
    QivOptionsEvent OnScrollingChange;     // not held

    // ---- the open book's go-to-position values, no setters
    QIV_OPTIONS_PLAIN(QIV_OPTION_MEMBER)
#undef QIV_OPTION_MEMBER

    // ---- owner state, no setters
    uint8_t RightToLeft = 0;         // the program-wide right-to-left value, saved by the owner
    uint8_t DeleteToRecycleBin = 0;  // the library's delete choice, saved by the owner
    uint8_t ToolBarHidden = 0;       // the user hid the tool bar
    uint8_t UpdatingControls = 0;    // refresh guard: option handlers return at once while set
    uint8_t PresetGuard = 0;         // set while a text-format preset is applied or recomputed
    uint8_t Spare = 0;
    uint8_t Loading = 0;             // opens the priority gate while settings are loaded or saved

    // ---- flag raisers, each followed by NotifyChanges
    void Changed();
    void ColorChanged();
    void PropStyleChanged();
    void FixStyleChanged();
    void BookStyleChanged();
    void LayoutChanged();
    void ChangedAll();
    void ChangedAllButLayout();
    // Calls the speed event at once; raises nothing and is not held.
    void SpeedChanged();
    // Unless held: for each raised flag in the order G, P, F, B, L, C, lowers it and calls its
    // event when set. An event may change settings again, which notifies from inside the call.
    void NotifyChanges();
    // Lowers the hold counter (never below 0) and notifies once.
    void EndHold();

    // ---- gated getters: the stored value under the quality priority or while loading
    uint8_t GetReadingMode() const;  // else the stored value when it is speech (3), else 0
    uint8_t GetScrollAntialiasing() const;  // else 0
    uint8_t GetBookAntialiasing() const;    // else 0
    uint8_t GetAntiFlicker() const;         // else 0
    uint8_t GetScrollMode() const;          // else 1
    uint8_t GetSuperScroll() const;         // else 0
    uint8_t GetTextCrop() const;            // else 0
    uint8_t GetTextMovement() const;        // else 1

    // The file cache of a book container: 1 MB shifted left by DiskCache, within 1 MB .. 1 GB.
    int64_t GetDiskCacheBytes() const;
    // The page cache's screen count for CacheSize, never outside the table.
    int32_t GetCachePages() const { return QivCachePages(CacheSize); }

    // ---- access by table row, for the configuration file, the profiles and the option pages.
    // Setting goes through the setter, with its gate and its change; values without setter are
    // stored without notifying. A row of another kind reads as 0 or empty and is not set.
    int64_t GetInt(QivOptionId id) const;  // Int, Byte and Color
    void SetInt(QivOptionId id, int64_t value);
    double GetDouble(QivOptionId id) const;
    void SetDouble(QivOptionId id, double value);
    const QivWideString& GetWide(QivOptionId id) const;
    void SetWide(QivOptionId id, const QivWideString& value);
    const std::string& GetAnsi(QivOptionId id) const;
    void SetAnsi(QivOptionId id, const std::string& value);
    // Sets every saved setting and every go-to-position value to its factory default through
    // the rows above. The owner calls it inside a hold with Loading set, as for any load.
    void ApplyFactoryDefaults();

private:
    bool GateOpen() const { return QualityPriority != 0 || Loading != 0; }
    template <class T>
    void Store(QivOptionId id, T& field, const T& value);
    void Raise(QivOptionChange change);
    void StyleChanged(Flag flag, bool shown);
    static void Fire(const QivOptionsEvent& event, int value);
};

// Holds the owner's events for the life of a scope; at its end each affected event fires once.
class QivOptionsHold {
public:
    explicit QivOptionsHold(QivOptions& options) : options_(options) { ++options_.HoldCount; }
    ~QivOptionsHold() { options_.EndHold(); }
    QivOptionsHold(const QivOptionsHold&) = delete;
    QivOptionsHold& operator=(const QivOptionsHold&) = delete;

private:
    QivOptions& options_;
};

// Raises the loading flag for the life of a scope: the gated settings store and report their
// values while settings are loaded or saved.
class QivOptionsLoading {
public:
    explicit QivOptionsLoading(QivOptions& options) : options_(options) { options_.Loading = 1; }
    ~QivOptionsLoading() { options_.Loading = 0; }
    QivOptionsLoading(const QivOptionsLoading&) = delete;
    QivOptionsLoading& operator=(const QivOptionsLoading&) = delete;

private:
    QivOptions& options_;
};
