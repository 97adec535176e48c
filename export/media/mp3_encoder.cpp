/*
 * Loads the MP3 encoder library after checking its content, and feeds 16-bit samples through it.
 * Samples collect in a stream's buffer until a chunk is full; the encoded bytes then go through
 * the stream's output routine, for a session on to its owner's write handler. A stream is started,
 * fed and finished in that order, and closing it without finishing loses what is still buffered.
 * Streams in the whole process share one lock, which lets encoding calls overlap but gives set-up
 * and close the library to themselves. Sessions have to be gone before the library is unloaded,
 * since closing a stream calls into it.
 */
#include "export/media/mp3_encoder.h"

#include "common/base/little_endian.h"
#include "common/files/library_check.h"
#include "platform/files.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <shared_mutex>

namespace {

const char kLibraryName[] = "lame_enc.dll";

// The rates and bit rates a stream accepts: MPEG 2 below 32 kHz, MPEG 1 from there.
bool IsMpeg1Rate(int frequency) { return frequency == 32000 || frequency == 44100 || frequency == 48000; }

bool IsAcceptedPair(int frequency, int bitRate) {
    static const int kLowRates[] = {8000, 11025, 12000, 16000, 22050, 24000};
    static const int kLowBits[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int kHighBits[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    // The bit rate is judged by the table of its frequency: 144 is accepted at 22050 but not at
    // 44100, and 320 the other way round. A frequency in neither group, such as 96000, is refused
    // with any bit rate.
    if (IsMpeg1Rate(frequency))
        return std::find(std::begin(kHighBits), std::end(kHighBits), bitRate) != std::end(kHighBits);
    return std::find(std::begin(kLowRates), std::end(kLowRates), frequency) != std::end(kLowRates) &&
           std::find(std::begin(kLowBits), std::end(kLowBits), bitRate) != std::end(kLowBits);
}

// Reads exactly size bytes of the file; false when it is shorter, longer or unreadable.
bool ReadWholeFile(const std::string& path, uint64_t size, std::vector<uint8_t>& bytes, std::string& error) {
    const platform::FileHandle file = platform::OpenFileExisting(path, false);
    if (file == platform::kInvalidHandle) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // Seeking to the end tells the size before any memory is taken, so a file of the wrong size is
    // never read.
    bool ok = platform::SeekFile(file, 0, 2) == int64_t(size);
    if (!ok)
        error = path + " is not the encoder library this program was built with (its size differs)";
    if (ok) {
        bytes.resize(size);
        ok = platform::SeekFile(file, 0, 0) == 0 && platform::ReadFile(file, bytes.data(), int64_t(size)) == int64_t(size);
        if (!ok)
            error = "cannot read " + path;
    }
    platform::CloseFile(file);
    return ok;
}

// The library's calls on all threads (see Mp3Stream): lock takes a set-up or close, which runs
// alone; lock_shared an encoding call, which runs beside others. A set-up that waits holds back
// new encoding calls, so that threads busy encoding never keep it waiting long.
class LibraryCalls {
public:
    void lock() {
        std::unique_lock hold(mutex_);
        // Announced before waiting, which is what stops lock_shared from letting more callers in.
        // With two encoding calls under way, a third now waits; once the two return, the set-up
        // runs first.
        ++waitingAlone_;
        changed_.wait(hold, [this] { return !alone_ && encoding_ == 0; });
        --waitingAlone_;
        // Set under the same hold of the mutex that withdrew the announcement, so no encoding call
        // can slip in between.
        alone_ = true;
    }
    void unlock() {
        {
            std::lock_guard hold(mutex_);
            alone_ = false;
        }
        // Both kinds of waiter share one condition. Waking a single one could pick an encoding
        // call that must still give way to a waiting set-up, and the set-up would sleep on.
        changed_.notify_all();
    }
    void lock_shared() {
        std::unique_lock hold(mutex_);
        // The lock cannot be upgraded: a thread that asks for lock while holding this would wait
        // for itself.
        changed_.wait(hold, [this] { return !alone_ && waitingAlone_ == 0; });
        ++encoding_;
    }
    void unlock_shared() {
        bool last = false;
        {
            std::lock_guard hold(mutex_);
            last = --encoding_ == 0;
        }
        // Only the last encoding call to leave can make a waiting set-up's condition true, so
        // earlier ones wake nobody.
        if (last)
            changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Encoding calls under way; this is 0 whenever alone_ is true. The three values below the
    // condition are touched only under the mutex.
    int encoding_ = 0;
    int waitingAlone_ = 0;
    bool alone_ = false;
};

// Never destroyed: a stream may still be closed while the program's static objects go.
LibraryCalls& Calls() {
    static LibraryCalls* const calls = new LibraryCalls;
    return *calls;
}

}  // namespace

// ---- Qiv_MP3 -------------------------------------------------------------------------------------

Qiv_MP3::~Qiv_MP3() {
    // Closing a stream runs library code, so this must come before the unloading.
    CloseAllSessions();
    Unload();
}

int Qiv_MP3::Fail(const std::string& why) {
    Unload();
    error_ = why;
    return 1;
}

void Qiv_MP3::Unload() {
    // Streams hold their own copies of the entry points, which this does not reach; their sessions
    // must be closed before the library is unloaded or replaced.
    entries_ = Mp3EntryPoints{};
    library_.Unload();
}

int Qiv_MP3::Load(const std::string& folder) { return Load(folder, BuiltMp3LibraryCheck()); }

int Qiv_MP3::Load(const std::string& folder, const Mp3LibraryCheck& check) {
    Unload();
    error_.clear();
    std::string path = folder;
    // "/opt/app//" and "/opt/app" both lead to "/opt/app/lame_enc.dll"; an empty folder means the
    // root directory.
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    path += '/';
    path += kLibraryName;
    std::vector<uint8_t> bytes;
    std::string why;
    if (!ReadWholeFile(path, check.size, bytes, why))
        return Fail(why);
    if (LibraryFileDigest(bytes.data(), bytes.size()) != check.digest)
        return Fail(path + " is not the encoder library this program was built with (its content differs)");
    // The checked bytes themselves are loaded, never the path again.
    if (!library_.Load(bytes, kLibraryName, why))
        return Fail(why);
    // Collected apart and taken over only when all four are present, so IsLoaded cannot report a
    // half-usable library.
    Mp3EntryPoints entries;
    entries.initStream = reinterpret_cast<mp3api::InitStreamFn>(library_.Symbol("beInitStream"));
    entries.encodeChunk = reinterpret_cast<mp3api::EncodeChunkFn>(library_.Symbol("beEncodeChunk"));
    entries.deinitStream = reinterpret_cast<mp3api::DeinitStreamFn>(library_.Symbol("beDeinitStream"));
    entries.closeStream = reinterpret_cast<mp3api::CloseStreamFn>(library_.Symbol("beCloseStream"));
    if (entries.initStream == nullptr || entries.encodeChunk == nullptr || entries.deinitStream == nullptr ||
        entries.closeStream == nullptr)
        return Fail(path + " lacks one of the encoder's entry points");
    entries_ = entries;
    return 0;
}

void Qiv_MP3::UseEntryPoints(const Mp3EntryPoints& entries) {
    Unload();
    entries_ = entries;
}

Qiv_MP3_Session& Qiv_MP3::AddSession() {
    // The list holds the session from here on; the reference lasts until the session is deleted,
    // at the latest by CloseAllSessions.
    auto* session = new Qiv_MP3_Session(*this);
    sessions.LinkLast(session);
    return *session;
}

void Qiv_MP3::CloseAllSessions() {
    // Each deletion unlinks the session, which moves the head of the list on and ends the loop.
    while (Qiv_MP3_Session* session = sessions.first)
        delete session;  // its destructor closes the stream and unlinks it
}

// ---- Mp3Stream -----------------------------------------------------------------------------------

void Mp3Stream::Close() {
    // May be called repeatedly: a closed stream has handle 0 and skips the library. The calling
    // thread must not hold the shared lock here.
    if (stream_ != 0 && entries_.closeStream != nullptr) {
        const std::lock_guard alone(Calls());
        entries_.closeStream(stream_);
    }
    stream_ = 0;
    buffered_ = 0;
}

bool Mp3Stream::Init(const Mp3EntryPoints& entries, int bitRate, int frequency, int mode) {
    if (entries.initStream == nullptr || mode < 0 || mode > 3 || !IsAcceptedPair(frequency, bitRate))
        return false;
    // The record is filled at fixed byte offsets, in little-endian order whatever the machine;
    // fields not set below stay zero.
    std::memset(config_, 0, sizeof config_);
    PutLE32(config_ + mp3api::kConfigKind, mp3api::kExtendedConfig);
    PutLE32(config_ + mp3api::kStructVersion, 1);
    PutLE32(config_ + mp3api::kStructSize, mp3api::kConfigBytes);
    PutLE32(config_ + mp3api::kSampleRate, uint32_t(frequency));
    PutLE32(config_ + mp3api::kChannelMode, uint32_t(mode));
    PutLE32(config_ + mp3api::kBitRate, uint32_t(bitRate));
    PutLE32(config_ + mp3api::kPreset, 12);
    PutLE32(config_ + mp3api::kMpegVersion, IsMpeg1Rate(frequency) ? 1 : 0);
    PutLE32(config_ + mp3api::kOriginal, 1);
    config_[mp3api::kVbrMethod] = 255;
    PutLE32(config_ + mp3api::kNoBitReservoir, 1);
    entries_ = entries;
    chunkSize_ = 0;
    outputSize_ = 0;
    stream_ = 0;
    buffered_ = 0;
    // The lock is confined to the call itself, because the Close further down takes it again and
    // would otherwise wait forever.
    uint32_t started = 0;
    {
        const std::lock_guard alone(Calls());
        started = entries_.initStream(config_, &chunkSize_, &outputSize_, &stream_);
    }
    if (started != 0 || stream_ == 0)
        return false;
    // A library asking for no chunk or an absurd buffer is not one we can feed.
    if (chunkSize_ == 0 || chunkSize_ > (1u << 20) || outputSize_ == 0 || outputSize_ > (1u << 24)) {
        Close();
        return false;
    }
    // A chunk is counted in single values, not in stereo pairs: 2304 values are 1152 pairs.
    samples_.assign(chunkSize_, 0);
    outputBuffer_.assign(outputSize_, 0);
    return true;
}

bool Mp3Stream::EncodeBuffer(uint32_t values) {
    uint32_t made = 0;
    uint32_t encoded = 0;
    {
        const std::shared_lock beside(Calls());
        encoded = entries_.encodeChunk(stream_, values, samples_.data(), outputBuffer_.data(), &made);
    }
    // The reported length is checked before the output routine sees it, as a larger one would make
    // it read past the buffer. The shared lock is already released, which Close needs.
    if (encoded != 0 || made > outputSize_) {
        Close();
        return false;
    }
    // Success with no bytes is normal: the encoder may hold data back until later chunks. The
    // output routine runs outside the lock, so a slow writer does not delay other streams' set-up.
    if (made > 0)
        output_(owner_, outputBuffer_.data(), made);
    return true;
}

bool Mp3Stream::Encode(const int16_t* values, size_t count) {
    if (stream_ == 0)
        return false;
    while (count > 0) {
        // With a chunk of 2304 and 2000 values buffered, 1000 new ones are split: 304 complete the
        // chunk, which is encoded, and 696 start the next.
        const size_t take = std::min<size_t>(count, chunkSize_ - buffered_);
        std::copy(values, values + take, samples_.begin() + buffered_);
        buffered_ += uint32_t(take);
        values += take;
        count -= take;
        if (buffered_ == chunkSize_) {
            buffered_ = 0;
            if (!EncodeBuffer(chunkSize_))
                return false;
        }
    }
    return true;
}

bool Mp3Stream::Finish() {
    // An encoding error has closed the stream, so a caller that overlooked it in Encode still gets
    // false here.
    if (stream_ == 0)
        return false;
    // The last values short of a chunk are encoded too: the file keeps its whole length.
    if (buffered_ > 0) {
        const uint32_t tail = buffered_;
        buffered_ = 0;
        if (!EncodeBuffer(tail))
            return false;
    }
    uint32_t made = 0;
    uint32_t flushed = 0;
    {
        // The flush counts as an encoding call and may run beside others; only the Close at the
        // end needs the library alone.
        const std::shared_lock beside(Calls());
        flushed = entries_.deinitStream(stream_, outputBuffer_.data(), &made);
    }
    if (flushed != 0 || made > outputSize_)
        return false;
    if (made > 0)
        output_(owner_, outputBuffer_.data(), made);
    Close();
    return true;
}

// ---- Qiv_MP3_Session -----------------------------------------------------------------------------

Qiv_MP3_Session::~Qiv_MP3_Session() {
    // Values not yet encoded are dropped here; a complete recording needs Finish first.
    stream_.Close();
    owner_.sessions.Unlink(this);
}

bool Qiv_MP3_Session::Init(int bitRate, int frequency, int mode) {
    // With no library loaded the entry point is null and the stream refuses to start.
    return stream_.Init(owner_.Entries(), bitRate, frequency, mode);
}

void Qiv_MP3_Session::Output(void* self, const uint8_t* bytes, uint32_t count) {
    // The pointer is the session itself, handed over when its stream was constructed. The user
    // value is read at each output, so a change applies from the next piece on.
    auto* session = static_cast<Qiv_MP3_Session*>(self);
    session->owner_.Write(session->userValue, bytes, count);
}
