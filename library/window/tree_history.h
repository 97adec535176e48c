#pragma once
// The library window's history of visited tree nodes, each with the grid row that was current
// in it, for "Previous Tree Node". The newest entry is the node on screen.

#include <cstdint>

#include "catalogue/name_index.h"

// Keeps at most this many entries; one more drops the oldest.
constexpr int32_t kTreeHistoryLimit = 1024;

// Makes item the newest entry (its older entry, if any, goes) with row when rowMatters, else
// row 0. Nothing happens when the newest entry holds item already (and row, when it matters).
void AddTreeHistory(QivLibraryTreeUndo& history, QivLibraryIndexItem* item, int32_t row, bool rowMatters);
