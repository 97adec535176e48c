#pragma once
// The speech selection: the voice that the settings' engine text names ("SAPI4 - " or "SAPI5 - "
// and the voice's name) among the voices of the interfaces the settings allow, and for the newer
// interface the audio output of the output setting.

#include "view/reading_aloud.h"

class QivOptions;
class QivSAPI5;

// The older interface's voices are not listed here: the program has no older-interface context.
// A newer-interface voice whose output setting names no output takes the first output and stores
// its name as the setting; without any output no voice is chosen.
SpeechSelection ResolveSpeechSelection(QivOptions& options, const QivSAPI5& newer);
