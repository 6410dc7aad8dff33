// Instructions of a Quellix Trends match end, under callgrind only around what
// is measured (bench/match_end_instructions runs it):
//   floor      formatting one row of the file, 100 times
//   rows10000  a match end with 10,000 games held and in the file, 100 times
//   session    a session of 1,000 matches from an empty folder; the match ends
//              1, 10, 100 and 1,000 are dumped one by one
// The plug-in is loaded as the real host loads it. fsync is a system call:
// callgrind counts none of its time.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include "sim/loader/plugin_loader.h"
#include "sim/platform/wall_clock.h"
#include "sim/scenario/scenario.h"
#include "trends_csv.h"
#include "velmora/host.h"

using namespace Velmora;

namespace {

const char* const kMatchStart = "Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState";
const char* const kMatchEnded = "Function TAGame.GameEvent_Soccar_TA.EventMatchEnded";
const char* const kVehicleInput = "Function TAGame.Car_TA.SetVehicleInput";

// A working folder of its own, with QuellixTrends.csv holding `rows` games.
class Folder {
public:
    explicit Folder(int rows) : previous_(std::filesystem::current_path()) {
        folder_ = std::filesystem::temp_directory_path() / ("trends-match-end-" + std::to_string(rows));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
        if (rows == 0) return;
        std::string text;
        Trends::appendHeader(text);
        for (int i = 0; i < rows; ++i) {
            Trends::GameRow row;
            row.endedSeconds = 1'770'000'000 + i * 400;
            row.mode = Trends::GameMode::Online;
            row.won = i % 3 == 0;
            for (std::size_t f = 0; f < Trends::kFigureCount; ++f) row.figures[f] = 1'000 * (i % 300) + 250 * f;
            Trends::appendRow(text, row);
        }
        std::FILE* file = std::fopen("QuellixTrends.csv", "w");
        if (file == nullptr) throw std::runtime_error("cannot write QuellixTrends.csv");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    ~Folder() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path folder_;
};

struct Game {
    explicit Game(int rows) : folder(rows) {
        Sim::WallClock::useVirtual(Sim::Scenario::kDefaultStartTicks);
        const std::string error = loader.load(TRENDS_PLUGIN_PATH);
        if (!error.empty()) throw std::runtime_error(error);
        host.game.mode = Host::GameMode::Online;
        host.game.boost().boostAmount = 60.0f;
    }
    ~Game() {
        loader.unload();
        Sim::WallClock::useSystem();
    }
    // A short match up to its end, which is left to the caller.
    void play() {
        host.events.fire(start);
        for (int i = 0; i < 3; ++i) {
            Sim::WallClock::advanceVirtual(83'333);
            host.events.fire(input);
        }
    }
    void end() { host.events.fire(ended); }

    Folder folder;
    Host::HostState host;
    Sim::PluginLoader loader{host};
    Host::EventId start = host.events.intern(kMatchStart);
    Host::EventId input = host.events.intern(kVehicleInput);
    Host::EventId ended = host.events.intern(kMatchEnded);
};

void floor() {
    Trends::GameRow row;
    row.endedSeconds = 1'770'000'000;
    row.mode = Trends::GameMode::Online;
    for (std::size_t f = 0; f < Trends::kFigureCount; ++f) row.figures[f] = 123'456 + 1'000 * f;
    std::string text;
    text.reserve(256);
    for (int i = 0; i < 100; ++i) {
        text.clear();
        CALLGRIND_TOGGLE_COLLECT;
        Trends::appendRow(text, row);
        CALLGRIND_TOGGLE_COLLECT;
    }
    if (text.size() < 50) throw std::runtime_error("no row");
}

void rows10000() {
    Game game(10'000);
    for (int i = 0; i < 100; ++i) {
        game.play();
        CALLGRIND_TOGGLE_COLLECT;
        game.end();
        CALLGRIND_TOGGLE_COLLECT;
    }
}

void session() {
    Game game(0);
    for (int i = 1; i <= 1'000; ++i) {
        game.play();
        const bool measured = i == 1 || i == 10 || i == 100 || i == 1'000;
        if (measured) {
            CALLGRIND_ZERO_STATS;
            CALLGRIND_TOGGLE_COLLECT;
        }
        game.end();
        if (measured) {
            CALLGRIND_TOGGLE_COLLECT;
            CALLGRIND_DUMP_STATS_AT(("match " + std::to_string(i)).c_str());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "floor") {
            floor();
        } else if (mode == "rows10000") {
            rows10000();
        } else if (mode == "session") {
            session();
        } else {
            std::cerr << "usage: trends_match_end floor|rows10000|session\n";
            return 2;
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
