// Reading aloud in the main window: the speech context opened with the window, the
// pronunciation dictionaries of the dictionary folder, and the speech selection that every
// settings change recomputes.

#include "app/main_form.h"
#include "app/speech_selection.h"

#include "common/cached_file.h"
#include "common/file_search.h"
#include "common/file_system.h"
#include "common/path_names.h"
#include "platform/forms/message_box.h"

namespace {

constexpr int kHeadClusterExponent = 12;  // the byte-order mark is all that is read

}  // namespace

void SetMainSpeechTexts(platform::FormTexts& texts) {
    texts.Set(platform::kEnglish, "SpeechFailed", u"The speech engine could not speak the text; reading aloud stops.");
    texts.Set(platform::kRussian, "SpeechFailed",
              u"Речевой модуль не смог произнести текст; чтение вслух остановлено.");
}

// Without the synthesiser the context lists no voice, and reading aloud does not start.
void TAA_Main::OpenSpeech() {
    sapi5.Open(this);
    sapi5Reading = std::make_unique<Sapi5ReadingContext>(sapi5);
    readingAloud = std::make_unique<ReadingAloud>(*this, *view, engine, options, speechText);
    readingAloud->newer = sapi5Reading.get();
    sapi5.wordCallback = &ReadingAloud::WordCallback;
    sapi5.doneCallback = &ReadingAloud::DoneCallback;
    sapi5.userValue = readingAloud.get();
}

void TAA_Main::ReportSpeechFailed() {
    platform::MessageDlg(GetText("SpeechFailed"), platform::DialogType::Error, platform::kButtonOk);
}

void TAA_Main::SpeechSettingsToControls() {
    if (readingAloud)
        readingAloud->SettingsChanged(ResolveSpeechSelection(options, sapi5));
}

void TAA_Main::ScanSpeechDictionaries() {
    speechText.ClearDictionaries();
    QivFileSearchW search;
    const QivWideString& folder = configuration_->folders.dictionaries;
    if (!folder.IsEmpty() && search.First(folder, QivWideString(u"*.dic"), false)) {
        do {
            const std::u16string_view name = search.currentName.View();
            if ((search.findData.attributes & platform::kAttrDirectory) || name == u"." || name == u"..")
                continue;
            AddSpeechDictionaryFile(QivWideString(std::u16string(search.currentFolder.View()) + std::u16string(name)));
        } while (search.Next());
    }
    speechText.SetDictionaryOrder(options.PronunciationDictionary.View());
}

void TAA_Main::AddSpeechDictionaryFile(const QivWideString& path) {
    const platform::FileHandle handle = OpenExistingFile(path, false);
    if (handle == platform::kInvalidHandle)
        return;
    try {
        QivFile file;
        file.Attach(handle, kHeadClusterExponent, 1);
        if (file.ReadByteAt(0) != 0xFF || file.ReadByteAt(1) != 0xFE)
            return;
    } catch (const QivFileError&) {
        return;
    }
    auto* dictionary = new QivReplaceDict(&speechText);
    dictionary->name = ExtractNameNoExt(path);
    dictionary->path = path;
}
