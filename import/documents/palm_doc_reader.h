#pragma once
// Readers of the compressed e-book formats of handheld readers: PalmDoc (".pdb", ".prc", also
// the text of unencrypted Mobipocket books), Plucker and TCR. Each resets the markup import
// engine and appends the decoded text to its input chain as raw 8-bit bytes (Plucker also line
// breaks, UTF-16 characters and style markers); the markup pipeline detects the code page later.
//
// Each returns true when it failed (the import logs "ErrPALM" with the path) and false when the
// engine holds the book. What the engine holds after a failure is discarded by its next reset.
// Read errors of the file layer pass through as QivFileError.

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
// records gave (copies may reach back into it). Stops when out holds limit bytes.
void PalmDocDecompress(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t limit);

// A TCR text may not decode to more than this many bytes.
constexpr int64_t kTcrOutputLimit = int64_t(1) << 30;
