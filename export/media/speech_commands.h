#pragma once
// The command table of a speech worker, run in its helper process: the Speech API 4 and 5
// contexts of one worker, opened, set, spoken into wave files and released by numbered commands,
// each answered (where the protocol answers) by a reply of the command's code, the job id and a
// result (0 success, 1 failure).

#include "common/records/opt_tiny.h"
#include "speech/sapi4.h"
#include "speech/sapi5.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace speechcommands {

enum Code : int32_t {
    Sapi4Open = 0,
    Sapi4SpeakToFile = 1,
    Sapi4Release = 2,
    Sapi4SetParameters = 3,
    EngineFailed = 4,
    Sapi5Open = 5,
    Sapi5SpeakToFile = 6,
    Sapi5Release = 7,
    Sapi5SetParameters = 8,
};

// The reply of a command: the job id and the result as a two-item list.
std::vector<uint8_t> ReplyBytes(int32_t jobId, uint8_t result);
// A command's parameter list: integers in the value field, texts as their UTF-16 units.
struct Parameter {
    int32_t value = 0;
    std::u16string text;
};
std::vector<uint8_t> CommandBytes(const std::vector<Parameter>& parameters);

// Called with each reply (code and bytes) as it is made.
using ReplyFn = void (*)(void* owner, int32_t code, const std::vector<uint8_t>& bytes);

class CommandTable {
public:
    CommandTable(ReplyFn reply, void* owner) : reply_(reply), owner_(owner) {}
    ~CommandTable();
    CommandTable(const CommandTable&) = delete;
    CommandTable& operator=(const CommandTable&) = delete;

    // Runs one command; one that does not fit (wrong count, wrong state, unknown code) is
    // dropped without a reply. xmlMode is the reading settings' text mode for command 8.
    void Run(int32_t code, const QivOptTiny& parameters, bool xmlMode);
    // Lets the contexts' end-of-speech notices arrive.
    void PumpMessages();
    // Deletes both contexts.
    void ReleaseAll();

private:
    static void Sapi4Done(void* self);
    static void Sapi5Done(void* self);
    void Reply(int32_t code, uint8_t result);
    void OpenSapi4(const QivOptTiny& p);
    void SpeakSapi4(const QivOptTiny& p);
    void ReleaseSapi4();
    void SetSapi4(const QivOptTiny& p);
    void OpenSapi5(const QivOptTiny& p);
    void SpeakSapi5(const QivOptTiny& p);
    void ReleaseSapi5();
    void SetSapi5(const QivOptTiny& p, bool xmlMode);

    ReplyFn reply_;
    void* owner_;
    std::unique_ptr<QivSAPI4> sapi4_;
    std::unique_ptr<QivSAPI5> sapi5_;
    int32_t jobId_ = 0;
    bool sapi5Ended_ = false;
};

}  // namespace speechcommands
