#pragma once
// Readers of the compressed e-book formats of handheld readers: PalmDoc (".pdb", ".prc", also
// the text of unencrypted Mobipocket books), Plucker and TCR. Each resets the markup import
// engine and appends the decoded text to its input chain as raw 8-bit bytes (Plucker also line
// breaks, UTF-16 characters and style markers); the markup pipeline detects the code page later.
//
// A PalmDoc text reaches the engine a record at a time.
//
// Each returns true when it failed (the import logs "ErrPALM" with the path) and false when the
// engine holds the book. What the engine holds after a failure is discarded by its next reset.
// Read errors of the file layer pass through as QivFileError.
//
// A TCR text decodes to up to 255 times its file. The engine gets its first piece at once and
// the rest as its decoding asks for it (QivImportSource), each piece charged to the budget as
// decoded; the file stays open until the engine drops the source. A text past kTcrMostExpansion
// times its file, or one the budget cannot allow, throws ImportBudgetExceeded before anything is
// decoded.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/text/wide_string.h"

class QivImport;

// Tries the Plucker layout first, then reads the file as PalmDoc.
bool PalmDocReadFailed(const QivWideString& path, QivImport* engine);
// True also when the file is not a Plucker book (so that PalmDoc is tried next).
bool PluckerReadFailed(const QivWideString& path, QivImport* engine);
bool TcrReadFailed(const QivWideString& path, QivImport* engine);

// The PalmDoc LZ77 method: decodes one record and appends to out, which holds what earlier
// records gave, or at least its last 2,047 bytes (copies may reach back that far). Stops when
// out holds limit bytes.
void PalmDocDecompress(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t limit);

// A TCR text may not decode to more than this many bytes.
constexpr int64_t kTcrOutputLimit = int64_t(1) << 30;
// The engine gets a TCR text in pieces of at least this many bytes (the last one fewer), each
// less than a dictionary entry more.
constexpr int64_t kTcrPieceBytes = int64_t(1) << 18;
// Nor to more than this many times its file. A code stands for up to 255 bytes, but the coder
// builds its dictionary from pairs of the text's own bytes, and books come out about twice their
// file; a text of hundreds of megabytes from a file of two is no book, and writing it would take
// minutes. So a TCR file costs no more than a plain text this many times its size.
constexpr int64_t kTcrMostExpansion = 16;
