#pragma once
// The MP3 files of the audio export are encoded in pieces, on threads beside the speech workers.
// The sound of a file is cut on the MP3 frame grid into pieces of 1960 frames (51 s at 22050 and
// 44100 Hz). Each piece is encoded by a stream of its own, which keeps only the piece's own
// frames. That stream starts a second or more before the piece, at a frame that begins on a whole
// input sample and has the padding bit a stream over the whole file gives it (a whole number of
// cycles from the file's start), and it goes on a little past the piece, fed the file's sound
// there. So the piece's frames are encoded from the same sound, with the same padding bits, after
// the encoder's adaptive state has settled on the sound before them: they come out as one stream
// over the file makes them. The pieces are cut by the sound alone, so a file's bytes do not depend
// on how many threads encode it.

#include "export/media/mp3_encoder.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// What the library makes of a stream of one kind: the rate of its frames (it may resample) and
// the samples of one channel in a frame.
struct Mp3Grid {
    int inRate = 0;
    int outRate = 0;
    int channels = 1;
    uint32_t frameSamples = 0;  // at outRate: 1152 for MPEG 1, 576 below 32 kHz
    // Frames after which the padding bits repeat and a frame starts on a whole input frame.
    uint32_t cycle = 1;

    // The input frame at which frame f starts (exact where f is a multiple of cycle).
    uint64_t InputFrame(uint64_t f) const {
        return f * frameSamples * uint64_t(inRate) / uint64_t(outRate);
    }
};

// Learns the grid of streams of this kind from a short stream of silence; false when the library
// cannot start one.
bool ProbeMp3Grid(const Mp3EntryPoints& entries, int bitRate, int rate, int mode, int channels, Mp3Grid& grid);

// Where each MPEG layer III frame of bytes starts; false when the bytes are not whole frames.
bool SplitMp3Frames(const uint8_t* bytes, size_t size, std::vector<size_t>& starts);

// One piece of a file's sound, queued for a thread to encode.
struct Mp3Piece {
    // Set before the piece is queued.
    Mp3EntryPoints entries;
    int bitRate = 0;
    int rate = 0;
    int mode = 0;
    std::vector<int16_t> values;  // the sound from the stream's start to a little past the piece
    uint32_t skipFrames = 0;      // frames before the piece's own
    uint32_t keepFrames = 0;      // the piece's frames; all that follow for the file's last piece
    bool last = false;            // the file's last piece: its stream is finished

    // Set by the thread that encoded it, read once the pool says it is done.
    std::vector<uint8_t> bytes;
    bool failed = false;
    bool done = false;       // under the pool's lock
    bool withdrawn = false;  // under the pool's lock: its file went, it is not encoded to the end
};

// Asked before each chunk of a piece is encoded: false stops the piece.
using Mp3PieceWantedFn = bool (*)(void* owner, const Mp3Piece& piece);

// Encodes a piece on the calling thread; a piece no longer wanted stops at its next chunk and
// fails.
void EncodeMp3Piece(Mp3Piece& piece, Mp3PieceWantedFn wanted = nullptr, void* owner = nullptr);

// Cuts the sound of one file into pieces of pieceFrames frames (rounded up to whole cycles).
// Belongs to the user-interface thread.
class Mp3PieceCutter {
public:
    static constexpr uint32_t kPieceFrames = 1960;

    Mp3PieceCutter(const Mp3Grid& grid, const Mp3Piece& kind, uint32_t pieceFrames = kPieceFrames);
    // Takes frames of sound and adds the pieces it completes (with the sound after them) to cut.
    void Append(const int16_t* values, uint64_t frames, std::vector<std::shared_ptr<Mp3Piece>>& cut);
    // The file's last piece: the sound not yet in a piece; null when there is none.
    std::shared_ptr<Mp3Piece> Last();

    uint32_t PieceFrames() const { return piece_; }

private:
    std::shared_ptr<Mp3Piece> Cut(uint64_t endFrame, bool last);

    Mp3Grid grid_;
    Mp3Piece kind_;          // the stream's settings, copied into each piece
    uint32_t lead_ = 0;      // frames a piece's stream starts before the piece
    uint32_t piece_ = 0;     // frames of a piece
    uint64_t tail_ = 0;      // input frames fed past a piece
    uint64_t next_ = 0;      // the frame at which the next piece starts
    uint64_t soundStart_ = 0;  // the input frame of sound_'s first value
    uint64_t appended_ = 0;    // input frames appended
    std::vector<int16_t> sound_;
};

// Threads that encode queued pieces in the order they were queued.
class Mp3PiecePool {
public:
    explicit Mp3PiecePool(int threads);
    // Pieces not started are left undone; running ones finish; the threads are joined.
    ~Mp3PiecePool();
    Mp3PiecePool(const Mp3PiecePool&) = delete;
    Mp3PiecePool& operator=(const Mp3PiecePool&) = delete;

    void Queue(std::shared_ptr<Mp3Piece> piece);
    // The piece's file went: a piece not started is never started, one being encoded stops at
    // its next chunk. Nobody waits for it any more.
    void Withdraw(Mp3Piece& piece);
    bool IsDone(const Mp3Piece& piece) const;
    // True when the piece is done within the wait.
    bool WaitUntilDone(const Mp3Piece& piece, std::chrono::milliseconds wait) const;
    int Threads() const { return int(threads_.size()); }

private:
    void Work(std::stop_token stop);
    static bool IsWanted(void* pool, const Mp3Piece& piece);

    mutable std::mutex mutex_;
    std::condition_variable_any queued_;
    mutable std::condition_variable done_;
    std::deque<std::shared_ptr<Mp3Piece>> waiting_;
    // Last: joined (on the way out) before anything they use goes away.
    std::vector<std::jthread> threads_;
};
