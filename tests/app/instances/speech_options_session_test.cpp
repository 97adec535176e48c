// The options panel's speech pages on the program as `cmake --install` lays it out, for a new user
// under a virtual screen with X key and mouse events, whose ALSA "default" device is a file device:
// speech mode chosen on the Mode page and an English voice on the Speech page make Insert read
// the book aloud and stay after a restart; the Voice page's volume bar lowered makes the next
// reading quieter; a profile made of the profile editor's Speech boxes brings its volume back
// when chosen in the profile list. The screenshots (the speech pages as a new user sees them
// among them) stay in the build tree.

#include "app/global_config.h"
#include "options/profile_settings.h"
#include "book/options.h"
#include "installed_program.h"

#include <QString>

namespace {

namespace fs = std::filesystem;
using installed::Lines;

const std::string kScript = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/speech_options.sh";
const std::string kBook = std::string(QIV_SOURCE_DIR) + "/tests/app/instances/data/wasteland.epub";

// The left part of the pages right of the panel's tree on the 1024 x 768 screen (the panel's
// width may differ by a few pixels between sessions), and the Voice page's volume number.
constexpr int kPageLeft = 250, kPageTop = 405, kPageWidth = 390, kPageHeight = 325;
constexpr int kVolumeLeft = 250, kVolumeTop = 425, kVolumeWidth = 160, kVolumeHeight = 15;

class SpeechOptionsSession : public installed::InstalledProgram {
protected:
    SpeechOptionsSession() : InstalledProgram(std::string(QIV_BINARY_DIR) + "/tests/app/instances/speech-options") {}

    std::string Raw() const { return (Dir() / "speech.raw").string(); }

    // The settings the program stored, as its next start loads them.
    QivOptions Stored() {
        GlobalConfig config;
        const QivWideString books(std::u16string_view(QString::fromStdString(BooksFolder()).toStdU16String()));
        EXPECT_TRUE(LoadGlobalConfig(config, books, ConfigLimits{1024, 768}));
        return config.defaults;
    }
    bool StoredProfile(const std::string& name) {
        GlobalConfig config;
        const QivWideString books(std::u16string_view(QString::fromStdString(BooksFolder()).toStdU16String()));
        EXPECT_TRUE(LoadGlobalConfig(config, books, ConfigLimits{1024, 768}));
        return FindProfileByName(config.profiles, name) != nullptr;
    }

    long PageDiffers(const std::string& a, const std::string& b) {
        return installed::DifferentPixels(Shot(a), Shot(b), kPageWidth, kPageHeight, kPageLeft, kPageTop);
    }
    long VolumeDiffers(const std::string& a, const std::string& b) {
        return installed::DifferentPixels(Shot(a), Shot(b), kVolumeWidth, kVolumeHeight, kVolumeLeft, kVolumeTop);
    }
};

// "first <bytes>" and "second <bytes>" of the script's report: where each reading ended in the
// samples.
long Bytes(const std::vector<std::string>& report, const std::string& what) {
    for (const std::string& line : report)
        if (line.starts_with(what + " "))
            return std::stol(line.substr(what.size() + 1));
    ADD_FAILURE() << "no \"" << what << "\" reported";
    return 0;
}

TEST_F(SpeechOptionsSession, ChosenVoiceReadsAloudStaysAndFollowsTheVolumeBarAndAProfile) {
    const std::string missing = installed::MissingTools(
        {"/usr/bin/xvfb-run", "/usr/bin/xdotool", "/usr/bin/import", "/usr/bin/compare", "/usr/bin/sox", "/usr/bin/cmake"});
    if (!missing.empty())
        GTEST_SKIP() << "the speech options session needs " << missing;
    const std::u16string voice = installed::EnglishVoiceItem();
    ASSERT_FALSE(voice.empty()) << "espeak-ng has no English voice";
    Install();
    testsupport::WriteAll(Home() + "/.asoundrc", installed::PacedFileDevice(Raw()));

    // Speech mode and the voice chosen in the window; Insert reads aloud.
    const std::vector<std::string> report =
        Lines(Session(kScript, {"choose", kBook, QString::fromStdU16String(voice).toStdString(), Raw()}));
    ASSERT_EQ(report.size(), 4u) << testing::PrintToString(report);
    EXPECT_EQ(report[0], "books 1");
    EXPECT_EQ(report[3], "closed 0");
    const long first = Bytes(report, "first"), second = Bytes(report, "second");
    EXPECT_GT(first, 22050 * 2) << "at least a second of sound";
    EXPECT_GT(second - first, 22050 * 2) << "at least a second of sound";
    const double loud = installed::RawRms(Raw(), 0, first), quiet = installed::RawRms(Raw(), first);
    EXPECT_GT(loud, 0.01) << "the first reading is heard";
    EXPECT_GT(quiet, 0.001) << "the second reading is heard";
    EXPECT_LT(quiet, loud * 0.6) << "the volume bar lowered the second reading";
    QivOptions stored = Stored();
    EXPECT_EQ(stored.ReadingMode, 3);
    EXPECT_EQ(std::u16string(stored.SpeechEngine.View()), voice);
    EXPECT_EQ(stored.Sapi5Volume, 30);
    EXPECT_GT(PageDiffers("speech-new", "speech-chosen"), 100) << "the Speech page shows the voice";
    EXPECT_GT(PageDiffers("mode-new", "mode-chosen"), 40) << "the Mode page shows the speech mode";

    // After a restart the pages show both choices as they were.
    EXPECT_EQ(Lines(Session(kScript, {"restart"})), std::vector<std::string>{"closed 0"});
    EXPECT_LT(PageDiffers("mode-chosen", "mode-restarted"), 10);
    EXPECT_LT(PageDiffers("speech-chosen", "speech-restarted"), 10);
    EXPECT_LT(VolumeDiffers("voice-lowered", "voice-restarted"), 10);

    // A profile of the editor's Speech boxes, made at volume 30: the Default button puts the
    // volume at 100, the profile chosen in the list brings 30 back.
    EXPECT_EQ(Lines(Session(kScript, {"profile"})), std::vector<std::string>{"closed 0"});
    EXPECT_TRUE(StoredProfile("Quiet"));
    EXPECT_GT(VolumeDiffers("voice-lowered", "voice-default"), 40) << "Default put the volume at 100";
    EXPECT_LT(VolumeDiffers("voice-lowered", "voice-profile"), 10) << "the profile put it back at 30";
    stored = Stored();
    EXPECT_EQ(stored.Sapi5Volume, 30);
    EXPECT_EQ(std::u16string(stored.SpeechEngine.View()), voice);
}

}  // namespace
