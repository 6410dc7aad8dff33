// The safe files' Win32 code (host/src/safe_file/safe_file_win32.cpp), under
// Wine or on Windows: saves in a folder with a non-ASCII name, a file that
// another process holds open, temporaries planted in the way, things that are
// not regular files, and the plug-in's own save while the file is held.
#include "velmora/safe_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/plugin_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace SafeFile = Velmora::SafeFile;
namespace fs = std::filesystem;

std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

std::string contentsOf(const std::string& path) {
    SafeFile::Reader reader;
    EXPECT_TRUE(reader.open(path).ok()) << path;
    std::string text;
    char chunk[3];  // small: the reader hands a file over in the caller's chunks
    for (std::size_t count = 1; count > 0;) {
        EXPECT_TRUE(reader.read(chunk, sizeof chunk, count).ok());
        text.append(chunk, count);
    }
    return text;
}

// Another process that holds a file open (fixtures/file_holder.cpp) until it goes.
class Holder {
public:
    Holder(const std::string& path, const char* sharing) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr;
        EXPECT_TRUE(CreatePipe(&outRead, &outWrite, &inherit, 0) && CreatePipe(&inRead, &input_, &inherit, 0));
        SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = inRead;
        startup.hStdOutput = outWrite;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::wstring command = L"\"" + fs::path(FIXTURE_FILE_HOLDER).wstring() + L"\" \"" +
                               fs::path(std::u8string(path.begin(), path.end())).wstring() + L"\" " +
                               fs::path(sharing).wstring();
        EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                   &process_));
        CloseHandle(inRead);
        CloseHandle(outWrite);
        // It says so once the file is open; its end without a word is a failure.
        std::string said;
        char c = 0;
        DWORD got = 0;
        while (said.find('\n') == std::string::npos && ReadFile(outRead, &c, 1, &got, nullptr) && got == 1) said += c;
        CloseHandle(outRead);
        EXPECT_EQ(said, "held\n");
    }
    ~Holder() { release(); }
    void release() {
        if (input_ == nullptr) return;
        CloseHandle(input_);
        input_ = nullptr;
        WaitForSingleObject(process_.hProcess, 30'000);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    DWORD pid() const { return process_.dwProcessId; }

private:
    HANDLE input_ = nullptr;
    PROCESS_INFORMATION process_{};
};

class SafeFileWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        folder = dir.path() / u8"Spielst\u00e4nde \u65e5\u672c";
        fs::create_directory(folder);
        file = utf8(folder / "QuellixStats.txt");
    }
    TempDir dir;
    fs::path folder;
    std::string file;
};

TEST_F(SafeFileWin32, SavesWholeInAFolderWithANonAsciiNameAndLeavesNothingElse) {
    ASSERT_TRUE(SafeFile::replace(file, "one\r\n").ok());
    ASSERT_TRUE(SafeFile::replace(file, "two\r\n").ok());
    EXPECT_EQ(contentsOf(file), "two\r\n");
    ASSERT_TRUE(SafeFile::keepOldVersion(file, file + ".bak").ok());
    ASSERT_TRUE(SafeFile::replace(file, "three\r\n").ok());
    EXPECT_EQ(contentsOf(file + ".bak"), "two\r\n") << "the kept copy holds the old bytes through a save";
    EXPECT_EQ(contentsOf(file), "three\r\n");
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"QuellixStats.txt", "QuellixStats.txt.bak"}));
    EXPECT_TRUE(SafeFile::lookAt(file).ok());
}

TEST_F(SafeFileWin32, OurOwnOpenReaderNeverStandsInTheWayOfASave) {
    ASSERT_TRUE(SafeFile::replace(file, "old").ok());
    SafeFile::Reader reader;
    ASSERT_TRUE(reader.open(file).ok());
    EXPECT_TRUE(SafeFile::replace(file, "new").ok());
    reader.close();
    EXPECT_EQ(contentsOf(file), "new");
}

TEST_F(SafeFileWin32, AFileAnotherProcessHoldsIsLeftWholeWithNoTemporaryBehind) {
    ASSERT_TRUE(SafeFile::replace(file, "old").ok());
    Holder holder(file, "read");
    const SafeFile::Result held = SafeFile::replace(file, "new");
    EXPECT_FALSE(held.ok());
    EXPECT_FALSE(SafeFile::describe(held).empty());
    EXPECT_EQ(contentsOf(file), "old");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"QuellixStats.txt"});
    holder.release();
    EXPECT_TRUE(SafeFile::replace(file, "new").ok()) << "the next save, once it is let go, goes through";
    EXPECT_EQ(contentsOf(file), "new");
}

