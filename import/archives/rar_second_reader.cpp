#include "import/archives/rar_second_reader.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "import/archives/archive_member.h"
#include "platform/child_process.h"

namespace {

// lsar's listing of a large archive stays far below this; more is a run gone wrong.
constexpr size_t kMaxListingBytes = size_t(64) << 20;
// Sizes above this are no sizes (JSON numbers are doubles).
constexpr double kLargestSize = 9007199254740992.0;

using platform::ChildRun;

// Runs the program within what is left of an archive's time (nothing runs when none is left),
// and takes the time it ran off what is left.
ChildRun RunWithin(std::chrono::milliseconds& left, const std::string& program,
                   const std::vector<std::string>& arguments, int64_t addressSpace, int64_t fileSize) {
    if (left.count() <= 0) {
        ChildRun none;
        none.started = true;
        none.stopped = true;
        return none;
    }
    const auto start = std::chrono::steady_clock::now();
    platform::ChildOptions options;
    options.addressSpace = addressSpace;
    options.fileSize = fileSize;
    options.noCoreFile = true;
    options.outputCap = kMaxListingBytes;
    options.timeLimit = left;
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildRun run = platform::ChildProcess::Run(argv, options);
    left -= std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return run;
}

// Removes the folder and everything in it, links never followed.
void RemoveTree(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// The one regular file below folder, exactly size bytes long; empty when the folder holds a
// link, another kind of entry, more than one file, or a file of another size.
std::string OnlyFileBelow(const std::string& folder, int64_t size) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string found;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::file_status status = it->symlink_status(ec);
        if (ec)
            return {};
        if (fs::is_directory(status))
            continue;
        if (!fs::is_regular_file(status) || !found.empty())
            return {};
        found = it->path().string();
    }
    if (ec || found.empty())
        return {};
    struct stat st;
    if (lstat(found.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != size)
        return {};
    return found;
}

// The regular file at the member's stored name inside folder, exactly size bytes long; empty
// when the name would leave the folder, a part of the way is a link or no folder, or the file is
// not there so.
std::string FileAtName(const std::string& folder, const std::string& name, int64_t size) {
    std::string path = folder;
    size_t from = 0;
    while (from <= name.size()) {
        size_t to = name.find('/', from);
        if (to == std::string::npos)
            to = name.size();
        const std::string part = name.substr(from, to - from);
        if (part.empty() || part == "." || part == "..")
            return {};
        path += "/" + part;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            return {};
        const bool last = to == name.size();
        if (last ? !S_ISREG(st.st_mode) || st.st_size != size : !S_ISDIR(st.st_mode))
            return {};
        from = to + 1;
    }
    return path;
}

}  // namespace

void RarSecondReader::StartArchive(int64_t archiveBytes) {
    const int64_t mib = std::max<int64_t>(archiveBytes, 0) / (int64_t(1) << 20) + 1;
    left_ = base + perMiB * std::min<int64_t>(mib, 1 << 20);
}

