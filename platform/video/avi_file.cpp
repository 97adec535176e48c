/*
 * Writes an AVI file with one video stream, optionally passing each frame through a compressor
 * first. Setting the format writes provisional headers and leaves the file position at the first
 * frame; each frame is then appended as a chunk at moviEnd_ and noted in an index kept in memory.
 * Close appends that index and rewrites the headers with the final counts and sizes.
 * AviCompressedStream sits in front of AviStream: it checks the input format, compresses when a
 * handler is chosen and hands the result on under the same frame number.
 */
#include "platform/video/avi_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// The sum is 12 for the RIFF head, 12 for the hdrl list head, 64 for avih, 12 for the strl list
// head, 64 for strh and 48 for strf. Headers must produce exactly this many bytes before the movi
// list, or the frame offsets no longer fit.
constexpr uint64_t kHeaderBytes = 212;  // RIFF head, LIST hdrl with avih and LIST strl
constexpr uint64_t kMoviCode = kHeaderBytes + 8;  // where the "movi" code lies
constexpr uint64_t kFirstFrame = kHeaderBytes + 12;

// RIFF chunks start at even offsets: 5 bytes take up 6, while the chunk's size field still says 5.
uint64_t Padded(uint64_t bytes) { return bytes + (bytes & 1); }

// Appends fields byte by byte, lowest byte first, so the result does not depend on the processor's
// byte order or on struct padding.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
    void Code(const char* code) { out_.insert(out_.end(), code, code + 4); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out_.push_back(uint8_t(v >> (8 * i)));
    }
    void U16(uint16_t v) {
        out_.push_back(uint8_t(v));
        out_.push_back(uint8_t(v >> 8));
    }

private:
    std::vector<uint8_t>& out_;
};

// Holds a value at the largest 32-bit number instead of letting it wrap to a small one.
uint32_t Saturated(uint64_t v) { return uint32_t(std::min<uint64_t>(v, 0xFFFFFFFFu)); }

}  // namespace

// ---- the stream --------------------------------------------------------------------------------

bool AviStream::SetFormat(int32_t position, const BitmapInfoHeader& format, std::string& error) {
    if (position != 0 || hasFormat_ || !index_.empty()) {
        error = file_.Failure("the video format can be set only once, before the first frame");
        return false;
    }
    format_ = format;
    hasFormat_ = true;
    // Besides reserving the header space, this leaves the file position at moviEnd_, where
    // AppendChunk writes without seeking.
    return file_.WriteHeaders(error);
}

bool AviStream::Write(int32_t position, const uint8_t* data, uint32_t bytes, std::string& error) {
    // The position must equal the number of frames stored so far, so gaps, repeats and rewrites
    // are refused. The negative test comes before the cast that would turn -1 into a large number.
    if (!hasFormat_ || position < 0 || uint32_t(position) != index_.size()) {
        error = file_.Failure("frames are written in order after the format is set");
        return false;
    }
    // Checked before anything is written, and with the index counted in, so that a file that
    // accepted its frames still has room to be closed below the limit.
    if (file_.ClosedSizeWith(bytes) >= file_.SizeLimit()) {
        error = file_.Failure("the frame would make the file reach its size limit");
        return false;
    }
    // Taken before AppendChunk moves moviEnd_ past the new chunk.
    const uint64_t at = file_.moviEnd_;
    const bool compressed = format_.compression != 0;
    if (!file_.AppendChunk(compressed ? MakeFourcc('0', '0', 'd', 'c') : MakeFourcc('0', '0', 'd', 'b'), data,
                           bytes, error))
        return false;
    // Index offsets count from the "movi" code, not from the start of the file: the first frame
    // lies at 224 and the code at 220, so its offset is 4. After a first frame of 5 bytes the next
    // chunk has offset 18.
    index_.push_back({uint32_t(at - kMoviCode), bytes});
    largestFrame_ = std::max(largestFrame_, bytes);
    return true;
}

// ---- the file ----------------------------------------------------------------------------------

