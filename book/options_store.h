#pragma once
// Reading settings in property records: the configuration file, a book's "Options" entry and
// the profiles keep a setting as the child its row of the settings table names (FileId),
// stored as the row says (Stored).

#include "book/options.h"

class QivOpt;

// Writes the setting's value from options into record (a row without FileId: nothing).
void StoreOptionSetting(const QivOptionField& field, const QivOptions& options, QivOpt& record);
// Sets the setting in options through its setter from record's child, or from defaults' value
// when the child is missing. The text formats (263, 1287) of 2 or more become 1.
void LoadOptionSetting(const QivOptionField& field, const QivOpt& record, const QivOptions& defaults,
                       QivOptions& options);
// Copies the setting's value from one record of settings to another through its setter.
void CopyOptionSetting(const QivOptionField& field, const QivOptions& from, QivOptions& to);
// True for the reading settings that the configuration file keeps and loads.
bool IsConfigSetting(const QivOptionField& field);
