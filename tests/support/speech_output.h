#pragma once
// Sound without a sound card, for the speech tests: ALSA's "default" device made a file writer
// (raw 16-bit samples), or no device at all so that the silent output stands in; the live heap
// size for tests that watch memory; and the measurements of tests/support/measure_wave.py.

#include "tests/support/test_files.h"

#include <malloc.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator statistics (GCC ships no header for them).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace testsupport {

// For its life, ALSA reads the system's configuration and one of ours that makes "default" a
// file device writing raw samples into rawPath (through ALSA_CONFIG_PATH); with an empty rawPath
// it reads only an empty configuration, so that no device opens.
class AlsaTestOutput {
public:
    explicit AlsaTestOutput(const std::string& rawPath) {
        const char* old = std::getenv("ALSA_CONFIG_PATH");
        hadOld_ = old != nullptr;
        old_ = hadOld_ ? old : "";
        const std::string conf = dir_ / "asoundrc";
        if (rawPath.empty()) {
            WriteAll(conf, std::string());
            setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
            return;
        }
        WriteAll(conf, "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" + rawPath +
                           "\"\n  format \"raw\"\n}\n");
        setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + conf).c_str(), 1);
    }
    ~AlsaTestOutput() {
        if (hadOld_)
            setenv("ALSA_CONFIG_PATH", old_.c_str(), 1);
        else
            unsetenv("ALSA_CONFIG_PATH");
    }
    AlsaTestOutput(const AlsaTestOutput&) = delete;
    AlsaTestOutput& operator=(const AlsaTestOutput&) = delete;

private:
    TempDir dir_;
    std::string old_;
    bool hadOld_ = false;
};

// Bytes allocated and not freed (the sanitizers' count under a sanitizer build).
inline size_t LiveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

using WaveMeasures = std::map<std::string, double>;

// What measure_wave.py reads from wave files (or raw 16-bit mono samples at rawRate): "rate",
// "channels", "bits", "frames", "seconds", "rms", "f0" (median pitch of the voiced frames, Hz).
inline std::vector<WaveMeasures> MeasureWaves(const std::vector<std::string>& paths, int rawRate = 0) {
    // Debian's Python, which has the numpy that scripts/install-deps installs.
    std::string command = "/usr/bin/python3 " + Quote(std::string(QIV_SOURCE_DIR) + "/tests/support/measure_wave.py");
    if (rawRate > 0)
        command += " --raw " + std::to_string(rawRate);
    for (const std::string& path : paths)
        command += " " + Quote(path);
    std::istringstream in(CaptureText(command));
    std::vector<WaveMeasures> all(1);
    std::string key;
    while (in >> key) {
        double value = 0;
        if (key == "end")
            all.emplace_back();
        else if (in >> value)
            all.back()[key] = value;
    }
    all.pop_back();
    return all;
}

inline WaveMeasures MeasureWave(const std::string& path, int rawRate = 0) {
    return MeasureWaves({path}, rawRate).at(0);
}

}  // namespace testsupport
