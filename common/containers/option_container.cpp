/*
 * Passes property records to and from a container entry through callbacks, with a cursor on the
 * stack carrying the position from call to call.
 */
#include "common/containers/option_container.h"

void OptSinkContainerFile(void* userData, const void* bytes, uint32_t count) {
    auto* c = static_cast<OptContainerCursor*>(userData);
    c->file->Write(bytes, count, c->position);
    c->position += count;
}

bool OptSourceContainerFile(void* userData, void* buffer, uint32_t count) {
    auto* c = static_cast<OptContainerCursor*>(userData);
    const bool pastEnd = ByteSourcePastEnd(buffer, c->position, count, c->file->Size());
    // A null buffer only asks whether count bytes would pass the end, so the position stays put.
    if (!buffer)
        return pastEnd;
    c->file->Read(buffer, count, c->position);
    c->position += count;
    return false;
}

int64_t WriteOptToContainerFile(QivOpt* opt, QivContainerOpenedFile* file, int64_t start) {
    OptContainerCursor cursor{file, start};
    opt->WriteBinary(&OptSinkContainerFile, &cursor);
    // Each sink call has advanced it: from start 100, writes of 4 and 6 bytes return 110.
    return cursor.position;
}

void ReadOptFromContainerFile(QivOpt* opt, QivContainerOpenedFile* file, int64_t start) {
    OptContainerCursor cursor{file, start};
    opt->ReadBinary(&OptSourceContainerFile, &cursor);
}
