#pragma once
// What a power cut can leave of a run, in the manner of a crash-consistency checker: the file
// layer records every write, cut, sync and name change (platform::SetFileOperationRecorder), and
// the record is replayed over a picture of the folder taken before the run. A power cut keeps
// what was synced and any part of the rest, in any order: for every prefix of the record, the
// changes not yet synced are applied in chosen subsets and orders, and each distinct folder that
// results is handed to a check.
//
// Data reaches the disk with a sync of its file; creations, renames and removals with a sync of
// their folder. Each write is kept whole or not at all (torn writes are not modelled).

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "tests/support/test_files.h"

namespace testsupport {

// Records the file layer's changes from construction until Stop or destruction.
class FileOperationLog {
public:
    FileOperationLog() { platform::SetFileOperationRecorder(&Add, this); }
    ~FileOperationLog() { Stop(); }
    FileOperationLog(const FileOperationLog&) = delete;
    FileOperationLog& operator=(const FileOperationLog&) = delete;

    void Stop() { platform::SetFileOperationRecorder(nullptr, nullptr); }
    const std::vector<platform::FileOperation>& Operations() const { return operations_; }

private:
    static void Add(void* self, const platform::FileOperation& operation) {
        static_cast<FileOperationLog*>(self)->operations_.push_back(operation);
    }
    std::vector<platform::FileOperation> operations_;
};

// The regular files of one folder: path to inode, inode to bytes.
struct FolderImage {
    std::map<std::string, uint64_t> names;
    std::map<uint64_t, Bytes> files;
};

inline FolderImage TakeFolderImage(const std::string& folder) {
    FolderImage image;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        struct stat st{};
        if (!entry.is_regular_file() || stat(entry.path().c_str(), &st) != 0)
            continue;
        image.names[entry.path().string()] = uint64_t(st.st_ino);
        image.files[uint64_t(st.st_ino)] = ReadAll(entry.path().string());
    }
    return image;
}

class CrashReplay {
public:
    CrashReplay(FolderImage before, std::vector<platform::FileOperation> log)
        : before_(std::move(before)), log_(std::move(log)) {}

    size_t Size() const { return log_.size(); }

    // What a power cut after the first `prefix` changes keeps for certain: what was synced.
    FolderImage Synced(size_t prefix) const {
        FolderImage image = before_;
        for (size_t i = 0; i < prefix; ++i)
            if (Durable(i, prefix))
                Apply(image, log_[i]);
        return image;
    }

    // Hands check a folder (scratch) holding each distinct state that a power cut during the run
    // can leave, with words saying which it is; returns how many there were.
    int CheckEveryCrash(const std::string& scratch,
                        const std::function<void(const std::string& folder, const std::string& state)>& check) const {
        std::set<size_t> seen;
        for (size_t prefix = 0; prefix <= log_.size(); ++prefix) {
            const FolderImage synced = Synced(prefix);
            std::vector<size_t> pending;
            for (size_t i = 0; i < prefix; ++i)
                if (!Durable(i, prefix) && Changes(log_[i]))
                    pending.push_back(i);
            for (const std::vector<size_t>& order : Orders(pending, prefix)) {
                FolderImage image = synced;
                for (size_t i : order)
                    Apply(image, log_[i]);
                if (!seen.insert(HashOf(image)).second)
                    continue;
                WriteImage(image, scratch);
                check(scratch, Describe(prefix, order));
            }
        }
        return int(seen.size());
    }

    // Hands check each distinct state that killing the process during the run can leave: every
    // change before the kill is kept (the kernel holds it), and a write in progress is cut at any
    // page boundary inside it, as the kernel stops a write between pages when the process gets a
    // fatal signal; returns how many states there were.
    int CheckEveryKill(const std::string& scratch,
                       const std::function<void(const std::string& folder, const std::string& state)>& check) const {
        constexpr int64_t kPage = 4096;
        std::set<size_t> seen;
        FolderImage image = before_;
        for (size_t prefix = 0; prefix <= log_.size(); ++prefix) {
            auto visit = [&](const FolderImage& state, const std::string& words) {
                if (!seen.insert(HashOf(state)).second)
                    return;
                WriteImage(state, scratch);
                check(scratch, words);
            };
            const std::string after = "killed after change " + std::to_string(prefix) + " of " + std::to_string(log_.size());
            visit(image, after);
            if (prefix == log_.size())
                break;
            const platform::FileOperation& op = log_[prefix];
            if (op.kind == Kind::kWrite) {
                const int64_t end = op.offset + int64_t(op.bytes.size());
                for (int64_t cut = (op.offset / kPage + 1) * kPage; cut < end; cut += kPage) {
                    platform::FileOperation part = op;
                    part.bytes.resize(size_t(cut - op.offset));
                    FolderImage torn = image;
                    Apply(torn, part);
                    visit(torn, after + ", in the write at " + std::to_string(op.offset) + " of " +
                                    std::to_string(op.bytes.size()) + " bytes cut at " + std::to_string(cut));
                }
            }
            Apply(image, op);
        }
        return int(seen.size());
    }

