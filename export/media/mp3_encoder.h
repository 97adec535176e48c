#pragma once
// The MP3 encoder of the audio export: Qiv_MP3 loads the encoder library "lame_enc.dll" from
// the program's folder after checking its size and keyed digest, and keeps the encoding
// sessions; a Qiv_MP3_Session turns one stream of 16-bit PCM into MP3 bytes at a fixed rate,
// channel mode and constant bit rate, chunk by chunk, handing the output to the write handler.
// The object and its sessions belong to the user-interface thread; an Mp3Stream, the stream
// under a session, may run on any thread (the export's pieces, mp3_pieces.h).

#include "common/base/owner_list.h"
#include "platform/mp3/mp3_encoder_api.h"
#include "platform/shared_library.h"

#include <cstdint>
#include <string>
#include <vector>

class Qiv_MP3;

// The four entry points of the library, in the order it publishes them.
struct Mp3EntryPoints {
    mp3api::InitStreamFn initStream = nullptr;
    mp3api::EncodeChunkFn encodeChunk = nullptr;
    mp3api::DeinitStreamFn deinitStream = nullptr;
    mp3api::CloseStreamFn closeStream = nullptr;
};

// What identifies the one build of the library the program accepts.
struct Mp3LibraryCheck {
    uint64_t size = 0;
    std::vector<uint8_t> digest;
};

// The build's own library (written into the program when it is built).
Mp3LibraryCheck BuiltMp3LibraryCheck();

// Called with the session's user value and each piece of encoded output.
using Mp3WriteFn = void (*)(void* owner, int32_t userValue, const uint8_t* bytes, uint32_t count);

// One stream of the library on its own: the configuration record, the chunk buffer and the
// calls, its output handed to the routine given. A stream is used by one thread at a time.
// Streams on different threads are not independent: libmp3lame's stream set-up rewrites tables
// of the process that every stream reads while it encodes. So the set-up and the close of a
// stream run alone, with no other call of the library under way on any thread, while the
// encoding calls of different streams run side by side.
class Mp3Stream {
public:
    using OutputFn = void (*)(void* owner, const uint8_t* bytes, uint32_t count);

    Mp3Stream(OutputFn output, void* owner) : output_(output), owner_(owner) {}
    // Closes an open stream.
    ~Mp3Stream() { Close(); }
    Mp3Stream(const Mp3Stream&) = delete;
    Mp3Stream& operator=(const Mp3Stream&) = delete;

    // True on success. Init starts a stream through these entry points (mode 0 stereo, 1 joint
    // stereo, 2 dual channel, 3 mono); a rate or bit rate outside the accepted pairs is refused
    // before the library runs.
    bool Init(const Mp3EntryPoints& entries, int bitRate, int frequency, int mode);
    // Encodes count sample values (both channels interleaved); an encoder error closes the stream.
    bool Encode(const int16_t* values, size_t count);
    // Encodes the values still buffered, flushes and closes the stream.
    bool Finish();
    // Closes the stream without flushing it: what was not encoded yet is dropped.
    void Close();
    bool IsStreaming() const { return stream_ != 0; }
    uint32_t ChunkSize() const { return chunkSize_; }
    uint32_t Buffered() const { return buffered_; }

private:
    bool EncodeBuffer(uint32_t values);

    OutputFn output_;
    void* owner_;
    Mp3EntryPoints entries_;
    std::vector<int16_t> samples_;
    std::vector<uint8_t> outputBuffer_;
    uint8_t config_[mp3api::kConfigBytes] = {};
    uint32_t chunkSize_ = 0;
    uint32_t outputSize_ = 0;
    mp3api::Stream stream_ = 0;
    uint32_t buffered_ = 0;
};

class Qiv_MP3_Session {
public:
    explicit Qiv_MP3_Session(Qiv_MP3& owner) : owner_(owner) {}
    // Closes an open stream and unlinks the session from its owner.
    ~Qiv_MP3_Session();
    Qiv_MP3_Session(const Qiv_MP3_Session&) = delete;
    Qiv_MP3_Session& operator=(const Qiv_MP3_Session&) = delete;

    // As Mp3Stream's, through the owner's library; the output goes to the owner's write handler.
    bool Init(int bitRate, int frequency, int mode);
    bool Encode(const int16_t* values, size_t count) { return stream_.Encode(values, count); }
    bool Finish() { return stream_.Finish(); }
    bool IsStreaming() const { return stream_.IsStreaming(); }
    uint32_t ChunkSize() const { return stream_.ChunkSize(); }
    uint32_t Buffered() const { return stream_.Buffered(); }

    int32_t userValue = 0;
    Qiv_MP3_Session* next = nullptr;
    Qiv_MP3_Session* previous = nullptr;

private:
    static void Output(void* self, const uint8_t* bytes, uint32_t count);

    Qiv_MP3& owner_;
    Mp3Stream stream_{&Qiv_MP3_Session::Output, this};
};

class Qiv_MP3 {
public:
    Qiv_MP3() = default;
    // Closes every session, then unloads the library.
    ~Qiv_MP3();
    Qiv_MP3(const Qiv_MP3&) = delete;
    Qiv_MP3& operator=(const Qiv_MP3&) = delete;

    // Loads "lame_enc.dll" from the folder: 0 on success, 1 on failure (the object stays
    // unloaded and Error says why). The file is read once, checked, and the checked bytes are
    // what is loaded.
    int Load(const std::string& folder);
    int Load(const std::string& folder, const Mp3LibraryCheck& check);
    // Uses these entry points in place of a library (an encoder that lives in the program).
    void UseEntryPoints(const Mp3EntryPoints& entries);
    bool IsLoaded() const { return entries_.initStream != nullptr; }
    const std::string& Error() const { return error_; }

    // A new session linked at the end of the list.
    Qiv_MP3_Session& AddSession();
    Qiv_MP3_Session* LastSession() const { return sessions.last; }
    void CloseAllSessions();

    void SetWriteHandler(Mp3WriteFn handler, void* owner) {
        writeHandler_ = handler;
        writeOwner_ = owner;
    }

    const Mp3EntryPoints& Entries() const { return entries_; }
    void Write(int32_t userValue, const uint8_t* bytes, uint32_t count) const {
        if (writeHandler_ != nullptr && count > 0)
            writeHandler_(writeOwner_, userValue, bytes, count);
    }

    QivOwnerList<Qiv_MP3_Session> sessions;

private:
    int Fail(const std::string& why);
    void Unload();

    platform::SealedLibrary library_;
    Mp3EntryPoints entries_;
    Mp3WriteFn writeHandler_ = nullptr;
    void* writeOwner_ = nullptr;
    std::string error_;
};
