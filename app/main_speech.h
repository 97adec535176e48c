#pragma once
// Reading aloud in the main window: the speech context opened with the window, the
// pronunciation dictionaries of the dictionary folder, the routines that speak the book through
// them, and the speech selection that every settings change recomputes. The window holds one and
// connects it to the reading view, which is made before it.

#include "app/main_startup.h"
#include "speech/replace.h"
#include "speech/sapi4.h"
#include "speech/sapi5.h"
#include "view/reading_aloud.h"

#include <memory>

class QivOptions;
class QivRenderParag;
class ReadingView;

namespace platform {
class Form;
class FormTexts;
}

// The main window's texts of reading aloud.
void SetMainSpeechTexts(platform::FormTexts& texts);

class MainSpeech final : public ViewSpeechHost, public SpeechStartup {
public:
    // Opens the speech contexts; without the synthesiser they list no voice, and reading aloud
    // does not start. window gives the texts and owns the contexts; dictionaries is the folder of
    // the pronunciation dictionaries. The older context lists its engines' voices from the
    // engine table, or through the platform enumerator with oldListing ("/SAPI4_OLD"); an engine
    // that fails to open is written into the error log.
    MainSpeech(platform::Form& window, const QivWideString& dictionaries, ReadingView& view, QivRenderParag& engine,
               QivOptions& options, bool oldListing = false);
    // Reading aloud goes before the context whose events could still reach it.
    ~MainSpeech();
    MainSpeech(const MainSpeech&) = delete;
    MainSpeech& operator=(const MainSpeech&) = delete;

    // The older and newer interfaces' contexts, the text to speak with the pronunciation dictionaries, and
    // the routines that speak the book through them.
    QivSAPI4 sapi4;
    QivSAPI5 sapi5;
    QivReplace speechText;
    std::unique_ptr<Sapi4ReadingContext> sapi4Reading;
    std::unique_ptr<Sapi5ReadingContext> sapi5Reading;
    std::unique_ptr<ReadingAloud> readingAloud;
    // The dictionary of the Active list's focused row on the dictionary page (none without one):
    // the one the editor opens. The page keeps it; listing the dictionaries again forgets it.
    QivReplaceDict* focusedDictionary = nullptr;

    // ---- the reading view's
    bool IsSpeechRunning() const override { return readingAloud->IsOn(); }
    void StartSpeech() override { readingAloud->StartSpeech(); }
    void StopSpeech() override { readingAloud->StopSpeech(); }
    // Tells the user that the speech engine did not speak (a message box).
    void ReportSpeechFailed() override;

    // An engine is speaking (a close waits for it).
    bool IsSpeaking() const { return sapi4.speaking || sapi5.speaking; }
    // The speech part of the settings routine: the speech selection, and reading aloud stopped
    // when scrolling went off or the voice choice became empty.
    void SettingsToControls();
    // The "*.dic" files of the dictionary folder that begin with the byte-order mark, in the
    // settings' order.
    void ScanSpeechDictionaries() override;
    // A dictionary for the file when it begins with the byte-order mark.
    void AddDictionaryFile(const QivWideString& path);

private:
    platform::Form& window_;
    const QivWideString& dictionaries_;
    QivOptions& options_;
};
