#pragma once
// The program as `cmake --install` lays it out (its "Mode.cfg" of mode 1) in a temporary prefix,
// with a fresh home, data, runtime and temporary folder, driven by a shell script under its own
// virtual screen (xvfb-run) with X key and mouse events (xdotool). Screenshots and the program's
// output stay in a folder of the build tree named by the test.

#include "platform/speech/speech_voice.h"
#include "tests/support/child_process.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace installed {

namespace fs = std::filesystem;

// The tools that are not installed, among those given; empty when all are.
inline std::string MissingTools(const std::vector<std::string>& tools) {
    std::string which;
    for (const std::string& tool : tools)
        if (!fs::exists(tool))
            which += (which.empty() ? "" : ", ") + tool;
    return which;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A session's lines "<step> <what>" by step (what is empty for a bare step).
inline std::map<std::string, std::string> StepLines(const std::string& text) {
    std::map<std::string, std::string> steps;
    for (const std::string& line : Lines(text)) {
        const size_t space = line.find(' ');
        steps[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return steps;
}

// Pixels that differ (3% fuzz) between the same area of two screenshots, the second's area moved
// down by shift rows; area as ImageMagick's geometry "WxH+X+Y" with Y given for the first.
// -1 when one of them is missing.
inline long DifferentPixels(const std::string& a, const std::string& b, int width, int height, int x, int y,
                            int shift = 0) {
    for (const std::string& shot : {a, b})
        if (!fs::exists(shot)) {
            ADD_FAILURE() << "no screenshot " << shot;
            return -1;
        }
    testsupport::TempDir crops;
    const std::string first = crops / "a.png", second = crops / "b.png";
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+";
    testsupport::Run("convert " + testsupport::Quote(a) + " -crop " + size + std::to_string(y) + " +repage " +
                     testsupport::Quote(first));
    testsupport::Run("convert " + testsupport::Quote(b) + " -crop " + size + std::to_string(y + shift) +
                     " +repage " + testsupport::Quote(second));
    return std::stol(testsupport::CaptureText("compare -metric AE -fuzz 3% " + testsupport::Quote(first) + " " +
                                              testsupport::Quote(second) + " null: 2>&1 || true"));
}

// The text of the voice box's item of espeak-ng's American English voice (or its English one);
// empty when espeak-ng has neither.
inline std::u16string EnglishVoiceItem() {
    std::u16string voice;
    for (const platform::VoiceToken& token : platform::GetVoiceTokens())
        if (token.identifier == "gmw/en-US" || (voice.empty() && token.identifier == "gmw/en"))
            voice = token.description;
    return voice.empty() ? voice : u"SAPI5 - " + voice;
}

// A configuration that makes ALSA's "default" device the file device piping its samples to the
// sink that takes them at the pace a card plays them (22050 16-bit samples a second) and appends
// them to raw; as ".asoundrc" in the session's home.
inline std::string PacedFileDevice(const std::string& raw) {
    return "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"|" + testsupport::Quote(QIV_PACED_SINK) + " " +
           testsupport::Quote(raw) + " 44100\"\n  format \"raw\"\n}\n";
}

// sox's RMS amplitude of the raw samples the paced file device wrote, from byte from up to byte
// to (the end when negative); -1 with a failure when sox reads none.
inline double RawRms(const std::string& raw, long from = 0, long to = -1) {
    const std::string range =
        " trim " + std::to_string(from / 2) + "s" + (to < 0 ? std::string() : " =" + std::to_string(to / 2) + "s");
    const std::string stat = testsupport::CaptureText("sox -t raw -r 22050 -e signed -b 16 -c 1 " +
                                                      testsupport::Quote(raw) + " -n" + range + " stat 2>&1 || true");
    const size_t at = stat.find("RMS     amplitude:");
    if (at == std::string::npos) {
        ADD_FAILURE() << "sox read no samples from " << raw << ": " << stat;
        return -1;
    }
    return std::stod(stat.substr(at + 18));
}

class InstalledProgram : public testing::Test {
protected:
    // out: the folder of the build tree that keeps this test's screenshots and logs.
    explicit InstalledProgram(std::string out) : out_(std::move(out)) {
        for (const char* sub : {"home", "data", "run", "tmp", "work"})
            fs::create_directories(dir_ / sub);
        chmod((dir_ / "run").c_str(), 0700);
        // Only this run's pictures: a stale one would stand in for a missing one.
        fs::remove_all(out_);
        fs::create_directories(out_);
    }

    // Installs the build tree into this test's scratch prefix. The build tree's install script
    // writes its manifest into the build tree; it runs here from a copy that writes the manifest
    // into the test's folder, so the tree under test is left as it was.
    void Install() {
        const std::string binary = QIV_BINARY_DIR;
        std::string script = testsupport::ReadText(binary + "/cmake_install.cmake");
        const std::string manifest = "file(WRITE \"" + binary + "/${CMAKE_INSTALL_MANIFEST}\"";
        const size_t at = script.find(manifest);
        ASSERT_NE(at, std::string::npos) << "the install script names no manifest in " << binary;
        script.replace(at, manifest.size(), "file(WRITE \"" + (dir_ / "${CMAKE_INSTALL_MANIFEST}") + "\"");
        testsupport::WriteAll(dir_ / "cmake_install.cmake", script);
        const std::string command = "cmake -DCMAKE_INSTALL_PREFIX=" + testsupport::Quote(dir_ / "prefix") + " -P " +
                                    testsupport::Quote(dir_ / "cmake_install.cmake");
        ASSERT_EQ(testsupport::Run(command + " >/dev/null"), 0) << command;
        ASSERT_TRUE(fs::exists(dir_ / "prefix/bin/Mode.cfg"));
        EXPECT_TRUE(fs::exists(dir_ / "install_manifest.txt"));
    }

    std::string Program() const { return dir_ / "prefix/bin/lumivexaranthos"; }
    std::string Home() const { return dir_ / "home"; }
    std::string BooksFolder() const { return dir_ / "data/Lumivexaranthos Professional Russian/Books/"; }
    std::string Shot(const std::string& name) const { return out_ + "/" + name + ".png"; }
    const std::string& Out() const { return out_; }
    const fs::path& Dir() const { return dir_.Path(); }

    // One session of a script under its own virtual screen of the given size: the script gets
    // its session name, the program, the output folder and then the rest of the arguments, with
    // the helpers of session_lib.sh at hand ($QIV_SESSION_LIB). Returns what it printed.
    std::string Session(const std::string& script, const std::vector<std::string>& arguments,
                        const std::string& screen = "1024x768x24", int timeoutMs = 300000) {
        testsupport::ChildProcess::Options options;
        options.workingFolder = dir_ / "work";
        options.environment = {{"HOME", dir_ / "home"},
                               {"XDG_DATA_HOME", dir_ / "data"},
                               {"XDG_RUNTIME_DIR", dir_ / "run"},
                               {"TMPDIR", dir_ / "tmp"},
                               {"QT_QPA_PLATFORM", "xcb"},
                               {"LANG", "C.UTF-8"},
                               {"QIV_SESSION_LIB", std::string(QIV_SOURCE_DIR) + "/tests/app/instances/session_lib.sh"},
                               // The program ends by itself, so a leak report would decide its exit code.
                               {"LSAN_OPTIONS", "suppressions=" + std::string(QIV_SOURCE_DIR) +
                                                    "/tests/app/instances/lsan.supp"}};
        std::vector<std::string> all = testsupport::VirtualScreenArguments(screen);
        all.insert(all.end(), {"sh", script, arguments.at(0), Program(), out_});
        all.insert(all.end(), arguments.begin() + 1, arguments.end());
        testsupport::ChildProcess run("/usr/bin/xvfb-run", all, options);
        EXPECT_EQ(run.Wait(timeoutMs), 0) << run.Errors();
        // A session that waited in vain wrote where the program stood (the threads' stacks) to
        // its error output: shown with the failure it leads to. Its notes ("note: " lines) are
        // shown always.
        if (run.Output().find("timeout") != std::string::npos) {
            std::cerr << run.Errors();
        } else {
            std::istringstream errors(run.Errors());
            for (std::string line; std::getline(errors, line);)
                if (line.starts_with("note: "))
                    std::cerr << line << '\n';
        }
        return run.Output();
    }

private:
    testsupport::TempDir dir_;
    std::string out_;
};

}  // namespace installed