TEST_F(SafeFileWin32, AHolderThatSharesDeletionDoesNotStopASave) {
    ASSERT_TRUE(SafeFile::replace(file, "old").ok());
    Holder holder(file, "all");
    EXPECT_TRUE(SafeFile::replace(file, "new").ok());
    EXPECT_EQ(contentsOf(file), "new");
}

TEST_F(SafeFileWin32, NothingPlantedAtATemporaryNameIsOpenedOrFollowed) {
    const std::string pid = std::to_string(GetCurrentProcessId());
    const fs::path plantedFolder = folder / ("QuellixStats.txt." + pid + ".0.tmp");
    const std::string plantedFile = utf8(folder / ("QuellixStats.txt." + pid + ".1.tmp"));
    fs::create_directory(plantedFolder);  // a path, not UTF-8 text: std::filesystem's own conversion
    ASSERT_TRUE(SafeFile::replace(utf8(plantedFolder / "inside.txt"), "inside").ok());
    ASSERT_TRUE(SafeFile::replace(plantedFile, "planted").ok());
    ASSERT_TRUE(SafeFile::replace(file, "saved").ok());
    EXPECT_EQ(contentsOf(file), "saved");
    EXPECT_EQ(contentsOf(plantedFile), "planted");
    EXPECT_EQ(contentsOf(utf8(plantedFolder / "inside.txt")), "inside");
}

TEST_F(SafeFileWin32, SweepsTheTemporaryOfAWriterThatNoLongerRuns) {
    ASSERT_TRUE(SafeFile::replace(file, "old").ok());
    DWORD gone = 0;
    {
        Holder holder(file, "all");
        gone = holder.pid();
    }
    const std::string left = utf8(folder / ("QuellixStats.txt." + std::to_string(gone) + ".0.tmp"));
    ASSERT_TRUE(SafeFile::replace(left, "half a save").ok());
    ASSERT_TRUE(SafeFile::replace(file, "new").ok());
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"QuellixStats.txt"});
}

TEST_F(SafeFileWin32, OnlyARegularFileIsReadOrReplaced) {
    fs::create_directory(folder / "QuellixStats.txt.d");
    const std::string sub = utf8(folder / "QuellixStats.txt.d");
    SafeFile::Reader reader;
    EXPECT_EQ(reader.open(sub).problem, SafeFile::Problem::Directory);
    EXPECT_EQ(SafeFile::replace(sub, "x").problem, SafeFile::Problem::Directory);
    EXPECT_EQ(SafeFile::lookAt(sub).problem, SafeFile::Problem::Directory);
    EXPECT_EQ(reader.open("NUL").problem, SafeFile::Problem::Device);
    EXPECT_TRUE(reader.open(utf8(folder / "none.txt")).missing());
    EXPECT_TRUE(SafeFile::replace(utf8(folder / "no folder" / "x.txt"), "x").missing());
    EXPECT_TRUE(fs::is_directory(folder / "QuellixStats.txt.d"));
}

// A line appended in place, on a line of its own after one cut short; only
// to an existing regular file.
TEST_F(SafeFileWin32, AppendsALineOnlyToARegularFile) {
    ASSERT_TRUE(SafeFile::replace(file, "first\nfir").ok());
    ASSERT_TRUE(SafeFile::appendLine(file, "second\n").ok());
    ASSERT_TRUE(SafeFile::appendLine(file, "third\n").ok());
    EXPECT_EQ(contentsOf(file), "first\nfir\nsecond\nthird\n");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"QuellixStats.txt"});

    EXPECT_TRUE(SafeFile::appendLine(utf8(folder / "none.txt"), "x\n").missing());
    EXPECT_FALSE(fs::exists(folder / "none.txt"));
    // Made only where nothing stands.
    bool created = false;
    ASSERT_TRUE(SafeFile::createNew(utf8(folder / "new.txt"), "header\n", created).ok());
    EXPECT_TRUE(created);
    ASSERT_TRUE(SafeFile::createNew(file, "header\n", created).ok());
    EXPECT_FALSE(created);
    EXPECT_EQ(contentsOf(file), "first\nfir\nsecond\nthird\n");
    EXPECT_EQ(contentsOf(utf8(folder / "new.txt")), "header\n");
    fs::remove(folder / "new.txt");
    fs::create_directory(folder / "rows.d");
    EXPECT_EQ(SafeFile::appendLine(utf8(folder / "rows.d"), "x\n").problem, SafeFile::Problem::Directory);
    EXPECT_EQ(SafeFile::appendLine("NUL", "x\n").problem, SafeFile::Problem::Device);
}

