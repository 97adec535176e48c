#pragma once
// Windows language identifiers of the synthesiser's language tags, for the "Language" attribute
// of its voices.

#include <cstdint>
#include <string_view>

namespace platform {

// The identifier of a language tag ("en-us", "ru", "vi-vn-x-south"): the tag itself when the
// table has it, else the tag cut back one subtag at a time; 0 when nothing matches.
uint32_t LanguageIdOfTag(std::string_view tag);

}  // namespace platform
