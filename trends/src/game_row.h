#pragma once

// One finished match as the trends file keeps it: a row of QuellixTrends.csv.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Trends {

enum class GameMode : std::uint8_t { Online, Freeplay, Offline };

// The numeric columns, in file order after ended_utc, mode and result.
enum Figure : std::uint8_t {
    DurationS,
    BoostUsed,
    Bpm,
    Collected,
    Overfill,
    EmptyPct,
    FullPct,
    AvgBoost,
    BigPads,
    SmallPads,
    kFigureCount
};

struct FigureInfo {
    std::string_view column;  // the file's column name
    std::string_view label;   // what the page calls it
    bool whole;               // a count; the others are reals kept in thousandths
};

inline constexpr std::array<FigureInfo, kFigureCount> kFigures{{
    {"duration_s", "Duration (s)", false},
    {"boost_used", "Boost Used", false},
    {"bpm", "Boost Per Minute", false},
    {"collected", "Boost Collected", false},
    {"overfill", "Overfill", false},
    {"empty_pct", "Time On Empty (%)", false},
    {"full_pct", "Time Full (%)", false},
    {"avg_boost", "Average Boost", false},
    {"big_pads", "Big Pads", true},
    {"small_pads", "Small Pads", true},
}};

inline constexpr std::size_t kColumnCount = 3 + kFigureCount;
inline constexpr std::string_view kHeaderLine =
    "ended_utc,mode,result,duration_s,boost_used,bpm,collected,overfill,empty_pct,full_pct,avg_boost,big_pads,"
    "small_pads";

// The values the file holds, decided once: the reader accepts these and no
// others, and the writer writes nothing beyond them. Reals are below 10^12
// (in thousandths, at most kLargestThousandths); counts likewise. None is
// negative. 10,000 rows of the largest stay below 2^64 when summed.
inline constexpr std::int64_t kLargestThousandths = 999'999'999'999'999;
inline constexpr std::int64_t kLargestCount = 999'999'999'999;

// Reals are held as the file writes them, in thousandths: what is read is saved
// again byte for byte, and sums over thousands of games stay exact.
struct GameRow {
    std::int64_t endedSeconds = 0;  // UTC, seconds since 1970-01-01
    GameMode mode = GameMode::Offline;
    bool won = false;
    std::array<std::int64_t, kFigureCount> figures{};  // thousandths, or the count for whole figures

    double value(Figure figure) const {
        const double raw = static_cast<double>(figures[figure]);
        return kFigures[figure].whole ? raw : raw / 1000.0;
    }
};

std::string_view modeName(GameMode mode);
std::optional<GameMode> modeNamed(std::string_view name);

// A real as the file's thousandths, rounded half up; values beyond what the
// file holds are held at its limits (0 and kLargestThousandths), and NaN is 0.
std::int64_t toThousandths(double value);

}  // namespace Trends
