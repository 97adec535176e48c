#pragma once
// The speech selection: the voice that the settings' engine text names ("SAPI4 - " or "SAPI5 - "
// and the voice's name) among the voices of the interfaces the settings allow, and for the newer
// interface the audio output of the output setting.

#include "view/reading_aloud.h"

class QivOptions;
class QivSAPI4;
class QivSAPI5;

// An older-interface voice when the settings allow that interface and name one of older's
// voices (the first of that name); else a newer-interface voice, whose output setting, when it
// names no output, takes the first output and stores its name; without any output no voice is
// chosen.
SpeechSelection ResolveSpeechSelection(QivOptions& options, const QivSAPI4& older, const QivSAPI5& newer);
