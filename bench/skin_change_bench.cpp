// A skin change to its first frame at 1920 x 1080 on the program's main window: the options
// panel's book skin box set to the other of the two book skins we ship, which reads the package,
// decodes its JPEG, reads its description, stretches the quick background and lays the page out
// again; then the reading surface paints (grabbed into a picture). Beside ImageMagick decoding and
// stretching the same JPEG (`convert x.jpg -resize 1920x1080! rgb:-`, a process of its own: its
// time includes its start). Run it offscreen, Release; needs convert and unzip on the path.
//
// Counters (beside_peer.h): engine ms, convert ms and convert/engine per change (wall time).

#include <benchmark/benchmark.h>

#include "options/options_panel.h"
#include "options/skin_pages.h"
#include "beside_peer.h"
#include "program_windows.h"
#include "view/scroll_surface.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The JPEG inside a shipped package, unpacked for convert.
std::string UnpackPicture(const fs::path& package, const fs::path& out) {
    const std::string command = "unzip -p '" + package.string() + "' book.jpg > '" + out.string() + "'";
    return std::system(command.c_str()) == 0 ? out.string() : std::string();
}

double ConvertSeconds(const std::string& picture) {
    const double start = WallSeconds();
    const std::string command = "convert '" + picture + "' -resize 1920x1080! rgb:- > /dev/null";
    if (std::system(command.c_str()) != 0)
        return -1;
    return WallSeconds() - start;
}

void BM_SkinChangeToFirstFrame(benchmark::State& state) {
    benchprogram::MakeApplication<QApplication>();
    benchprogram::ProgramWindows windows;
    fs::copy(fs::path(QIV_SOURCE_DIR) / "data/Skins", windows.dir / "prog/Skins");
    const std::string pictures[] = {UnpackPicture(windows.dir / "prog/Skins/Paper.zip", windows.dir / "paper.jpg"),
                                    UnpackPicture(windows.dir / "prog/Skins/Walnut.zip", windows.dir / "walnut.jpg")};
    if (pictures[0].empty() || pictures[1].empty()) {
        state.SkipWithError("unzip could not unpack the shipped skins' pictures");
        return;
    }
    TAA_Main& main = windows.Main();
    FirstShowingPending = false;  // no start-up continuation: its frame loop would run until the end
    main.startupSteps->LoadSettingsDefaults();
    main.resize(kWidth, kHeight);
    main.show();
    QCoreApplication::processEvents();
    main.skinPages->ListBookSkins(true);
    auto* box = main.PanelOptions->findChild<QComboBox*>("TntComboBoxSkins");
    if (!box || box->count() < 3) {
        state.SkipWithError("the book skin box does not list the shipped skins");
        return;
    }
    double engine = 0, convert = 0;
    int turn = 0;
    QRgb corner[2] = {0, 0};  // of the last frame of each skin: the two must differ
    for (auto _ : state) {
        const int item = 1 + (turn++ % 2);
        const double start = WallSeconds();
        box->setCurrentIndex(item);
        const QImage frame = main.Surface->grab().toImage();
        engine += WallSeconds() - start;
        corner[item - 1] = frame.pixel(8, frame.height() / 2);
        convert += ConvertSeconds(pictures[item - 1]);
    }
    if (corner[0] == corner[1])
        state.SkipWithError("the frames of the two skins are alike: the change did not reach the first frame");
    state.counters["surface_w"] = main.Surface->width();
    state.counters["surface_h"] = main.Surface->height();
    SetBesidePeerCounters(state, "convert", engine, convert);
}

BENCHMARK(BM_SkinChangeToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