bool RarSecondReader::ParseListing(const std::string& json, std::vector<RarListedMember>& members,
                                   bool& needsPassword) {
    members.clear();
    needsPassword = false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json.data(), qsizetype(json.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject top = document.object();
    const QJsonValue contents = top.value(QStringLiteral("lsarContents"));
    if (!contents.isArray())
        return false;
    if (top.contains(QStringLiteral("lsarError"))) {
        // 2: the headers need a password; 15: the one given does not open them.
        const int code = top.value(QStringLiteral("lsarError")).toInt(-1);
        needsPassword = contents.toArray().isEmpty() && (code == 2 || code == 15);
        return false;
    }
    for (const QJsonValue& value : contents.toArray()) {
        if (!value.isObject())
            return false;
        const QJsonObject entry = value.toObject();
        const auto flag = [&](const char* key) { return entry.value(QLatin1String(key)).toInt(0) != 0; };
        if (flag("XADIsDirectory") || flag("XADIsLink") || flag("XADIsHardLink") || flag("XADIsResourceFork"))
            continue;
        const QJsonValue name = entry.value(QStringLiteral("XADFileName"));
        const QJsonValue index = entry.value(QStringLiteral("XADIndex"));
        const QJsonValue size = entry.value(QStringLiteral("XADFileSize"));
        if (!name.isString() || !index.isDouble())
            return false;
        const double i = index.toDouble();
        const double s = size.isUndefined() ? 0.0 : size.toDouble(-1.0);
        if (!(i >= 0 && i < 1e9 && i == std::floor(i)) || !(s >= 0 && s < kLargestSize && s == std::floor(s)))
            return false;
        RarListedMember member;
        member.index = int64_t(i);
        member.name = name.toString().toStdString();
        member.size = int64_t(s);
        member.encrypted = flag("XADIsEncrypted");
        members.push_back(std::move(member));
    }
    return true;
}

RarToolOutcome RarSecondReader::List(const std::string& archive, const std::string& password,
                                     std::vector<RarListedMember>& members) {
    members.clear();
    const std::string lsar = platform::FindProgram("lsar");
    if (lsar.empty())
        return RarToolOutcome::kMissing;
    std::vector<std::string> arguments = {"-j"};
    if (!password.empty())
        arguments.insert(arguments.end(), {"-p", password});
    arguments.insert(arguments.end(), {"--", archive});
    const ChildRun run = RunWithin(left_, lsar, arguments, addressSpace, 1);
    if (!run.started)
        return RarToolOutcome::kFailed;
    if (run.stopped)
        return RarToolOutcome::kTimedOut;
    bool needsPassword = false;
    const bool listed = ParseListing(run.output, members, needsPassword);
    if (!run.ExitedWith(0) || !listed) {
        members.clear();
        // Exit code 2 without a listing: the headers need a password (lsar stops its output).
        return needsPassword || run.ExitedWith(2) ? RarToolOutcome::kNeedsPassword : RarToolOutcome::kFailed;
    }
    if (members.size() > maxMembers) {
        members.clear();
        return RarToolOutcome::kTooMany;
    }
    return RarToolOutcome::kDone;
}

RarToolOutcome RarSecondReader::Extract(const std::string& archive, const RarListedMember& member,
                                        const std::string& password, const std::string& folder,
                                        std::string& file) {
    file.clear();
    const std::string unar = platform::FindProgram("unar");
    if (unar.empty())
        return RarToolOutcome::kMissing;
    if (member.size > kMaxArchiveMemberSize)
        return RarToolOutcome::kFailed;
    std::vector<std::string> arguments = {"-q", "-D", "-f", "-k", "skip", "-o", folder};
    if (!password.empty())
        arguments.insert(arguments.end(), {"-p", password});
    arguments.insert(arguments.end(), {"-i", "--", archive, std::to_string(member.index)});
    // A file may reach its listed size and one byte more: anything longer ends the program.
    const ChildRun run = RunWithin(left_, unar, arguments, addressSpace, member.size + 1);
    RarToolOutcome outcome = RarToolOutcome::kFailed;
    if (run.started && run.stopped)
        outcome = RarToolOutcome::kTimedOut;
    else if (run.ExitedWith(0) && !(file = OnlyFileBelow(folder, member.size)).empty())
        return RarToolOutcome::kDone;
    file.clear();
    // Nothing partial stays behind.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        RemoveTree(entry.path().string());
    return outcome;
}

RarToolOutcome RarSecondReader::ExtractMany(const std::string& archive, const std::vector<RarListedMember>& members,
                                            const std::string& password, const std::string& folder,
                                            std::vector<std::string>& files) {
    files.assign(members.size(), std::string());
    const std::string unar = platform::FindProgram("unar");
    if (unar.empty())
        return RarToolOutcome::kMissing;
    int64_t largest = 0;
    for (const RarListedMember& member : members) {
        if (member.size > kMaxArchiveMemberSize)
            return RarToolOutcome::kFailed;
        largest = std::max(largest, member.size);
    }
    std::vector<std::string> arguments = {"-q", "-D", "-f", "-k", "skip", "-o", folder};
    if (!password.empty())
        arguments.insert(arguments.end(), {"-p", password});
    arguments.insert(arguments.end(), {"-i", "--", archive});
    for (const RarListedMember& member : members)
        arguments.push_back(std::to_string(member.index));
    // No file may pass the largest listed size by more than a byte.
    const ChildRun run = RunWithin(left_, unar, arguments, addressSpace, largest + 1);
    if (run.ExitedWith(0)) {
        for (size_t i = 0; i < members.size(); ++i)
            files[i] = FileAtName(folder, members[i].name, members[i].size);
        return RarToolOutcome::kDone;
    }
    files.assign(members.size(), std::string());
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        RemoveTree(entry.path().string());
    return run.started && run.stopped ? RarToolOutcome::kTimedOut : RarToolOutcome::kFailed;
}