    // The files of an image written into folder under their own names, nothing else left there.
    static void WriteImage(const FolderImage& image, const std::string& folder) {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            std::filesystem::remove(entry.path());
        for (const auto& [path, inode] : image.names) {
            const auto file = image.files.find(inode);
            const std::string to = (std::filesystem::path(folder) / std::filesystem::path(path).filename()).string();
            WriteAll(to, file == image.files.end() ? Bytes() : file->second);
        }
    }

private:
    using Kind = platform::FileOperation::Kind;

    std::string Describe(size_t prefix, const std::vector<size_t>& kept) const {
        static const char* kinds[] = {"create", "write", "cut", "sync", "rename", "remove", "sync folder"};
        std::string s = "power cut after change " + std::to_string(prefix) + " of " + std::to_string(log_.size()) +
                        "; of the unsynced ones kept:";
        for (size_t i : kept)
            s += " " + std::to_string(i) + " (" + kinds[int(log_[i].kind)] + " at " + std::to_string(log_[i].offset) +
                 ", " + std::to_string(log_[i].bytes.size()) + " bytes)";
        return s;
    }

    static bool Changes(const platform::FileOperation& op) { return op.kind != Kind::kSync && op.kind != Kind::kSyncFolder; }
    static bool OnData(const platform::FileOperation& op) { return op.kind == Kind::kWrite || op.kind == Kind::kCut; }

    static std::string FolderOf(const std::string& path) {
        return std::filesystem::path(path).parent_path().lexically_normal().string();
    }
    static std::string Normal(const std::string& folder) {
        std::string s = std::filesystem::path(folder).lexically_normal().string();
        while (s.size() > 1 && s.back() == '/')
            s.pop_back();
        return s;
    }

    // Whether change i has reached the disk by the time `prefix` changes have been made.
    bool Durable(size_t i, size_t prefix) const {
        const platform::FileOperation& op = log_[i];
        if (!Changes(op))
            return true;
        for (size_t s = i + 1; s < prefix; ++s) {
            const platform::FileOperation& sync = log_[s];
            if (OnData(op) && sync.kind == Kind::kSync && sync.file == op.file)
                return true;
            if (!OnData(op) && sync.kind == Kind::kSyncFolder && Normal(sync.path) == FolderOf(op.path) &&
                (op.target.empty() || Normal(sync.path) == FolderOf(op.target)))
                return true;
        }
        return false;
    }

    static void Apply(FolderImage& image, const platform::FileOperation& op) {
        switch (op.kind) {
        case Kind::kCreate:
            image.names[op.path] = op.file;
            image.files.try_emplace(op.file);
            break;
        case Kind::kWrite: {
            Bytes& f = image.files[op.file];
            const size_t end = size_t(op.offset) + op.bytes.size();
            if (f.size() < end)
                f.resize(end);
            std::copy(op.bytes.begin(), op.bytes.end(), f.begin() + long(op.offset));
            break;
        }
        case Kind::kCut:
            image.files[op.file].resize(size_t(op.offset));
            break;
        case Kind::kRename: {
            const auto from = image.names.find(op.path);
            if (from != image.names.end()) {
                const uint64_t inode = from->second;
                image.names.erase(from);
                image.names[op.target] = inode;
            }
            break;
        }
        case Kind::kRemove:
            image.names.erase(op.path);
            break;
        case Kind::kSync:
        case Kind::kSyncFolder:
            break;
        }
    }

    // Which unsynced changes a power cut keeps, and in what order: every subset, forwards and
    // backwards, when there are few; otherwise none, all, all backwards, each alone, each left
    // out and some random subsets in random orders.
    static std::vector<std::vector<size_t>> Orders(const std::vector<size_t>& pending, size_t prefix) {
        std::vector<std::vector<size_t>> orders;
        const size_t m = pending.size();
        auto reversed = [](std::vector<size_t> v) {
            std::reverse(v.begin(), v.end());
            return v;
        };
        if (m <= 6) {
            for (uint32_t mask = 0; mask < (1u << m); ++mask) {
                std::vector<size_t> subset;
                for (size_t b = 0; b < m; ++b)
                    if (mask & (1u << b))
                        subset.push_back(pending[b]);
                orders.push_back(subset);
                if (subset.size() > 1)
                    orders.push_back(reversed(subset));
            }
            return orders;
        }
        orders.push_back({});
        orders.push_back(pending);
        orders.push_back(reversed(pending));
        for (size_t b = 0; b < m; ++b) {
            orders.push_back({pending[b]});
            std::vector<size_t> without = pending;
            without.erase(without.begin() + long(b));
            orders.push_back(without);
        }
        std::mt19937 rng{uint32_t(prefix)};
        for (int k = 0; k < 16; ++k) {
            std::vector<size_t> subset;
            for (size_t i : pending)
                if (rng() % 2)
                    subset.push_back(i);
            std::shuffle(subset.begin(), subset.end(), rng);
            orders.push_back(subset);
        }
        return orders;
    }

    static size_t HashOf(const FolderImage& image) {
        size_t h = 0;
        auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
        for (const auto& [path, inode] : image.names) {
            mix(std::hash<std::string>{}(path));
            const auto file = image.files.find(inode);
            if (file != image.files.end())
                mix(std::hash<std::string_view>{}(
                    std::string_view(reinterpret_cast<const char*>(file->second.data()), file->second.size())));
        }
        return h;
    }

    FolderImage before_;
    std::vector<platform::FileOperation> log_;
};

}  // namespace testsupport