std::unique_ptr<AviFile> AviFile::Open(const std::string& path, uint32_t mode, std::string& error) {
    // Both bits are required; either one alone is refused before the file is touched.
    if ((mode & (kAviOpenWrite | kAviOpenCreate)) != (kAviOpenWrite | kAviOpenCreate)) {
        error = "AVI files are opened only to be written anew: \"" + path + "\"";
        return nullptr;
    }
    const FileHandle handle = CreateFileTruncating(path);
    if (handle == kInvalidHandle) {
        error = "cannot create the video file \"" + path + "\": " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<AviFile> file(new AviFile(path, handle));
    file->moviEnd_ = kFirstFrame;
    return file;
}

// A failure to finish the file is lost here; callers who need to know of it call Close themselves.
AviFile::~AviFile() {
    std::string ignored;
    Close(ignored);
}

// The file owns the stream, and the returned pointer is valid until Close. A zero rate or scale is
// refused because both serve as divisors later.
AviStream* AviFile::CreateStream(const AviStreamInfo& info, std::string& error) {
    if (!IsOpen() || stream_ != nullptr || info.type != kStreamTypeVideo) {
        error = Failure("the file holds one video stream");
        return nullptr;
    }
    if (info.rate == 0 || info.scale == 0) {
        error = Failure("the frame rate and time scale must be above 0");
        return nullptr;
    }
    stream_ = std::make_unique<AviStream>(*this, info);
    return stream_.get();
}

std::string AviFile::Failure(const char* what) const { return "video file \"" + path_ + "\": " + what; }

// The size the file would have if it were closed right after one more frame: chunk head, padded
// data, index head and 16 bytes for each index entry. For a first frame of 5 bytes that is 224 + 8
// + 6 + 8 + 16 = 262.
uint64_t AviFile::ClosedSizeWith(uint64_t frameBytes) const {
    const uint64_t frames = stream_ ? stream_->index_.size() : 0;
    return moviEnd_ + 8 + Padded(frameBytes) + 8 + 16 * (frames + 1);
}

// Builds the 224 bytes before the first frame from the current state, so the same code serves the
// provisional and the final headers. The order and width of the fields are the file format; the
// literal list sizes hold only while no field is added or removed.
std::vector<uint8_t> AviFile::Headers() const {
    const AviStreamInfo info = stream_ ? stream_->info_ : AviStreamInfo();
    const BitmapInfoHeader format = stream_ ? stream_->format_ : BitmapInfoHeader();
    const uint32_t frames = stream_ ? uint32_t(stream_->index_.size()) : 0;
    const uint32_t largest = stream_ ? stream_->largestFrame_ : 0;
    const uint64_t closedSize = moviEnd_ + 8 + 16 * uint64_t(frames);
    const uint32_t scale = std::max<uint32_t>(info.scale, 1), rate = std::max<uint32_t>(info.rate, 1);

    std::vector<uint8_t> out;
    out.reserve(kFirstFrame);
    Writer w(out);
    w.Code("RIFF");
    w.U32(Saturated(closedSize - 8));
    w.Code("AVI ");
    w.Code("LIST");
    // 4 for the "hdrl" code, 64 for avih and 124 for the whole strl list.
    w.U32(192);
    w.Code("hdrl");
    w.Code("avih");
    w.U32(56);
    // Adding half the rate rounds to the nearest: scale 1001 and rate 30000 give 33367, where
    // plain division would give 33366.
    w.U32(Saturated((uint64_t(scale) * 1000000 + rate / 2) / rate));  // microseconds a frame
    w.U32(Saturated(uint64_t(largest) * rate / scale));  // most bytes a second
    w.U32(0);  // padding granularity
    w.U32(kAviHasIndex);
    w.U32(frames);
    w.U32(0);  // initial frames
    w.U32(1);  // streams
    w.U32(largest + 8);  // suggested buffer
    w.U32(uint32_t(format.width));
    // The main header takes the height without its sign; the strf chunk below keeps the sign,
    // which tells top-down rows from bottom-up ones.
    w.U32(uint32_t(format.height < 0 ? -format.height : format.height));
    for (int i = 0; i < 4; ++i)
        w.U32(0);
    w.Code("LIST");
    // 4 for the "strl" code, 64 for strh and 48 for strf.
    w.U32(116);
    w.Code("strl");
    w.Code("strh");
    w.U32(56);
    w.U32(info.type);
    w.U32(info.handler);
    w.U32(info.flags);
    w.U16(info.priority);
    w.U16(info.language);
    w.U32(info.initialFrames);
    w.U32(info.scale);
    w.U32(info.rate);
    w.U32(info.start);
    w.U32(frames);  // length
    w.U32(largest + 8);
    w.U32(info.quality);
    w.U32(0);  // sample size: frames vary
    w.U16(uint16_t(info.left));
    w.U16(uint16_t(info.top));
    w.U16(uint16_t(info.right));
    w.U16(uint16_t(info.bottom));
    w.Code("strf");
    w.U32(40);
    w.U32(format.size);
    w.U32(uint32_t(format.width));
    w.U32(uint32_t(format.height));
    w.U16(format.planes);
    w.U16(format.bitCount);
    w.U32(format.compression);
    w.U32(format.sizeImage);
    w.U32(uint32_t(format.xPelsPerMeter));
    w.U32(uint32_t(format.yPelsPerMeter));
    w.U32(format.clrUsed);
    w.U32(format.clrImportant);
    w.Code("LIST");
    // The list size counts the "movi" code and the chunks after it, so it is 4 while there are no
    // frames.
    w.U32(Saturated(moviEnd_ - kMoviCode));
    w.Code("movi");
    return out;
}

bool AviFile::WriteHeaders(std::string& error) {
    const std::vector<uint8_t> headers = Headers();
    const bool written = SeekFile(handle_, 0, 0) == 0 &&
                         WriteFile(handle_, headers.data(), int64_t(headers.size())) == int64_t(headers.size());
    if (!written)
        error = Failure("cannot write the headers: ") + std::strerror(errno);
    // Back to the end of the frames, so that the next chunk does not overwrite the first one.
    return written && SeekFile(handle_, int64_t(moviEnd_), 0) == int64_t(moviEnd_);
}

bool AviFile::AppendChunk(uint32_t code, const uint8_t* data, uint32_t bytes, std::string& error) {
    uint8_t head[8];
    for (int i = 0; i < 4; ++i) {
        head[i] = uint8_t(code >> (8 * i));
        head[4 + i] = uint8_t(bytes >> (8 * i));
    }
    const uint8_t pad = 0;
    // A short write may set no error code; with errno cleared, a 0 afterwards selects the message
    // about a partial write.
    errno = 0;
    bool written = WriteFile(handle_, head, 8) == 8 && WriteFile(handle_, data, bytes) == int64_t(bytes) &&
                   ((bytes & 1) == 0 || WriteFile(handle_, &pad, 1) == 1);
    if (written) {
        // Moves only after the whole chunk is written, so moviEnd_ marks the end of the last
        // complete frame.
        moviEnd_ += 8 + Padded(bytes);
        return true;
    }
    error = Failure("cannot write a frame: ") +
            (errno != 0 ? std::strerror(errno) : "the disk took only part of it");
    // Cut the part written, so that the file closes with the frames before it.
    if (SeekFile(handle_, int64_t(moviEnd_), 0) >= 0)
        SetEndOfFile(handle_);
    return false;
}

// Closing a file that is not open succeeds and does nothing, which lets the destructor run after
// an explicit Close. The handle and the stream are released even when finishing fails.
bool AviFile::Close(std::string& error) {
    if (!IsOpen())
        return true;
    bool finished = true;
    if (stream_ != nullptr) {
        std::vector<uint8_t> index;
        index.reserve(8 + 16 * stream_->index_.size());
        Writer w(index);
        w.Code("idx1");
        w.U32(uint32_t(16 * stream_->index_.size()));
        const char* code = stream_->format_.compression != 0 ? "00dc" : "00db";
        for (const AviStream::IndexEntry& entry : stream_->index_) {
            w.Code(code);
            w.U32(kAviIndexKeyFrame);
            w.U32(entry.offset);
            w.U32(entry.size);
        }
        errno = 0;
        // The index starts right after the last frame, and the file is cut behind it so that no
        // older bytes follow.
        finished = SeekFile(handle_, int64_t(moviEnd_), 0) == int64_t(moviEnd_) &&
                   WriteFile(handle_, index.data(), int64_t(index.size())) == int64_t(index.size()) &&
                   SetEndOfFile(handle_);
        if (!finished)
            error = Failure("cannot write the index: ") +
                    (errno != 0 ? std::strerror(errno) : "the disk took only part of it");
        // The frames and index reach the disk before the headers that count them.
        else if (!FlushFile(handle_))
            finished = false, error = Failure("cannot flush the frames: ") + std::strerror(errno);
        else
            finished = WriteHeaders(error);
    }
    CloseFile(handle_);
    handle_ = kInvalidHandle;
    stream_.reset();
    return finished;
}

// ---- the compressing stream --------------------------------------------------------------------

std::unique_ptr<AviCompressedStream> AviCompressedStream::Make(AviStream& stream, const AviCompressOptions& options,
                                                               std::string& error) {
    std::unique_ptr<Compressor> compressor;
    // Without a handler, or with the uncompressed one, compressor_ stays null and frames are
    // stored as they come.
    if (options.handler != 0 && options.handler != kHandlerUncompressed) {
        compressor = OpenCompressor(options.type, options.handler, CompressorMode::Compress);
        if (compressor == nullptr) {
            error = "no video compressor \"" + std::string(reinterpret_cast<const char*>(&options.handler), 4) +
                    "\" is installed";
            return nullptr;
        }
    }
    return std::unique_ptr<AviCompressedStream>(new AviCompressedStream(stream, options, std::move(compressor)));
}

bool AviCompressedStream::SetFormat(int32_t position, const BitmapInfoHeader& format, std::string& error) {
    if (format.bitCount != 24 || format.compression != 0 || format.width <= 0 || format.height == 0) {
        error = "the video frames must be 24-bit uncompressed pictures";
        return false;
    }
    // Starts as a copy of the input format, which is what the file records when there is no
    // compressor.
    BitmapInfoHeader output = format;
    if (compressor_ != nullptr && !compressor_->OutputFormat(format, output, error))
        return false;
    if (!stream_.SetFormat(position, output, error))
        return false;
    // Kept only once the file has accepted the format; Write measures incoming frames by this one,
    // not by the compressed output format.
    input_ = format;
    hasFormat_ = true;
    return true;
}

// The bytes a frame may take at the requested data rate, or 0 when no rate is asked for. 300000
// bytes a second at scale 1 and rate 25 give 12000; a result that rounds down to 0 is raised to 1,
// so it is not taken for "no limit".
uint64_t AviCompressedStream::FrameBudget() const {
    if ((options_.flags & kCompressDataRate) == 0 || options_.bytesPerSecond == 0)
        return 0;
    const AviStreamInfo& info = stream_.Info();
    return std::max<uint64_t>(1, uint64_t(options_.bytesPerSecond) * info.scale / std::max<uint32_t>(info.rate, 1));
}

bool AviCompressedStream::Write(int32_t position, const uint8_t* data, uint64_t bytes, uint64_t& written,
                                std::string& error) {
    written = 0;
    if (!hasFormat_) {
        error = "the video format was not set before the first frame";
        return false;
    }
    // The height may be negative, so its size alone counts. Bytes beyond the picture are accepted
    // but not stored.
    const uint64_t frameBytes = DibRowBytes(input_.width) * uint64_t(input_.height < 0 ? -input_.height : input_.height);
    if (bytes < frameBytes || frameBytes > 0xFFFFFFFFu) {
        error = "a video frame holds fewer bytes than its format";
        return false;
    }
    const uint8_t* stored = data;
    uint64_t storedBytes = frameBytes;
    if (compressor_ != nullptr) {
        // Brings the option's scale of 0 to 10000 down to 0 to 100: 7550 becomes 75, and larger
        // values than 10000 become 100.
        const int quality = int(std::min<uint32_t>(options_.quality, 10000) / 100);
        if (!compressor_->CompressFrame(input_, data, quality, FrameBudget(), compressed_, error))
            return false;
        stored = compressed_.data();
        storedBytes = compressed_.size();
    }
    if (!stream_.Write(position, stored, uint32_t(storedBytes), error))
        return false;
    // Stays 0 on every failure; on success it is the stored size without the chunk head and
    // padding.
    written = storedBytes;
    return true;
}

}  // namespace platform
