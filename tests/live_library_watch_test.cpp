// live --watch's eye on the libraries: a change is told once the file has
// stood still for the time given, once, and a file that is gone is waited for.
#include "sim/live/library_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

using Velmora::Sim::LibraryWatch;
using namespace std::chrono_literals;

namespace {

using Paths = std::vector<std::string>;

TEST(LibraryWatch, TellsAChangeOnceItHasBeenStillLongEnough) {
    TempDir dir;
    const std::string a = dir.file("A.so");
    const std::string b = dir.file("B.so");
    writeFileBytes(a, "first");
    writeFileBytes(b, "first");
    LibraryWatch watch({a, b}, 500ms);
    const LibraryWatch::Clock::time_point t = LibraryWatch::Clock::now();
    EXPECT_EQ(watch.changed(t + 10s), Paths{}) << "nothing changed since it was made";

    // A linker writing in several goes: each look sees another size, and it waits on.
    writeFileBytes(a, "second");
    EXPECT_EQ(watch.changed(t + 20s), Paths{});
    writeFileBytes(a, "second, longer");
    EXPECT_EQ(watch.changed(t + 20s + 400ms), Paths{});
    EXPECT_EQ(watch.changed(t + 20s + 899ms), Paths{});
    EXPECT_EQ(watch.changed(t + 20s + 900ms), Paths{a});
    EXPECT_EQ(watch.changed(t + 30s), Paths{}) << "told once";

    // Gone (a build removing the old file) is waited out; what comes back is told.
    std::filesystem::remove(b);
    EXPECT_EQ(watch.changed(t + 40s), Paths{});
    EXPECT_EQ(watch.changed(t + 50s), Paths{});
    writeFileBytes(b, "rebuilt");
    writeFileBytes(a, "third build");
    EXPECT_EQ(watch.changed(t + 60s), Paths{});
    EXPECT_EQ(watch.changed(t + 61s), (Paths{a, b})) << "in the order given";
}

}  // namespace
