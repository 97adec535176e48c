#pragma once
// The names of the languages whose files the program ships, as rows of a form's table: the key
// is "Language." and the language's name as its file and its "Info" record give it, so that a
// form shows a shipped language in the interface's language (FormTexts::WordText) and any other
// language file by its own name.

#include "platform/forms/form.h"

#include <span>

inline constexpr char kLanguageNamePrefix[] = "Language.";

std::span<const platform::TextRow> LanguageNameRows();
