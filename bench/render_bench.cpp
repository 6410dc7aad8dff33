// What a picture of the host's screen costs: measured, never asserted.
//   build/bench/render_bench
// A screenshot is a frame drawn into pixels, then those pixels encoded as PNG
// and written: each part is measured alone beside the whole, and beside its
// floors (copying the pixels, writing their bytes unencoded).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "plugin/Quellix.h"
#include "sim/loader/plugin_loader.h"
#include "sim/platform/wall_clock.h"
#include "sim/render/png_file.h"
#include "sim/render/screen.h"
#include "sim/scenario/scenario.h"
#include "stats/game_record.h"
#include "velmora/host.h"

using namespace Velmora;

namespace {

// A host with the built Quellix.so loaded, in an online match with the overlay
// on, ten games in the history and the table showing them.
struct TypicalHost {
    TypicalHost() : loader(host) {
        Sim::WallClock::useVirtual(Sim::Scenario::kDefaultStartTicks);
        const std::string error = loader.load(QUELLIX_PLUGIN_PATH);
        if (!error.empty()) throw std::runtime_error(error);
        host.game.mode = Host::GameMode::Online;
        auto* quellix = static_cast<Quellix*>(loader.plugin().object.get());
        for (int i = 0; i < 10; ++i) quellix->appendGame(GameRecord{i, i % 4, 100.0 + i, i % 3 ? 'L' : 'W'});
        set("amountOfGamesToTrack", "10");
        set("render_Enable", "1");
        set("boostStats_Enable", "1");
        set("padStats_Enable", "1");
        host.game.boost().boostAmount = 64.0f;
        host.game.boost().boosting = true;
    }
    ~TypicalHost() {
        loader.unload();
        Sim::WallClock::useSystem();
    }
    void set(const char* name, const char* value) { host.cvars.set(*host.cvars.find(name), value); }

    Host::HostState host;
    Sim::PluginLoader loader;
};

std::string picturePath(const char* name) {
    const auto folder = std::filesystem::temp_directory_path() / "quellix-bench";
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

// A whole 1920x1080 screenshot as `screenshot FILE.png` takes it: a frame of
// the game view, the overlay and the settings window with its sections and the
// table open, drawn and written as PNG. SameScreen: the same screen each time;
// TankChanging: the game goes on between two pictures, the tank a little lower
// each time (the gauge, its number), as a scenario's pictures of a match
// differ. What did not change since the last picture is not drawn again.
void BM_Screenshot_1920x1080_SettingsWindow10Games(benchmark::State& state, bool tankChanging) {
    TypicalHost typical;
    auto* page = typical.loader.plugin().settingsWindow.get();
    const std::string title = page->settingsPageTitle();
    const std::string path = picturePath("screenshot.png");
    Sim::Screen screen;
    screen.openSections();
    float tank = 100.0f;
    for (auto _ : state) {
        if (tankChanging) {
            tank = tank > 1.0f ? tank - 1.0f : 100.0f;
            typical.host.game.boost().boostAmount = tank;
        }
        const std::string error = screen.screenshot(typical.host, page, title, path);
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
}
BENCHMARK_CAPTURE(BM_Screenshot_1920x1080_SettingsWindow10Games, SameScreen, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Screenshot_1920x1080_SettingsWindow10Games, TankChanging, true)->Unit(benchmark::kMillisecond);

// The first picture of a screen, as a scenario with one screenshot takes it:
// the picture's fonts are laid out and the game view's backdrop is drawn first.
void BM_Screenshot_1920x1080_FirstOfAScreen(benchmark::State& state) {
    TypicalHost typical;
    auto* page = typical.loader.plugin().settingsWindow.get();
    const std::string title = page->settingsPageTitle();
    const std::string path = picturePath("first.png");
    for (auto _ : state) {
        Sim::Screen screen;
        screen.openSections();
        const std::string error = screen.screenshot(typical.host, page, title, path);
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_Screenshot_1920x1080_FirstOfAScreen)->Unit(benchmark::kMillisecond);

// The game view and the overlay alone, without the settings window.
void BM_Screenshot_1920x1080_GameViewOnly(benchmark::State& state) {
    TypicalHost typical;
    const std::string path = picturePath("game.png");
    Sim::Screen screen;
    for (auto _ : state) {
        const std::string error = screen.screenshot(typical.host, nullptr, std::string(), path);
        if (!error.empty()) state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_Screenshot_1920x1080_GameViewOnly)->Unit(benchmark::kMillisecond);

// The frame of the benchmark before drawn into pixels, without the PNG.
void BM_Frame_1920x1080_SettingsWindow10Games_TankChanging_DrawnOnly(benchmark::State& state) {
    TypicalHost typical;
    auto* page = typical.loader.plugin().settingsWindow.get();
    const std::vector<Sim::SettingsPage> pages{{page, page->settingsPageTitle()}};
    Sim::Screen screen;
    screen.openSections();
    float tank = 100.0f;
    for (auto _ : state) {
        tank = tank > 1.0f ? tank - 1.0f : 100.0f;
        typical.host.game.boost().boostAmount = tank;
        const Sim::WindowPicture picture = screen.windowFrame(typical.host, pages, 1920, 1080, Sim::Letterbox{});
        benchmark::DoNotOptimize(picture.pixels);
    }
}
BENCHMARK(BM_Frame_1920x1080_SettingsWindow10Games_TankChanging_DrawnOnly)->Unit(benchmark::kMillisecond);

// The pixels of that frame, for the encoder's benchmarks.
std::vector<std::uint32_t> typicalPicture() {
    TypicalHost typical;
    auto* page = typical.loader.plugin().settingsWindow.get();
    const std::vector<Sim::SettingsPage> pages{{page, page->settingsPageTitle()}};
    Sim::Screen screen;
    screen.openSections();
    screen.windowFrame(typical.host, pages, 1920, 1080, Sim::Letterbox{});
    const Sim::WindowPicture picture = screen.windowFrame(typical.host, pages, 1920, 1080, Sim::Letterbox{});
    return {picture.pixels, picture.pixels + std::size_t{1920} * 1080};
}

// Those pixels encoded as an opaque PNG, in memory; its size is the counter "bytes".
void BM_EncodePng_1920x1080(benchmark::State& state) {
    const std::vector<std::uint32_t> pixels = typicalPicture();
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string png =
            encodePng(1920, 1080, reinterpret_cast<const unsigned char*>(pixels.data()), 1920 * 4, PngAlpha::Opaque);
        size = png.size();
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_EncodePng_1920x1080)->Unit(benchmark::kMillisecond);

// Floor of the encoder: reading the pixels once and writing as many bytes.
void BM_Floor_CopyPixels_1920x1080(benchmark::State& state) {
    const std::vector<std::uint32_t> pixels = typicalPicture();
    std::vector<std::uint32_t> copy(pixels.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), pixels.data(), pixels.size() * sizeof(std::uint32_t));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Floor_CopyPixels_1920x1080)->Unit(benchmark::kMillisecond);

// Floor of writing a picture: its RGB bytes unencoded, through a new file as a screenshot is.
void BM_Floor_WriteRawRgb_1920x1080(benchmark::State& state) {
    const std::string raw(std::size_t{1920} * 1080 * 3, '\x40');
    const std::string path = picturePath("raw.rgb");
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(raw.data(), 1, raw.size(), file);
        std::fclose(file);
    }
}
BENCHMARK(BM_Floor_WriteRawRgb_1920x1080)->Unit(benchmark::kMillisecond);

}  // namespace
