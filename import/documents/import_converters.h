#pragma once
// The office converters the import window holds. They turn word-processor documents into RTF
// files for the RTF reader. Word automation does not exist on Linux: its converter reports every
// conversion as failed. The OpenDocument converter drives LibreOffice headless through a small
// UNO client process of ours, which starts a private office instance on a profile of its own in
// the temporary folder (a user's LibreOffice is never touched) and lives as long as the
// connection.

#include <string>

#include "common/text/wide_string.h"
#include "platform/child_process.h"

// Debian's Python, the one python3-uno installs its module for.
inline constexpr const char* kOfficePython = "/usr/bin/python3";

// Word automation: not available here.
class QivDocConverter {
public:
    void Quit() { wordStarted = false; }
    bool wordStarted = false;  // never set: no Word is ever started
};

// Both return true: there is no Word to convert with.
bool ConvertWithWordToRtfFailed(QivDocConverter& converter, const QivWideString& source, const QivWideString& target);
bool ConvertWithWordToDocFailed(QivDocConverter& converter, const QivWideString& source, const QivWideString& target);

// LibreOffice automation. The first conversion starts the instance; OpenDocTerminate ends it and
// removes its profile.
class QivOpenDocConverter {
public:
    QivOpenDocConverter() = default;
    QivOpenDocConverter(const QivOpenDocConverter&) = delete;
    QivOpenDocConverter& operator=(const QivOpenDocConverter&) = delete;
    ~QivOpenDocConverter() { OpenDocTerminate(); }

    void OpenDocTerminate();

    bool officeStarted = false;  // the connection is open
    // Time limits; past one the instance is ended and the conversion fails. Starting is the same
    // work whatever the document (the office makes its fresh profile): it fails when the office
    // uses no CPU time for startLimitMs, or has not started after five times that. A
    // conversion's limit grows with the size of its source document.
    int startLimitMs = 120000;
    int convertLimitMs = 60000;
    int convertLimitPerMiBMs = 20000;
    // The Python that runs the UNO client (the tests put a stand-in there).
    std::string python = kOfficePython;
    // Why the last conversion failed, in words (empty after a success).
    std::string lastError;
    // The folder of the running instance (its profile and the client script), empty when closed.
    const std::string& InstanceFolder() const { return folder_; }

private:
    friend bool OpenDocToRtfFailed(QivOpenDocConverter&, const QivWideString&, const QivWideString&,
                                   const QivWideString&);
    bool OpenConnectionFailed();
    bool RequestFailed(const std::string& request);
    bool ReadReplyFailed(std::string& reply, int limitMs);
    int ConversionLimitMs(const QivWideString& source) const;
    void EndInstance(int graceMs);

    platform::ChildProcess client_;  // the UNO client, leader of a process group that holds the office too
    int socket_ = -1;    // our end of the client's standard input and output
    std::string folder_;
    std::string received_;
};

// Converts source into target with the export filter named (the import passes "Rich Text
// Format"). True on failure, with the reason in converter.lastError.
bool OpenDocToRtfFailed(QivOpenDocConverter& converter, const QivWideString& filterName, const QivWideString& source,
                        const QivWideString& target);

// "file://" and the path as percent-encoded UTF-8 ("\" read as "/").
std::string OpenDocPathToUrl(const QivWideString& path);

// True when LibreOffice and the Python with its UNO module look installed.
bool OpenDocOfficeInstalled();
