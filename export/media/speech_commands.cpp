/*
 * Runs a worker's numbered commands on one Speech API 4 and one Speech API 5 context, each created
 * by its open command and destroyed by its release command. Run picks a handler, which first
 * checks the parameter count and whether its context exists, and returns without a reply if either
 * does not fit. Both opens store the job id that later replies carry, so the two contexts share
 * it. The end of a spoken text reaches the two sides differently: the Speech API 4 callback
 * replies itself, while the Speech API 5 callback only sets a flag its handler waits for.
 */
#include "export/media/speech_commands.h"

#include "common/base/little_endian.h"
#include "platform/thread_messages.h"
#include "platform/ui_thread.h"
#include "speech/speech_lock.h"

#include <chrono>

namespace speechcommands {

namespace {

// How long a spoken file's end notice may take to arrive after the speaking returned.
constexpr auto kEndNoticeWait = std::chrono::seconds(5);

QivWideString TextOf(const QivOptTiny& p, int index) {
    // The units up to the first zero unit: a zero cuts the text.
    return QivWideString(std::u16string_view(p.items[size_t(index)].GetWideString()));
}

int32_t ValueOf(const QivOptTiny& p, int index) { return p.items[size_t(index)].id; }

}  // namespace

std::vector<uint8_t> ReplyBytes(int32_t jobId, uint8_t result) {
    QivOptTiny list;
    list.Resize(2);
    list.items[0].id = jobId;
    list.items[1].id = result;
    std::vector<uint8_t> bytes(size_t(list.SerializedSize()));
    list.Serialize(bytes.data());
    return bytes;
}

std::vector<uint8_t> CommandBytes(const std::vector<Parameter>& parameters) {
    QivOptTiny list;
    list.Resize(int32_t(parameters.size()));
    for (size_t i = 0; i < parameters.size(); ++i) {
        list.items[i].id = parameters[i].value;
        if (!parameters[i].text.empty())
            list.items[i].SetWideString(parameters[i].text);
    }
    std::vector<uint8_t> bytes(size_t(list.SerializedSize()));
    list.Serialize(bytes.data());
    return bytes;
}

CommandTable::~CommandTable() { ReleaseAll(); }

void CommandTable::ReleaseAll() {
    sapi4_.reset();
    sapi5_.reset();
}

void CommandTable::Reply(int32_t code, uint8_t result) { reply_(owner_, code, ReplyBytes(jobId_, result)); }

// The lock object lives only for this call, so the loop in SpeakSapi5 does not keep it while it
// sleeps between two calls.
void CommandTable::PumpMessages() {
    Qiv_SAPI_Mutex lock;
    platform::ProcessPendingMessages();
}

void CommandTable::Run(int32_t code, const QivOptTiny& p, bool xmlMode) {
    switch (code) {
    case Sapi4Open: OpenSapi4(p); break;
    case Sapi4SpeakToFile: SpeakSapi4(p); break;
    case Sapi4Release: ReleaseSapi4(); break;
    case Sapi4SetParameters: SetSapi4(p); break;
    case Sapi5Open: OpenSapi5(p); break;
    case Sapi5SpeakToFile: SpeakSapi5(p); break;
    case Sapi5Release: ReleaseSapi5(); break;
    case Sapi5SetParameters: SetSapi5(p, xmlMode); break;
    default: break;  // 4 and unknown codes are not commands
    }
}

// ---- Speech API 4 ------------------------------------------------------------------------------

void CommandTable::Sapi4Done(void* self) { static_cast<CommandTable*>(self)->Reply(Sapi4SpeakToFile, 0); }

void CommandTable::OpenSapi4(const QivOptTiny& p) {
    if (p.Count() != 3 || sapi4_)
        return;
    sapi4_ = std::make_unique<QivSAPI4>();
    sapi4_->userValue = this;
    sapi4_->doneCallback = &CommandTable::Sapi4Done;
    // Stored before the engine is opened, so that a failed open is also answered under the new job
    // id.
    jobId_ = ValueOf(p, 2);
    // This process has no other context to copy the engine lists from: it reads the table.
    uint8_t result = sapi4_->Open(nullptr, true);
    // A voice is selected only on an opened engine. After a failure of either step the context
    // stays, so a release must come before the next open is accepted.
    if (result == 0)
        result = sapi4_->SelectVoiceToFile(TextOf(p, 0), TextOf(p, 1));
    Reply(Sapi4Open, result);
}

void CommandTable::SpeakSapi4(const QivOptTiny& p) {
    if (p.Count() != 1 || !sapi4_)
        return;
    sapi4_->ClearText();
    auto* word = new QivSAPI4_Word(sapi4_.get());
    word->text = TextOf(p, 0);
    // Only a speech that fails to start is answered here. Otherwise the reply with 0 comes from
    // Sapi4Done, so the return of Run does not mean that the file is finished.
    if (sapi4_->Speak() != 0)
        Reply(Sapi4SpeakToFile, 1);
}

void CommandTable::ReleaseSapi4() {
    if (!sapi4_)
        return;
    // The result is taken while the context still exists. The reply goes out last, when sapi4_ is
    // already empty and a new open would be accepted.
    const uint8_t result = sapi4_->CloseEngine();
    sapi4_->ClearText();
    sapi4_.reset();
    Reply(Sapi4Release, result);
}

void CommandTable::SetSapi4(const QivOptTiny& p) {
    if (p.Count() != 4 || !sapi4_)
        return;
    // The last two items change places: items 0, 1, 2, 3 are passed on as 0, 1, 3, 2. Success is
    // not answered.
    if (sapi4_->SetParameters(ValueOf(p, 0), uint32_t(ValueOf(p, 1)), uint32_t(ValueOf(p, 3)),
                              uint32_t(ValueOf(p, 2))) != 0)
        Reply(Sapi4SetParameters, 1);
}

// ---- Speech API 5 ------------------------------------------------------------------------------

void CommandTable::Sapi5Done(void* self) { static_cast<CommandTable*>(self)->sapi5Ended_ = true; }

void CommandTable::OpenSapi5(const QivOptTiny& p) {
    if (p.Count() != 4 || sapi5_)
        return;
    sapi5_ = std::make_unique<QivSAPI5>();
    sapi5_->userValue = this;
    sapi5_->doneCallback = &CommandTable::Sapi5Done;
    // The worker speaks into part files only; the sound outputs are not listed for every part.
    sapi5_->listOutputs = false;
    const QivWideString name = TextOf(p, 0);
    jobId_ = ValueOf(p, 3);
    // Stays 1 when the engine does not open or when no voice has exactly the name asked for.
    uint8_t result = 1;
    if (sapi5_->Open(nullptr) == 0) {
        for (const QivSAPI5_Voice* voice = sapi5_->voices.first; voice != nullptr; voice = voice->next) {
            if (voice->name.View() == name.View()) {
                result = sapi5_->SelectVoiceToFile(voice->index, ValueOf(p, 2), TextOf(p, 1));
                break;
            }
        }
    }
    Reply(Sapi5Open, result);
}

void CommandTable::SpeakSapi5(const QivOptTiny& p) {
    if (p.Count() != 2 || !sapi5_)
        return;
    sapi5_->ClearText();
    auto* word = new QivSAPI5_Word(sapi5_.get());
    word->text = TextOf(p, 0);
    word->volume = sapi5_->volume;
    word->rate = sapi5_->rate;
    word->pitch = sapi5_->pitch;
    // Only the low byte of the item counts as the flag: 1 sets the mode, 256 does not.
    if ((ValueOf(p, 1) & 0xFF) != 0)
        sapi5_->outputMode = QivSAPI5::kAsyncThenWait;
    // Cleared before Speak, because the notice of an earlier text may have left it set and the
    // wait below would then end at once.
    sapi5Ended_ = false;
    const uint8_t result = sapi5_->Speak();
    // The file is complete when Speak returns; its end notice follows as a message. It is
    // awaited here so the reply comes before that of a release queued behind.
    const auto until = std::chrono::steady_clock::now() + kEndNoticeWait;
    // A failed Speak skips the wait. When the time runs out without a notice, the reply still
    // carries the result of Speak.
    while (result == 0 && !sapi5Ended_ && std::chrono::steady_clock::now() < until) {
        PumpMessages();
        if (!sapi5Ended_)
            platform::WaitForPendingMessages(1);
    }
    Reply(Sapi5SpeakToFile, result);
}

void CommandTable::ReleaseSapi5() {
    if (!sapi5_)
        return;
    const uint8_t result = sapi5_->EndOutput();
    sapi5_->ClearText();
    sapi5_.reset();
    Reply(Sapi5Release, result);
}

void CommandTable::SetSapi5(const QivOptTiny& p, bool xmlMode) {
    if (p.Count() != 3 || !sapi5_)
        return;
    // Set ahead of the parameters, and kept even when SetParameters refuses them.
    sapi5_->xmlMode = xmlMode;
    if (sapi5_->SetParameters(ValueOf(p, 0), ValueOf(p, 1), ValueOf(p, 2)) != 0)
        Reply(Sapi5SetParameters, 1);
}

}  // namespace speechcommands
