#pragma once
// The lists the audio export keeps while it talks to its workers: the voices with what is known
// of their output format, the requests awaiting an answer, and the finished pieces of a book
// waiting to be written, in key order. Each list owns its items and their texts; destroying an
// item unlinks it.

#include "common/wide_string.h"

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

class QivSAPICodec {
public:
    QivSAPICodec() = default;
    ~QivSAPICodec() { Clear(); }
    QivSAPICodec(const QivSAPICodec&) = delete;
    QivSAPICodec& operator=(const QivSAPICodec&) = delete;

    // Deletes every item, from the last to the first.
    void Clear();

    QivSAPICodecItem* first = nullptr;
    QivSAPICodecItem* last = nullptr;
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

class QivAudioTask {
public:
    QivAudioTask() = default;
    ~QivAudioTask() { Clear(); }
    QivAudioTask(const QivAudioTask&) = delete;
    QivAudioTask& operator=(const QivAudioTask&) = delete;

    // Deletes every item, from the last to the first; the request numbers go on where they were.
    void Clear();
    // The first item from the start with that request number, or null.
    QivAudioTaskItem* FindById(int32_t requestNumber) const;

    QivAudioTaskItem* first = nullptr;
    QivAudioTaskItem* last = nullptr;
    int32_t nextRequestNumber = 0;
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

class QivAudioQuenue {
public:
    QivAudioQuenue() = default;
    ~QivAudioQuenue() { Clear(); }
    QivAudioQuenue(const QivAudioQuenue&) = delete;
    QivAudioQuenue& operator=(const QivAudioQuenue&) = delete;

    // Deletes every item, from the last to the first.
    void Clear();

    QivAudioQuenueItem* first = nullptr;
    QivAudioQuenueItem* last = nullptr;
};
