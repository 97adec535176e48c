#pragma once
// The one failure of the container file: the raising module and the number of the check that
// failed. Callers catch it around whole operations and report the failure in their own words.

#include <stdexcept>

class QivContainerError : public std::runtime_error {
public:
    explicit QivContainerError(int site);

    static constexpr const char* kModule = "Qiv_Compress";
    const char* Module() const { return kModule; }
    int Site() const { return site_; }

private:
    int site_;
};
