#pragma once
// Moving the laid-out text of the engine by whole rows, as every move of the view does.

#include <cstdint>

class QivRenderParag;

// Moves the text by d rows with its first line, dropping the lines that leave the view.
void MoveFirstLineBy(QivRenderParag& engine, int64_t d);
// Moves the text by dy rows with its last line.
void ShiftText(QivRenderParag& engine, int32_t dy, bool dropHidden);
