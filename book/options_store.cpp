#include "book/options_store.h"

#include "common/records/property_record.h"

namespace {

using enum QivOptionTrait;

bool IsTextFormat(QivOptionId id) {
    return id == QivOptionId::ScrollTextFormat || id == QivOptionId::BookTextFormat;
}

// A text format above 1 counts as 1; the rule applies to the narrowed stored value, so a
// crafted wide or negative value ends as 1 too.
void ClampTextFormat(const QivOptionField& field, QivOptions& options) {
    if (IsTextFormat(field.Id) && options.GetInt(field.Id) >= 2)
        options.SetInt(field.Id, 1);
}

}  // namespace

bool IsConfigSetting(const QivOptionField& field) {
    // The go-to-position values (no setter) are the open book's: written, never read back.
    return field.FileId != 0 && field.Change != QivOptionChange::None && !field.Has(NotSaved) &&
           !field.Has(BookOnly);
}

void StoreOptionSetting(const QivOptionField& field, const QivOptions& options, QivOpt& record) {
    const uint32_t id = field.FileId;
    switch (field.Stored) {
    case QivOptionKind::Int:
        record.SetChildInt(id, int32_t(options.GetInt(field.Id)));
        break;
    case QivOptionKind::Byte:
        record.SetChildBool(id, uint8_t(options.GetInt(field.Id)));
        break;
    case QivOptionKind::Color:
        record.SetChildColor(id, int32_t(options.GetInt(field.Id)));
        break;
    case QivOptionKind::Double:
        record.SetChildDouble(id, options.GetDouble(field.Id));
        break;
    case QivOptionKind::Wide:
        record.SetChildText(id, options.GetWide(field.Id));
        break;
    case QivOptionKind::Ansi:
        record.SetChildTextAnsi(id, options.GetAnsi(field.Id));
        break;
    case QivOptionKind::None:
        break;
    }
}

void LoadOptionSetting(const QivOptionField& field, const QivOpt& record, const QivOptions& defaults,
                       QivOptions& options) {
    const uint32_t id = field.FileId;
    const QivOptionId row = field.Id;
    switch (field.Stored) {
    case QivOptionKind::Int:
    case QivOptionKind::Color:
        options.SetInt(row, record.GetChildInt(id, int32_t(defaults.GetInt(row))));
        break;
    case QivOptionKind::Byte:
        options.SetInt(row, record.GetChildBool(id, uint8_t(defaults.GetInt(row))));
        break;
    case QivOptionKind::Double:
        options.SetDouble(row, record.GetChildDouble(id, defaults.GetDouble(row)));
        break;
    case QivOptionKind::Wide:
        options.SetWide(row, record.GetChildText(id, defaults.GetWide(row)));
        break;
    case QivOptionKind::Ansi:
        options.SetAnsi(row, record.GetChildTextAnsi(id, defaults.GetAnsi(row)));
        break;
    case QivOptionKind::None:
        return;
    }
    ClampTextFormat(field, options);
}

void CopyOptionSetting(const QivOptionField& field, const QivOptions& from, QivOptions& to) {
    switch (field.Kind) {
    case QivOptionKind::Int:
    case QivOptionKind::Byte:
    case QivOptionKind::Color:
        to.SetInt(field.Id, from.GetInt(field.Id));
        break;
    case QivOptionKind::Double:
        to.SetDouble(field.Id, from.GetDouble(field.Id));
        break;
    case QivOptionKind::Wide:
        to.SetWide(field.Id, from.GetWide(field.Id));
        break;
    case QivOptionKind::Ansi:
        to.SetAnsi(field.Id, from.GetAnsi(field.Id));
        break;
    case QivOptionKind::None:
        break;
    }
}
