#pragma once
// A failure of the speech layer, with what failed in words.

#include <stdexcept>
#include <string>

namespace platform {

class SpeechError : public std::runtime_error {
public:
    explicit SpeechError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace platform
