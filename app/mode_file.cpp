#include "app/mode_file.h"

#include "app/command_line.h"

#include "common/files/cached_file.h"
#include "common/files/file_system.h"
#include "common/base/little_endian.h"
#include "common/text/wide_text.h"
#include "platform/codepage.h"

#include <string_view>

namespace {

// A start-up file of a few lines; anything near this size is not one.
constexpr int64_t kMaxModeFileSize = 1 << 20;

std::u16string DecodeModeFile(const std::vector<uint8_t>& bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        return GetLE16Units(bytes.data() + 2, (bytes.size() - 2) / 2);
    }
    // Converted whole: a zero byte does not end the text.
    const char* source = reinterpret_cast<const char*>(bytes.data());
    std::u16string text(bytes.size(), u'\0');
    text.resize(size_t(platform::MultiByteToWideChar(platform::CP_ACP, source, int(bytes.size()), text.data(),
                                                     int(text.size()))));
    return text;
}

// A decimal number (an optional sign, then digits, nothing else) from 0 to 2; false otherwise.
bool ReadMode(std::u16string_view value, int& mode) {
    bool negative = false;
    if (!value.empty() && (value[0] == u'-' || value[0] == u'+')) {
        negative = value[0] == u'-';
        value.remove_prefix(1);
    }
    if (value.empty())
        return false;
    int parsed = 0;
    for (char16_t c : value) {
        if (c < u'0' || c > u'9')
            return false;
        parsed = parsed > 2 ? parsed : parsed * 10 + (c - u'0');  // past 2 stays past 2
    }
    if (parsed > 2 || (negative && parsed != 0))
        return false;
    mode = parsed;
    return true;
}

void ApplyLine(const std::u16string& line, ModeSettings& settings) {
    const size_t equals = line.find(u'=');
    if (equals == std::u16string::npos)
        return;
    // Keys are compared as the switches are: without regard to the case of Latin letters.
    const std::u16string key = WideTrim(line.substr(0, equals));
    const std::u16string value = WideTrim(line.substr(equals + 1));
    if (IsSwitch(key, u"MODE"))
        ReadMode(value, settings.mode);
    else if (IsSwitch(key, u"LIB") && !value.empty())
        settings.lib = QivWideString(std::u16string_view(value));
}

}  // namespace

void ParseModeFile(const std::vector<uint8_t>& bytes, ModeSettings& settings) {
    const std::u16string text = DecodeModeFile(bytes);
    // A line ends at CR, LF or CR LF (the empty line between CR and LF is no line of settings).
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(u"\r\n", start);
        if (end == std::u16string::npos)
            end = text.size();
        ApplyLine(text.substr(start, end - start), settings);
        start = end + 1;
    }
}

void ReadModeFile(const QivWideString& path, ModeSettings& settings) {
    const int handle = OpenExistingFile(path, false);
    if (handle == platform::kInvalidHandle)
        return;
    std::vector<uint8_t> bytes;
    try {
        QivFile file;
        file.Attach(handle, 16, 1);
        if (file.Size() < 1 || file.Size() > kMaxModeFileSize)
            return;
        bytes.resize(size_t(file.Size()));
        file.Read(bytes.data(), int(bytes.size()), 0);
    } catch (const QivFileError&) {
        return;
    }
    ParseModeFile(bytes, settings);
}
