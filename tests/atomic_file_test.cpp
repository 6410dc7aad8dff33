/*
 * Checks replaceFileAtomically and readWholeFile. A later save replaces an earlier one and leaves
 * no .tmp file behind, and a missing file reads as false. A writer killed by SIGKILL at random
 * moments in a tight save loop always leaves one of the two contents, complete.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "stats/atomic_file.h"
#include "support/temp_dir.h"

namespace {

// 64 KiB of one byte followed by CRLF, so a torn write shows up as a wrong length or a mix of the
// two fills.
std::string contentsOf(char fill) {
    return std::string(64 * 1024, fill) + "\r\n";
}

TEST(AtomicFileTest, ReplacesAndReads) {
    TempDir dir;
    const std::string path = dir.file("stats.txt");
    ASSERT_TRUE(replaceFileAtomically(path, "one"));
    ASSERT_TRUE(replaceFileAtomically(path, "two"));
    std::string read;
    ASSERT_TRUE(readWholeFile(path, read));
    EXPECT_EQ(read, "two");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_FALSE(readWholeFile(dir.file("missing.txt"), read));
}

// A process killed at any moment while saving leaves either the old or the new file, whole.
TEST(AtomicFileTest, AKilledWriterNeverLeavesAPartialFile) {
    TempDir dir;
    const std::string path = dir.file("stats.txt");
    const std::string first = contentsOf('a');
    const std::string second = contentsOf('b');
    ASSERT_TRUE(replaceFileAtomically(path, first));

    // A fixed seed makes the kill delays, 0 to 3000 microseconds, the same on every run.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> delayMicroseconds(0, 3000);
    for (int round = 0; round < 40; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child saves forever, alternating the two contents, and ends only when it is killed.
        if (child == 0) {
            for (unsigned i = 0;; ++i) {
                replaceFileAtomically(path, i % 2 ? first : second);
            }
        }
        ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        std::string read;
        ASSERT_TRUE(readWholeFile(path, read));
        ASSERT_TRUE(read == first || read == second) << "round " << round << ": " << read.size() << " bytes";
    }
}

}  // namespace
