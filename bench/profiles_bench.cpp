// Profiles and the interface language on the program's real windows: applying a profile of every
// group, the factory reset and the language switch across all live windows (goals: a profile
// within a 60 Hz frame, 16.7 ms; the switch under 200 ms), and the shortcut editor's duplicate
// check with 1,000 profiles, which runs on every key pressed in it.

#include <benchmark/benchmark.h>

#include "options/profile_settings.h"
#include "options/shortcut_editor.h"
#include "common/records/property_record.h"
#include "program_windows.h"

namespace {

// A profile of every group, stored from the window's settings with two values changed, so that
// each application changes something.
QivOpt& EveryGroupProfile(QivOpt& store, TAA_Main& main, int fontSize) {
    ProfileChoice all{{}, true, true, true};
    for (const ProfileBox& box : ProfileItemBoxes())
        if (box.tag != 0)
            all.ids.insert(box.tag);
    all.ids.insert(kProfileViewModeId);
    QivOptions options = main.options;
    options.OnChange = {};
    options.OnColorChange = options.OnPropStyleChange = options.OnFixStyleChange = options.OnBookStyleChange =
        options.OnLayoutChange = options.OnSpeedChange = options.OnScrollingChange = QivOptionsEvent{};
    options.SetPropFontSize(fontSize);
    return StoreProfile(store, uint16_t(fontSize), "bench", all, options, main.configuration().config.shortcuts);
}

void BM_ApplyProfileOfEveryGroup(benchmark::State& state) {
    benchprogram::MakeApplication<QApplication>();
    benchprogram::ProgramWindows windows;
    TAA_Main& main = windows.Main();
    QivOpt store;
    const QivOpt* profiles[] = {&EveryGroupProfile(store, main, 20), &EveryGroupProfile(store, main, 28)};
    size_t n = 0;
    for (auto _ : state)
        main.profiles().ApplyProfile(*profiles[n++ % 2]);
}
BENCHMARK(BM_ApplyProfileOfEveryGroup)->Unit(benchmark::kMillisecond);

void BM_ResetSettings(benchmark::State& state) {
    benchprogram::MakeApplication<QApplication>();
    benchprogram::ProgramWindows windows;
    TAA_Main& main = windows.Main();
    QivOpt store;
    const QivOpt& profile = EveryGroupProfile(store, main, 40);
    for (auto _ : state) {
        state.PauseTiming();
        main.profiles().ApplyProfile(profile);
        state.ResumeTiming();
        main.profiles().ResetSettings();
    }
}
BENCHMARK(BM_ResetSettings)->Unit(benchmark::kMillisecond);

void BM_LanguageSwitchOfAllWindows(benchmark::State& state) {
    benchprogram::MakeApplication<QApplication>();
    benchprogram::ProgramWindows windows;
    TAA_Main& main = windows.Main();
    for (auto _ : state)
        main.ComboBoxLanguageChange();
    state.counters["windows"] = double(windows.forms->made.size());
}
BENCHMARK(BM_LanguageSwitchOfAllWindows)->Unit(benchmark::kMillisecond);

void BM_CheckDuplicatesWithProfiles(benchmark::State& state) {
    benchprogram::MakeApplication<QApplication>();
    TAA_ShortCuts editor;
    QivOpt profiles;
    editor.readerCopy = DefaultReaderShortcuts;
    editor.libraryCopy = DefaultLibraryShortcuts;
    for (int i = 0; i < state.range(0); ++i) {
        editor.profileNodes.push_back(profiles.FindOrAddChild(uint32_t(i)));
        // Distinct codes above the built-in ones: the whole set is sorted and walked.
        editor.profileShortcuts.push_back({uint16_t(0x8000 | (2 * i)), uint16_t(0x8000 | (2 * i + 1))});
    }
    editor.profileCount = int(state.range(0));
    for (auto _ : state)
        editor.CheckDuplicates();
}
BENCHMARK(BM_CheckDuplicatesWithProfiles)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
