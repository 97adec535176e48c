#include "speech/audio_jobs.h"

#include "common/linked_list.h"

QivSAPICodecItem::QivSAPICodecItem(QivSAPICodec* owner_) : owner(owner_) {
    LinkLast(owner->first, owner->last, this);
}

QivSAPICodecItem::~QivSAPICodecItem() {
    Unlink(owner->first, owner->last, this);
}

void QivSAPICodec::Clear() {
    while (last != nullptr)
        delete last;
}

QivAudioTaskItem::QivAudioTaskItem(QivAudioTask* owner_) : owner(owner_), requestNumber(owner_->nextRequestNumber++) {
    LinkLast(owner->first, owner->last, this);
}

QivAudioTaskItem::~QivAudioTaskItem() {
    Unlink(owner->first, owner->last, this);
}

void QivAudioTask::Clear() {
    while (last != nullptr)
        delete last;
}

QivAudioTaskItem* QivAudioTask::FindById(int32_t requestNumber) const {
    for (QivAudioTaskItem* item = first; item != nullptr; item = item->next) {
        if (item->requestNumber == requestNumber)
            return item;
    }
    return nullptr;
}

QivAudioQuenueItem::QivAudioQuenueItem(QivAudioQuenue* owner_, int32_t key_) : key(key_), owner(owner_) {
    QivAudioQuenueItem* before = owner->first;
    if (owner->last != nullptr && owner->last->key < key)
        before = nullptr;
    while (before != nullptr && before->key < key)
        before = before->next;
    LinkAfter(owner->first, owner->last, this, before != nullptr ? before->previous : owner->last);
}

QivAudioQuenueItem::~QivAudioQuenueItem() {
    Unlink(owner->first, owner->last, this);
}

void QivAudioQuenue::Clear() {
    while (last != nullptr)
        delete last;
}
