#pragma once
// Property records in container entries ("Options", "PubInfo" and the like): the binary form
// written and read through an entry's opened-file object at a moving 64-bit position.

#include <cstdint>

#include "common/containers/container.h"
#include "common/records/property_record.h"

struct OptContainerCursor {
    QivContainerOpenedFile* file = nullptr;
    int64_t position = 0;
};
void OptSinkContainerFile(void* userData, const void* bytes, uint32_t count);
// Fails when position + count exceeds the entry's size.
bool OptSourceContainerFile(void* userData, void* buffer, uint32_t count);

// Writes the binary form from start; returns the end position.
int64_t WriteOptToContainerFile(QivOpt* opt, QivContainerOpenedFile* file, int64_t start);
// Reads the binary form from start; throws the integer 1 on damage (QivContainerError when the
// container itself fails).
void ReadOptFromContainerFile(QivOpt* opt, QivContainerOpenedFile* file, int64_t start);
