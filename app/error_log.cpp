#include "app/error_log.h"

#include "app/program_state.h"
#include "common/files/file_system.h"
#include "common/files/path_names.h"
#include "platform/allocation_watch.h"
#include "platform/forms/message_box.h"
#include "platform/native_path.h"
#include "platform/ui_thread.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <new>

namespace {

constexpr char kOutOfMemoryText[] = "Not enought RAM";

// The log folder, and as a native path kept ready so that the out-of-memory path allocates little.
std::mutex logFolderLock;
QivWideString logFolder;
std::string logFolderNative;
// Held only around the file's open, write and close, which allocate nothing: an allocation
// that fails while it is held cannot come back here through the out-of-memory path.
std::mutex logFileLock;
// Given back at the start of the out-of-memory path, so that logging and the box find memory.
char* reserve = nullptr;
constexpr size_t kReserveSize = 256 * 1024;

void AppendEntry(const std::string& path, const std::string& text) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[16] = "00:00:00";
    if (localtime_r(&now, &local) != nullptr)
        std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    std::string entry = std::string(stamp) + " " + text + "\r\n";
    std::lock_guard<std::mutex> hold(logFileLock);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    // One write under the lock: entries of two writers do not interleave inside a line.
    if (write(fd, entry.data(), entry.size()) < 0) {
        // nothing to do: the log is best effort
    }
    close(fd);
}

void NewHandler() {
    // An allocation its caller can refuse fails as the standard says, for that item alone; so
    // does one of a watched job (a book's import), which malloc's failure has refused: the book
    // ends, not the program.
    const platform::AllocationWatch* job = platform::AllocationWatch::OfThisThread();
    if (platform::RefusableAllocation::Open() || (job != nullptr && job->Refused()))
        throw std::bad_alloc();
    OutOfMemoryHook::OutOfMemoryExit();
}

}  // namespace

void WriteErrorLog(const QivWideString& folder, const std::string& text) {
    try {
        AppendEntry(platform::ToNativePath(AddTrailingBackslash(folder).View()) + "Error.log", text);
    } catch (...) {
    }
}

void SetErrorLogFolder(const QivWideString& folder) {
    std::string native = platform::ToNativePath(AddTrailingBackslash(folder).View());
    std::lock_guard<std::mutex> hold(logFolderLock);
    logFolder = folder;
    logFolderNative = std::move(native);
}

QivWideString ErrorLogFolder() {
    std::lock_guard<std::mutex> hold(logFolderLock);
    return logFolder;
}

std::u16string FatalExceptionHead(const std::u16string* component) {
    if (component == nullptr)
        return u"Internal error";
    return u"Internal error at - " + *component;
}

void AppException(const std::u16string* component, const std::u16string& message) {
    NoSaveFlag = true;
    try {
        const std::u16string head = FatalExceptionHead(component);
        const QivWideString folder = ErrorLogFolder();
        if (!folder.IsEmpty()) {
            WriteErrorLog(folder, QivWideString(head).ToAnsiString());
            WriteErrorLog(folder, QivWideString(message).ToAnsiString());
        }
        platform::ShowFatalBox(head + u"\r\n" + message);
    } catch (...) {
    }
    std::_Exit(kFatalExitCode);
}

OutOfMemoryHook::OutOfMemoryHook(const QivWideString& folder) {
    SetErrorLogFolder(folder);
    if (reserve == nullptr)
        reserve = new char[kReserveSize];
    previous_ = std::set_new_handler(&NewHandler);
}

OutOfMemoryHook::~OutOfMemoryHook() {
    std::set_new_handler(previous_);
    delete[] reserve;
    reserve = nullptr;
}

void OutOfMemoryHook::OutOfMemoryExit() {
    // A second failure while this one is reported (another thread, or the report itself): end.
    static std::atomic<bool> entered{false};
    if (entered.exchange(true))
        std::_Exit(kFatalExitCode);
    delete[] reserve;
    reserve = nullptr;
    NoSaveFlag = true;
    try {
        std::string folder;
        {
            std::lock_guard<std::mutex> hold(logFolderLock);
            folder = logFolderNative;
        }
        if (!folder.empty())
            AppendEntry(folder + "Error.log", kOutOfMemoryText);
        if (platform::IsUiThread())
            platform::ShowFatalBox(u"Not enought RAM");
        else
            std::fputs("Not enought RAM\n", stderr);
    } catch (...) {
    }
    std::_Exit(kFatalExitCode);
}
