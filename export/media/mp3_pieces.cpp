#include "export/media/mp3_pieces.h"

#include <algorithm>
#include <exception>
#include <numeric>

namespace {

// Frames a piece's stream starts before the piece, at least: enough for the encoder's look at the
// sound before a frame and for its adaptive settings to come to those of a stream over the whole
// file.
constexpr uint32_t kLeadFrames = 48;
// Frames of sound fed past a piece: the encoder looks ahead of the frame it encodes.
constexpr uint32_t kTailFrames = 8;

// Bit rates (kbit/s) by the header's index: MPEG 1 layer III, then MPEG 2 and 2.5 layer III.
constexpr int kBitRates[2][15] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
                                  {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
// Rates by the header's version bits (0 MPEG 2.5, 2 MPEG 2, 3 MPEG 1) and rate index.
constexpr int kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

struct FrameHeader {
    int version = 0;
    int rate = 0;
    int bitRate = 0;
    uint32_t samples = 0;  // of one channel
    size_t bytes = 0;
};

bool ReadHeader(const uint8_t* h, FrameHeader& frame) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || ((h[1] >> 1) & 3) != 1)
        return false;  // no frame sync, or not layer III
    frame.version = (h[1] >> 3) & 3;
    const int bitIndex = (h[2] >> 4) & 15;
    const int rateIndex = (h[2] >> 2) & 3;
    if (frame.version == 1 || bitIndex == 0 || bitIndex == 15 || rateIndex == 3)
        return false;
    frame.rate = kRates[frame.version][rateIndex];
    frame.bitRate = kBitRates[frame.version == 3 ? 0 : 1][bitIndex];
    frame.samples = frame.version == 3 ? 1152 : 576;
    frame.bytes = size_t(frame.samples / 8 * frame.bitRate * 1000 / frame.rate + ((h[2] >> 1) & 1));
    return true;
}

void Collect(void* out, const uint8_t* bytes, uint32_t count) {
    auto* collected = static_cast<std::vector<uint8_t>*>(out);
    collected->insert(collected->end(), bytes, bytes + count);
}

}  // namespace

bool ProbeMp3Grid(const Mp3EntryPoints& entries, int bitRate, int rate, int mode, int channels, Mp3Grid& grid) {
    std::vector<uint8_t> out;
    Mp3Stream stream(&Collect, &out);
    if (!stream.Init(entries, bitRate, rate, mode))
        return false;
    const std::vector<int16_t> silence(stream.ChunkSize(), 0);
    FrameHeader frame;
    if (!stream.Encode(silence.data(), silence.size()) || !stream.Finish() || out.size() < 4 ||
        !ReadHeader(out.data(), frame))
        return false;
    grid.inRate = rate;
    grid.outRate = frame.rate;
    grid.channels = channels;
    grid.frameSamples = frame.samples;
    // A frame holds samples x bit rate / 8 bytes: the fraction of a byte over the whole ones is
    // paid by a padding byte now and then, the same every `padding` frames.
    const uint64_t rest = uint64_t(frame.samples / 8) * uint64_t(frame.bitRate) * 1000 % uint64_t(frame.rate);
    const uint64_t padding = rest == 0 ? 1 : uint64_t(frame.rate) / std::gcd(rest, uint64_t(frame.rate));
    // Frame f starts at input frame f x samples x inRate / outRate: whole every `whole` frames.
    const uint64_t whole =
        uint64_t(frame.rate) / std::gcd(uint64_t(frame.samples) * uint64_t(rate), uint64_t(frame.rate));
    grid.cycle = uint32_t(std::lcm(padding, whole));
    return true;
}

bool SplitMp3Frames(const uint8_t* bytes, size_t size, std::vector<size_t>& starts) {
    starts.clear();
    size_t at = 0;
    while (at < size) {
        FrameHeader frame;
        if (size - at < 4 || !ReadHeader(bytes + at, frame) || frame.bytes > size - at)
            return false;
        starts.push_back(at);
        at += frame.bytes;
    }
    return true;
}

void EncodeMp3Piece(Mp3Piece& piece, Mp3PieceWantedFn wanted, void* owner) {
    std::vector<uint8_t> out;
    bool ok;
    {
        Mp3Stream stream(&Collect, &out);
        ok = stream.Init(piece.entries, piece.bitRate, piece.rate, piece.mode);
        // A chunk at a time, so that a piece nobody wants any more stops soon.
        const size_t chunk = stream.ChunkSize();
        for (size_t at = 0; ok && at < piece.values.size(); at += chunk)
            ok = (wanted == nullptr || wanted(owner, piece)) &&
                 stream.Encode(piece.values.data() + at, std::min(chunk, piece.values.size() - at));
        ok = ok && (!piece.last || stream.Finish());
    }
    piece.values = {};
    std::vector<size_t> starts;
    ok = ok && SplitMp3Frames(out.data(), out.size(), starts);
    const size_t first = piece.skipFrames;
    const size_t end = piece.last ? starts.size() : first + piece.keepFrames;
    // A piece's stream that gave fewer frames than the piece holds cannot stand for it.
    if (!ok || end > starts.size() || first >= end) {
        piece.failed = true;
        return;
    }
    const size_t from = first < starts.size() ? starts[first] : out.size();
    const size_t to = end < starts.size() ? starts[end] : out.size();
    piece.bytes.assign(out.begin() + std::ptrdiff_t(from), out.begin() + std::ptrdiff_t(to));
}

