/*
 * Connects two speech contexts to one ReadingAloud object and loads the pronunciation dictionaries
 * it speaks with. The contexts are opened first, then wrapped, then handed to ReadingAloud; only
 * after that are the callbacks set, since they carry a raw pointer to it. A settings change
 * resolves the voice selection from both contexts and passes it on.
 */
#include "app/main_speech.h"

#include "app/error_log.h"
#include "app/speech_selection.h"
#include "book/options.h"
#include "common/files/cached_file.h"
#include "common/files/file_search.h"
#include "common/files/file_system.h"
#include "common/files/path_names.h"
#include "platform/forms/form.h"
#include "platform/forms/message_box.h"
#include "view/reading_view.h"

namespace {

constexpr int kHeadClusterExponent = 12;  // the byte-order mark is all that is read

}  // namespace

void SetMainSpeechTexts(platform::FormTexts& texts) {
    texts.Set(platform::kEnglish, "SpeechFailed", u"The speech engine could not speak the text; reading aloud stops.");
    texts.Set(platform::kRussian, "SpeechFailed",
              u"Речевой модуль не смог произнести текст; чтение вслух остановлено.");
}

MainSpeech::MainSpeech(platform::Form& window, const QivWideString& dictionaries, ReadingView& view,
                       QivRenderParag& engine, QivOptions& options, bool oldListing)
    : window_(window), dictionaries_(dictionaries), options_(options) {
    // Set before Open, so that an engine failing while the context opens is already logged.
    sapi4.errorCallback = [](void*, const std::string& line) { WriteErrorLog(ErrorLogFolder(), line); };
    sapi4.Open(nullptr, !oldListing);
    sapi5.Open(&window);
    sapi4Reading = std::make_unique<Sapi4ReadingContext>(sapi4);
    sapi5Reading = std::make_unique<Sapi5ReadingContext>(sapi5);
    readingAloud = std::make_unique<ReadingAloud>(*this, view.movement(), view.navigation(), view.frameLoop(), engine,
                                                  options, speechText);
    readingAloud->older = sapi4Reading.get();
    readingAloud->newer = sapi5Reading.get();
    sapi4.wordCallback = &Sapi4ReadingContext::WordCallback;
    sapi4.doneCallback = &ReadingAloud::DoneCallback;
    // Both callbacks of a context share this one value, so the word callback of
    // Sapi4ReadingContext is set up with the ReadingAloud object too, not with its own class.
    sapi4.userValue = readingAloud.get();
    sapi5.wordCallback = &ReadingAloud::WordCallback;
    sapi5.doneCallback = &ReadingAloud::DoneCallback;
    sapi5.userValue = readingAloud.get();
}

MainSpeech::~MainSpeech() {
    // Members are destroyed in reverse order, readingAloud before the contexts. With the callbacks
    // cleared first, a late event can't reach the destroyed object.
    sapi4.wordCallback = nullptr;
    sapi4.doneCallback = nullptr;
    sapi5.wordCallback = nullptr;
    sapi5.doneCallback = nullptr;
}

void MainSpeech::ReportSpeechFailed() {
    platform::MessageDlg(window_.GetText("SpeechFailed"), platform::DialogType::Error, platform::kButtonOk);
}

void MainSpeech::SettingsToControls() {
    readingAloud->SettingsChanged(ResolveSpeechSelection(options_, sapi4, sapi5));
}

void MainSpeech::ScanSpeechDictionaries() {
    // It points into the list cleared next, so it is dropped first.
    focusedDictionary = nullptr;
    speechText.ClearDictionaries();
    QivFileSearchW search;
    if (!dictionaries_.IsEmpty() && search.First(dictionaries_, QivWideString(u"*.dic"), false)) {
        do {
            const std::u16string_view name = search.currentName.View();
            // In a do-while loop, continue still evaluates search.Next(), so skipping an entry
            // moves on to the following one.
            if ((search.findData.attributes & platform::kAttrDirectory) || name == u"." || name == u"..")
                continue;
            AddDictionaryFile(QivWideString(std::u16string(search.currentFolder.View()) + std::u16string(name)));
        } while (search.Next());
    }
    // Applied after the loop, when the dictionaries it arranges have been added.
    speechText.SetDictionaryOrder(options_.PronunciationDictionary.View());
}

void MainSpeech::AddDictionaryFile(const QivWideString& path) {
    const platform::FileHandle handle = OpenExistingFile(path, false);
    if (handle == platform::kInvalidHandle)
        return;
    try {
        QivFile file;
        file.Attach(handle, kHeadClusterExponent, 1);
        // FF FE is the UTF-16 little-endian mark. A file starting with FE FF or plain text is
        // passed over silently, as is one whose reading throws QivFileError.
        if (file.ReadByteAt(0) != 0xFF || file.ReadByteAt(1) != 0xFE)
            return;
    } catch (const QivFileError&) {
        return;
    }
    // No pointer is kept here; the dictionary is tied to speechText through its constructor
    // argument.
    auto* dictionary = new QivReplaceDict(&speechText);
    dictionary->name = ExtractNameNoExt(path);
    dictionary->path = path;
}
