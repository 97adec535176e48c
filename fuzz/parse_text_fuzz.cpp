// Time stamps and names read from files and the file system: DOS date-time stamps of archives,
// FILETIME values, POSIX times of the folder walk (any 64-bit value a file system may hold), and
// path texts from archives and documents. The first byte picks which (modulo 4). Conversions
// that succeed must go back to where they came from; none may overflow.

#include "common/files/file_times.h"
#include "common/files/path_names.h"
#include "fuzz/fuzz_support.h"
#include "platform/date_time.h"

#include <stdlib.h>
#include <time.h>

using namespace fuzzsupport;

namespace {

bool IsZero(const SYSTEMTIME& st) {
    return st.year == 0 && st.month == 0 && st.day == 0 && st.hour == 0 && st.minute == 0 && st.second == 0;
}

void DosStamp(Input& in) {
    const uint32_t stamp = in.U32();
    SYSTEMTIME st;
    DosDateToSystemTime(st, int(stamp));
    uint32_t back = 0;
    if (!IsZero(st))
        Check(platform::SystemTimeToDosDateTime(st, back) && back == stamp, "a DOS stamp converts back to itself");
}

void FileTime(uint64_t fileTime) {
    SYSTEMTIME st;
    if (platform::FileTimeToSystemTime(fileTime, st)) {
        uint64_t back = 0;
        Check(platform::SystemTimeToFileTime(st, back) && back == fileTime - fileTime % 10000,
              "a FILETIME converts back to itself to the millisecond");
        double dateTime = 0;
        platform::SystemTimeToDateTime(st, dateTime);
    }
    uint64_t local = 0;
    platform::FileTimeToLocalFileTime(fileTime, local);
    FileStampToSystemTime(st, uint32_t(fileTime), uint32_t(fileTime >> 32));
}

void PosixTime(Input& in) {
    const int64_t nanoseconds = in.U32();
    const int64_t seconds = int64_t(in.U64());
    const uint64_t fileTime = platform::FileTimeFromUnix(seconds, nanoseconds);
    Check(fileTime < 0x8000000000000000ull, "a POSIX time gives a FILETIME below 2^63");
    FileTime(fileTime);
}

void PathText(Input& in) {
    const std::string_view bytes = in.Rest();
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * 2);
    const QivWideString path(units);  // up to the first zero unit
    Check(ExtractFolder(path).ToWideString() + ExtractName(path).ToWideString() == path.ToWideString(),
          "folder and name part make the path");
    const std::u16string name = ExtractName(path).ToWideString();
    Check(name.find_first_of(u"/\\") == std::u16string::npos, "a name part holds no separator");
    const std::u16string ext = ExtractExt(path).ToWideString();
    Check(name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0,
          "the extension ends the name part");
    const std::u16string valid = MakeValidFileName(path).ToWideString();
    Check(valid.find_first_of(u"/\\:*?\"<>|") == std::u16string::npos, "a valid file name holds no separator");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A zone east of UTC (+14 hours), so that local times near the top of the range are tried.
    static const bool zone = [] {
        setenv("TZ", "Pacific/Kiritimati", 1);
        tzset();
        return true;
    }();
    (void)zone;
    Input in(data, size);
    switch (in.Byte() % 4) {
    case 0:
        DosStamp(in);
        break;
    case 1:
        PosixTime(in);
        break;
    case 2:
        FileTime(in.U64());
        break;
    default:
        PathText(in);
    }
    return 0;
}
