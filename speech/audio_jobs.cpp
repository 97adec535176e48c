#include "speech/audio_jobs.h"

QivSAPICodecItem::QivSAPICodecItem(QivSAPICodec* owner_) : owner(owner_) {
    owner->LinkLast(this);
}

QivSAPICodecItem::~QivSAPICodecItem() {
    owner->Unlink(this);
}

QivAudioTaskItem::QivAudioTaskItem(QivAudioTask* owner_) : owner(owner_), requestNumber(owner_->nextRequestNumber++) {
    owner->LinkLast(this);
}

QivAudioTaskItem::~QivAudioTaskItem() {
    owner->Unlink(this);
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
    owner->LinkAfter(this, before != nullptr ? before->previous : owner->last);
}

QivAudioQuenueItem::~QivAudioQuenueItem() {
    owner->Unlink(this);
}
