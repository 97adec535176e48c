#pragma once
// Word queries over a book's text, reading with patches: the first text run after a position,
// the next text run with the number of breaks before it, and the next text run with a word
// hyphenated across a paragraph break joined again.

#include <cstdint>

#include "common/text/wide_string.h"

class QivContainerOpenedFile;
class QivOpt;
class QivParagInfo;

// Where the first text atom at or after start begins; the limit when none comes before it.
uint64_t FindNextTextRun(QivContainerOpenedFile* stream, QivParagInfo* paragraphs, QivOpt* patches,
                         uint64_t limit, uint64_t start);

// Reads from position to the first text atom: its text (empty when none) and the number of
// breaks before it. The position moves after the atom, or to where reading stopped.
void ReadNextTextRun(QivContainerOpenedFile* stream, QivParagInfo* paragraphs, QivOpt* patches, uint64_t limit,
                     uint64_t& position, QivWideString& text, int32_t& breaks);

// As ReadNextTextRun up to the end of the text, and a word of letters that ends in '-' loses
// the '-'; when the next paragraph then begins with text (spaces aside), that text is joined to
// it and the position moves past it too. atomStart is where the first text atom began, all bits
// set when there was none.
void ReadNextTextRunJoined(QivContainerOpenedFile* stream, QivParagInfo* paragraphs, QivOpt* patches,
                           uint64_t& position, QivWideString& text, uint64_t& atomStart);
// The same with the first run looked for before end only; a joined word may still take its rest
// from beyond end.
void ReadNextTextRunJoined(QivContainerOpenedFile* stream, QivParagInfo* paragraphs, QivOpt* patches, uint64_t end,
                           uint64_t& position, QivWideString& text, uint64_t& atomStart);
