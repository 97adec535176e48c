#pragma once
// An opened container entry that is released when the scope ends, also when a read or a write
// raises, so that no entry stays bound to its container on the way out.

#include "common/containers/container.h"

class ContainerEntryHold {
public:
    ContainerEntryHold(QivContainer* container, QivContainerOpenedFile* entry) : container_(container), entry_(entry) {}
    // A failure to release here is dropped: a writer that must know calls Release first.
    ~ContainerEntryHold() {
        try {
            Release();
        } catch (...) {
        }
    }
    ContainerEntryHold(const ContainerEntryHold&) = delete;
    ContainerEntryHold& operator=(const ContainerEntryHold&) = delete;

    QivContainerOpenedFile* Get() const { return entry_; }
    // Releases the entry now (which stores what was written into it), passing a failure on.
    void Release() {
        QivContainerOpenedFile* entry = entry_;
        entry_ = nullptr;
        if (entry) container_->ReleaseOpenedFile(entry);
    }

private:
    QivContainer* container_;
    QivContainerOpenedFile* entry_;
};
