#pragma once
// The profile store's built-in reading profiles: eight colour profiles and two font sizes,
// added at start-up when the configuration held no profile record.

class QivOpt;

// For the profiles 1 to 8, 10 and 11 in that order: finds or creates the store's child with
// the ID, names it (code page 1251 text) and writes its settings as ints.
void AddBuiltInProfiles(QivOpt& store);
