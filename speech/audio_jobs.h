#pragma once
// The lists the audio export keeps while it talks to its workers: the voices with what is known
// of their output format, the requests awaiting an answer, and the finished pieces of a book
// waiting to be written, in key order. Each list owns its items and their texts
// (common/base/owner_list.h); destroying an item unlinks it.

#include "common/base/owner_list.h"
#include "common/text/wide_string.h"

#include <cstdint>

class QivSAPICodec;
class QivAudioTask;
class QivAudioQuenue;

struct QivSAPICodecItem {
    // Appended in the order of the speech context's voice list.
    explicit QivSAPICodecItem(QivSAPICodec* owner);
    ~QivSAPICodecItem();
    QivSAPICodecItem(const QivSAPICodecItem&) = delete;
    QivSAPICodecItem& operator=(const QivSAPICodecItem&) = delete;

    QivSAPICodec* owner;
    QivSAPICodecItem* next = nullptr;
    QivSAPICodecItem* previous = nullptr;
    QivWideString voiceName;
    int32_t formatState = 0;
    int32_t sampleRate = -1;   // hertz of the voice's fixed output format; -1 unknown
    int32_t channelMode = -1;  // index of that format's channel mode; -1 unknown
};

class QivSAPICodec : public QivOwnerList<QivSAPICodecItem> {
public:
    QivSAPICodec() = default;
    // Clears here: the items' destructors reach the list through this owner.
    ~QivSAPICodec() { Clear(); }
};

struct QivAudioTaskItem {
    // Appended with the list's next request number.
    explicit QivAudioTaskItem(QivAudioTask* owner);
    ~QivAudioTaskItem();
    QivAudioTaskItem(const QivAudioTaskItem&) = delete;
    QivAudioTaskItem& operator=(const QivAudioTaskItem&) = delete;

    QivAudioTaskItem* next = nullptr;
    QivAudioTaskItem* previous = nullptr;
    QivAudioTask* owner;
    int32_t requestNumber;
    QivSAPICodecItem* voice = nullptr;  // not owned
    QivWideString text;
};

class QivAudioTask : public QivOwnerList<QivAudioTaskItem> {
public:
    QivAudioTask() = default;
    // Clears here: the items' destructors reach the list through this owner.
    ~QivAudioTask() { Clear(); }

    // The first item from the start with that request number, or null.
    QivAudioTaskItem* FindById(int32_t requestNumber) const;

    int32_t nextRequestNumber = 0;  // clearing the list does not reset it
};

struct QivAudioQuenueItem {
    // Linked in ascending key order, before the items of an equal key.
    QivAudioQuenueItem(QivAudioQuenue* owner, int32_t key);
    ~QivAudioQuenueItem();
    QivAudioQuenueItem(const QivAudioQuenueItem&) = delete;
    QivAudioQuenueItem& operator=(const QivAudioQuenueItem&) = delete;

    int32_t key;  // the number of a finished piece of the book
    QivAudioQuenueItem* next = nullptr;
    QivAudioQuenueItem* previous = nullptr;
    QivAudioQuenue* owner;
    QivWideString text;
};

class QivAudioQuenue : public QivOwnerList<QivAudioQuenueItem> {
public:
    QivAudioQuenue() = default;
    // Clears here: the items' destructors reach the list through this owner.
    ~QivAudioQuenue() { Clear(); }
};
