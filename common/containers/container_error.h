#pragma once
// The one failure of the container file: the raising module and the number of the check that
// failed; its message says both and the check in words ("Qiv_Compress: 1799: cluster check
// failed"). Callers catch it around whole operations and report the failure in their own words.

#include <stdexcept>

// What failed at a site of container_site, in a few English words.
const char* ContainerSiteText(int site);

class QivContainerError : public std::runtime_error {
public:
    explicit QivContainerError(int site);

    static constexpr const char* kModule = "Qiv_Compress";
    const char* Module() const { return kModule; }
    int Site() const { return site_; }

private:
    int site_;
};