// A save under the file's turn: a reader reads it meanwhile (the turn locks no
// byte of it), and a line appended after the turn is let go lands in the file
// the save made. Only a regular file has a turn.
TEST_F(SafeFileWin32, ASaveUnderTheTurnKeepsLaterAppends) {
    ASSERT_TRUE(SafeFile::replace(file, "a\n").ok());
    SafeFile::Turn turn;
    ASSERT_TRUE(turn.take(file).ok());
    EXPECT_EQ(contentsOf(file), "a\n");
    ASSERT_TRUE(SafeFile::replace(file, "a\nsaved\n").ok());
    turn.release();
    ASSERT_TRUE(SafeFile::appendLine(file, "b\n").ok());
    EXPECT_EQ(contentsOf(file), "a\nsaved\nb\n");
    EXPECT_TRUE(turn.take(utf8(folder / "none.txt")).missing());
    fs::create_directory(folder / "rows.d");
    EXPECT_EQ(turn.take(utf8(folder / "rows.d")).problem, SafeFile::Problem::Directory);
    EXPECT_FALSE(turn.held());
}

// The host names velmora.cfg by its bare name in the working folder, and saves
// it under its turn: the move over a file the turn holds falls back on
// ReplaceFileW, which must be given whole paths.
TEST_F(SafeFileWin32, ABareNameIsSavedOverUnderItsTurn) {
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    ASSERT_TRUE(SafeFile::replace("velmora.cfg", "a\n").ok());
    SafeFile::Turn turn;
    ASSERT_TRUE(turn.take("velmora.cfg").ok());
    const SafeFile::Result saved = SafeFile::replace("velmora.cfg", "b\n");
    turn.release();
    fs::current_path(before);
    EXPECT_TRUE(saved.ok()) << SafeFile::describe(saved);
    EXPECT_EQ(contentsOf(utf8(folder / "velmora.cfg")), "b\n");
}

// A file not read whole is saved over only once kept; a directory at the kept name stops it.
TEST_F(SafeFileWin32, KeepsBeforeASaveOrSaysWhyNot) {
    ASSERT_TRUE(SafeFile::replace(file, "old").ok());
    fs::create_directory(folder / "QuellixStats.txt.bak");
    const SafeFile::Keeping blocked = SafeFile::keepBeforeReplacing(file, file + ".bak");
    EXPECT_FALSE(blocked.mayReplace);
    EXPECT_EQ(SafeFile::describe(blocked.why), "it is a directory, not a regular file");
    EXPECT_TRUE(fs::is_directory(folder / "QuellixStats.txt.bak"));

    fs::remove(folder / "QuellixStats.txt.bak");
    const SafeFile::Keeping kept = SafeFile::keepBeforeReplacing(file, file + ".bak");
    EXPECT_TRUE(kept.kept && kept.mayReplace);
    EXPECT_EQ(contentsOf(file + ".bak"), "old");
}

// Quellix's own save at a match end while an editor holds the file: the
// player hears of it, the file stays as it was, and the game is saved at the
// next match end.
class HeldStatsFile : public PluginFixture {};

TEST_F(HeldStatsFile, TheMatchEndSaysSoAndTheNextSaveCatchesUp) {
    setMode(Velmora::Host::GameMode::Online);
    mainMenu();
    matchStart();
    matchEnd();
    const std::string first = readFileBytes(statsFile());
    ASSERT_EQ(first, "0\r\n0\r\n0\r\nL\r\n");
    host.console.clear();
    {
        Holder holder(statsFile(), "read");
        matchStart();
        stat("Win");
        matchEnd();
        EXPECT_EQ(console(), (std::vector<std::string>{"Match Has Started", "YOU WON THE GAME!",
                                                       "Could not open requested file.....", "Game Stats Saved"}));
        EXPECT_EQ(readFileBytes(statsFile()), first);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"QuellixStats.txt"});
    }
    matchStart();
    matchEnd();
    EXPECT_EQ(readFileBytes(statsFile()), first + "0\r\n0\r\n0\r\nW\r\n" + "0\r\n0\r\n0\r\nL\r\n");
}

}  // namespace