// ---- cutting -------------------------------------------------------------------------------------

Mp3PieceCutter::Mp3PieceCutter(const Mp3Grid& grid, const Mp3Piece& kind, uint32_t pieceFrames)
    : grid_(grid), kind_(kind) {
    const uint32_t cycle = std::max<uint32_t>(grid_.cycle, 1);
    lead_ = (kLeadFrames + cycle - 1) / cycle * cycle;
    piece_ = std::max((std::max<uint32_t>(pieceFrames, 1) + cycle - 1) / cycle * cycle, lead_);
    tail_ = grid_.InputFrame(kTailFrames) + 1;
}

std::shared_ptr<Mp3Piece> Mp3PieceCutter::Cut(uint64_t endFrame, bool last) {
    const uint64_t start = next_ == 0 ? 0 : next_ - lead_;
    const uint64_t from = grid_.InputFrame(start);
    auto piece = std::make_shared<Mp3Piece>(kind_);
    const size_t channels = size_t(grid_.channels);
    piece->values.assign(sound_.begin() + std::ptrdiff_t((from - soundStart_) * channels),
                         sound_.begin() + std::ptrdiff_t((endFrame - soundStart_) * channels));
    piece->skipFrames = uint32_t(next_ - start);
    piece->keepFrames = last ? 0 : piece_;
    piece->last = last;
    return piece;
}

void Mp3PieceCutter::Append(const int16_t* values, uint64_t frames, std::vector<std::shared_ptr<Mp3Piece>>& cut) {
    const size_t channels = size_t(grid_.channels);
    sound_.insert(sound_.end(), values, values + frames * channels);
    appended_ += frames;
    // A piece is cut once the sound past it is there too.
    while (appended_ >= grid_.InputFrame(next_ + piece_) + tail_) {
        cut.push_back(Cut(grid_.InputFrame(next_ + piece_) + tail_, false));
        next_ += piece_;
        // Only the sound from the next piece's stream start on is kept.
        const uint64_t keepFrom = grid_.InputFrame(next_ - lead_);
        sound_.erase(sound_.begin(), sound_.begin() + std::ptrdiff_t((keepFrom - soundStart_) * channels));
        soundStart_ = keepFrom;
    }
}

std::shared_ptr<Mp3Piece> Mp3PieceCutter::Last() {
    if (appended_ == 0)
        return nullptr;
    std::shared_ptr<Mp3Piece> piece = Cut(appended_, true);
    sound_.clear();
    soundStart_ = appended_ = next_ = 0;
    return piece;
}

// ---- the threads ---------------------------------------------------------------------------------

Mp3PiecePool::Mp3PiecePool(int threads) {
    for (int i = 0; i < std::max(threads, 1); ++i)
        threads_.emplace_back([this](std::stop_token stop) { Work(stop); });
}

Mp3PiecePool::~Mp3PiecePool() {
    {
        std::lock_guard lock(mutex_);
        waiting_.clear();  // a running piece keeps its own reference
    }
    for (std::jthread& t : threads_)
        t.request_stop();
    queued_.notify_all();
    threads_.clear();  // joins
}

void Mp3PiecePool::Queue(std::shared_ptr<Mp3Piece> piece) {
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(piece));
    }
    queued_.notify_one();
}

void Mp3PiecePool::Withdraw(Mp3Piece& piece) {
    std::lock_guard lock(mutex_);
    piece.withdrawn = true;
    std::erase_if(waiting_, [&piece](const std::shared_ptr<Mp3Piece>& queued) { return queued.get() == &piece; });
}

bool Mp3PiecePool::IsWanted(void* pool, const Mp3Piece& piece) {
    std::lock_guard lock(static_cast<Mp3PiecePool*>(pool)->mutex_);
    return !piece.withdrawn;
}

bool Mp3PiecePool::IsDone(const Mp3Piece& piece) const {
    std::lock_guard lock(mutex_);
    return piece.done;
}

bool Mp3PiecePool::WaitUntilDone(const Mp3Piece& piece, std::chrono::milliseconds wait) const {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, wait, [&piece] { return piece.done; });
}

void Mp3PiecePool::Work(std::stop_token stop) {
    for (;;) {
        std::shared_ptr<Mp3Piece> piece;
        {
            std::unique_lock lock(mutex_);
            if (!queued_.wait(lock, stop, [this] { return !waiting_.empty(); }))
                return;
            piece = std::move(waiting_.front());
            waiting_.pop_front();
        }
        try {
            EncodeMp3Piece(*piece, &Mp3PiecePool::IsWanted, this);
        } catch (const std::exception&) {
            piece->failed = true;  // no memory for its sound or its frames
        }
        {
            std::lock_guard lock(mutex_);
            piece->done = true;
        }
        done_.notify_all();
    }
}
