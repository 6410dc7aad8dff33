// velmora-sim live in a real window: a private Xvfb display, keys and the
// pointer sent with xdotool, the console lines, the statistics file, the
// recording played back with `play`, pictures taken with F12.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/live/live_layout.h"
#include "sim/render/screen_items.h"
#include "support/build_paths.h"
#include "support/png_picture.h"
#include "support/temp_dir.h"

using namespace Velmora::Sim;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kPatience{30};

// Whether a program is on the PATH.
bool installed(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Polls `ready` until it holds or the patience runs out.
bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds patience = kPatience) {
    const Clock::time_point end = Clock::now() + patience;
    while (!ready()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A program run in the background, its output in files; killed and reaped
// when it goes, whatever the test did.
class Background {
public:
    // `keepFd` stays open in the program (Xvfb's -displayfd).
    Background(const std::vector<std::string>& argv, const std::string& out, const std::string& err,
               int keepFd = -1) {
        pid_ = ::fork();
        if (pid_ != 0) return;
        ::setpgid(0, 0);
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != keepFd) ::close(fd);
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ~Background() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            reap(true);
        }
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    bool running() const { return pid_ > 0 && !status_; }
    void signal(int number) const { ::kill(pid_, number); }

    // Its exit status once it has ended on its own within the patience; empty otherwise.
    std::optional<int> exitStatus() {
        waitUntil([&] { return reap(false); });
        if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
        return WEXITSTATUS(*status_);
    }

private:
    bool reap(bool block) {
        if (status_) return true;
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
        if (done == pid_) status_ = status;
        return status_.has_value();
    }

    pid_t pid_ = -1;
    std::optional<int> status_;
};

// What a command prints, and whether it succeeded.
std::pair<int, std::string> output(const std::string& command) {
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(prefix)) lines.push_back(line);
    }
    return lines;
}

std::string program() {
    const char* sim = std::getenv("VELMORA_SIM");
    return sim ? sim : BUILT_VELMORA_SIM;
}

// The screen's place of each item of the settings page, by label, after the
// given commands: what `play` shows of the same page ("show items").
std::map<std::string, ScreenRect> itemsAfter(const TempDir& dir, const std::string& commands) {
    writeFileBytes(dir.file("items.scenario"), "mode online\nmain-menu\n" + commands + "show items\n");
    std::filesystem::create_directories(dir.path() / "items");
    const auto [status, text] = output("'" + program() + "' play '" + dir.file("items.scenario") + "' --plugin '" +
                                       builtPluginPath() + "' --workdir '" + dir.file("items") + "'");
    std::map<std::string, ScreenRect> items;
    for (const std::string& line : linesStartingWith(text, "[item] \"")) {
        const std::size_t close = line.find('"', 8);
        std::istringstream rest(line.substr(close + 1));
        std::string kind;
        float x = 0, y = 0, w = 0, h = 0;
        rest >> kind >> x >> y >> w >> h;
        items[line.substr(8, close - 8)] = ScreenRect{x, y, x + w, y + h};
    }
    EXPECT_EQ(status, 0) << text;
    return items;
}

// The window's pixels that are the overlay's yellow (255, 255, 0) within a
// rectangle of the screen, mapped into the window.
int yellowPixels(const PngPicture& picture, const Letterbox& fit, ScreenRect onScreen) {
    int count = 0;
    const int x0 = std::max(0, static_cast<int>(fit.windowX(onScreen.minX)));
    const int x1 = std::min(picture.width, static_cast<int>(fit.windowX(onScreen.maxX)));
    const int y0 = std::max(0, static_cast<int>(fit.windowY(onScreen.minY)));
    const int y1 = std::min(picture.height, static_cast<int>(fit.windowY(onScreen.maxY)));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const unsigned char* p = &picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4];
            if (p[0] > 220 && p[1] > 220 && p[2] < 60) ++count;
        }
    }
    return count;
}

// A window pixel's brightness, 0 to 255.
int brightness(const PngPicture& picture, int x, int y) {
    const unsigned char* p = &picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4];
    return (p[0] * 3 + p[1] * 6 + p[2]) / 10;
}

// Light text on the dark page or strip, measured from the pixels within a
// rectangle of the window: the rows and the columns where any pixel is
// brighter than `ink`.
struct TextInk {
    int rows = 0;     // from the first row with ink to the last
    int columns = 0;  // columns with ink
};
TextInk textInk(const PngPicture& picture, int x0, int y0, int x1, int y1, int ink = 90) {
    int first = -1;
    int last = -1;
    TextInk measured;
    for (int x = std::max(0, x0); x < std::min(picture.width, x1); ++x) {
        bool any = false;
        for (int y = std::max(0, y0); y < std::min(picture.height, y1); ++y) {
            if (brightness(picture, x, y) <= ink) continue;
            any = true;
            if (first < 0 || y < first) first = y;
            last = std::max(last, y);
        }
        if (any) ++measured.columns;
    }
    measured.rows = first < 0 ? 0 : last - first + 1;
    return measured;
}

// The status strip's notice colour (what just happened, who has the keys):
// its pixels in the strip under the screen.
int noticePixels(const PngPicture& picture, int stripTop, int stripBottom) {
    int count = 0;
    for (int y = stripTop; y < std::min(picture.height, stripBottom); ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const unsigned char* p = &picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4];
            if (p[0] > 200 && p[1] > 160 && p[1] < 235 && p[2] < 140) ++count;
        }
    }
    return count;
}

// The window's pixels of the console's red (an error) within a rectangle of the screen.
int redPixels(const PngPicture& picture, const Letterbox& fit, ScreenRect onScreen) {
    int count = 0;
    for (int y = std::max(0, static_cast<int>(fit.windowY(onScreen.minY)));
         y < std::min(picture.height, static_cast<int>(fit.windowY(onScreen.maxY))); ++y) {
        for (int x = std::max(0, static_cast<int>(fit.windowX(onScreen.minX)));
             x < std::min(picture.width, static_cast<int>(fit.windowX(onScreen.maxX))); ++x) {
            const unsigned char* p = &picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4];
            if (p[0] > 220 && p[1] < 130 && p[2] < 130) ++count;
        }
    }
    return count;
}

// A private Xvfb display and velmora-sim live on it, recording, in a fresh
// folder; both are killed at the end whatever happened.
class LiveWindowTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;

    void SetUp() override {
        if (!installed("Xvfb") || !installed("xdotool")) {
            GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/setup installs them)";
        }
        std::filesystem::create_directories(dir.path() / "live");
        std::filesystem::create_directories(dir.path() / "replay");
        startDisplay();
    }

    void startDisplay() {
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        xvfb_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(channel[1]), "-screen", "0",
                                               "1920x1080x24", "-nolisten", "tcp"},
                      dir.file("xvfb.out"), dir.file("xvfb.err"), channel[1]);
        ::close(channel[1]);
        // Xvfb writes its display's number once it takes connections.
        std::string number;
        pollfd ready{channel[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos && ::poll(&ready, 1, 30000) > 0) {
            char buffer[16];
            const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(channel[0]);
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb gave no display: " << readFileBytes(dir.file("xvfb.err"));
        display_ = ":" + number.substr(0, number.find('\n'));
        ::setenv("DISPLAY", display_.c_str(), 1);
    }

    void TearDown() override {
        live_.reset();
        xvfb_.reset();
    }

    // Starts live, recording, and waits for its window.
    // Without `sized`, the window takes the size it chooses for the display.
    void startLive(const std::vector<std::string>& more = {}, bool sized = true) {
        std::vector<std::string> argv{program(), "live", "--plugin", plugin_, "--workdir", dir.file("live"),
                                      "--record", dir.file("session.scenario")};
        if (sized) {
            argv.insert(argv.end(), {"--size", std::to_string(kWidth) + "x" + std::to_string(kHeight)});
        }
        argv.insert(argv.end(), more.begin(), more.end());
        live_.emplace(argv, dir.file("live.out"), dir.file("live.err"));
        const auto [status, id] = output("timeout 30 xdotool search --sync --name '^velmora-sim$'");
        ASSERT_EQ(status, 0) << "no window: " << readFileBytes(dir.file("live.err"));
        window_ = id.substr(0, id.find('\n'));
        xdo("windowfocus --sync " + window_);
        ASSERT_TRUE(waitForOutput(loadedLine_));
    }

    void xdo(const std::string& arguments) {
        ASSERT_EQ(std::system(("timeout 30 xdotool " + arguments).c_str()), 0) << arguments;
    }

    std::string liveOutput() const { return readFileBytes(dir.file("live.out")); }

    bool waitForOutput(const std::string& line) {
        return waitUntil([&] { return liveOutput().find(line + "\n") != std::string::npos; });
    }

    // The pointer to a point of the screen, through the window's letterbox.
    void pointAt(float screenX, float screenY) {
        const Letterbox fit = liveLetterbox(width_, height_, true);
        xdo("mousemove --window " + window_ + " " + std::to_string(static_cast<int>(fit.windowX(screenX))) + " " +
            std::to_string(static_cast<int>(fit.windowY(screenY))));
    }

    // A person's click: the pointer comes to rest, the button goes down and up a moment later.
    void clickItem(const std::map<std::string, ScreenRect>& items, const std::string& label) {
        ASSERT_EQ(items.count(label), 1u) << label;
        const ScreenRect& item = items.at(label);
        pointAt((item.minX + item.maxX) / 2.0f, (item.minY + item.maxY) / 2.0f);
        pause();
        xdo("mousedown 1");
        pause();
        xdo("mouseup 1");
        pause();
    }

    // A person's pace between two moves of the hand: several frames.
    static void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

    // Turns on the overlay's two pad lines ((1300, 1000) and (1300, 1050)) with the pointer.
    void turnOnPadLines() {
        clickItem(itemsAfter(dir, ""), "Overlay Settings");
        const auto items = itemsAfter(dir, "click \"Overlay Settings\"\n");
        clickItem(items, "Turn On Overlay");
        clickItem(items, "Enable Boost Pad Stats On Screen");
    }

    // F12 until a picture shows what `shows` looks for; that picture (the
    // last one taken, and a failure, when none did).
    PngPicture pictureShowing(const std::function<bool(const PngPicture&)>& shows) {
        PngPicture picture;
        int taken = 0;
        bool shown = false;
        waitUntil([&] {
            const std::string name = "velmora-" + std::string(taken < 9 ? "00" : "0") + std::to_string(taken + 1) + ".png";
            xdo("key F12");
            // A key that comes while the page still has the keyboard is the page's: then again.
            if (!waitUntil([&] { return liveOutput().find("[picture] " + name + "\n") != std::string::npos; },
                           std::chrono::seconds(2))) {
                return false;
            }
            ++taken;
            picture = PngPicture::load(dir.file("live/" + name));
            shown = shows(picture);
            return shown;
        });
        EXPECT_TRUE(shown) << taken << " pictures taken, the last in " << dir.file("live");
        return picture;
    }

    // A line typed into the open console, then Return.
    void typeLine(const std::string& line) {
        xdo("type --delay 5 '" + line + "'");
        xdo("key Return");
    }

    // The recording's commands: no comments alone, no waits, no pointer.
    std::vector<std::string> recordedCommands() const {
        std::vector<std::string> commands;
        for (const std::string& line : linesStartingWith(readFileBytes(dir.file("session.scenario")), "")) {
            if (!line.starts_with("#") && !line.starts_with("wait ") && line.find("# pointer") == std::string::npos) {
                commands.push_back(line);
            }
        }
        return commands;
    }

    // Quits with Escape: the exit status.
    std::optional<int> quit() {
        xdo("key Escape");
        return live_->exitStatus();
    }

    // The recording played back (with `more` after it): its output.
    std::string replay(const std::string& more = "") {
        writeFileBytes(dir.file("replay.scenario"), readFileBytes(dir.file("session.scenario")) + more);
        const auto [status, text] = output("'" + program() + "' play '" + dir.file("replay.scenario") + "' --plugin '" +
                                           builtPluginPath() + "' --workdir '" + dir.file("replay") + "' 2>&1");
        EXPECT_EQ(status, 0) << text;
        return text;
    }

    TempDir dir;
    std::string plugin_ = builtPluginPath();  // what startLive loads, and the line it waits for then
    std::string loadedLine_ = "[console] Quellix loaded!!";
    std::string display_;
    std::string window_;
    int width_ = kWidth;  // the window's size now
    int height_ = kHeight;
    std::optional<Background> xvfb_;
    std::optional<Background> live_;
};

TEST_F(LiveWindowTest, AMatchPlayedWithTheKeysIsRecordedAndPlaysBackTheSame) {
    startLive();
    xdo("key Return");
    ASSERT_TRUE(waitForOutput("[console] Match Has Started"));
    xdo("keydown space");
    ASSERT_TRUE(waitForOutput("[console] Boosting....."));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the tank drains while Space is held
    xdo("keyup space");
    ASSERT_TRUE(waitForOutput("[console] Not Boosting/ Boosting has ended...."));
    // A small pad, then a big one: the car takes a pad only where its tank can rise.
    xdo("key 1");
    xdo("key 2");
    xdo("key space");  // a tap: down and up between two frames boost all the same
    xdo("key w");
    ASSERT_TRUE(waitForOutput("[console] YOU WON THE GAME!"));
    xdo("key e");
    ASSERT_TRUE(waitForOutput("[console] Game Stats Saved"));
    EXPECT_EQ(quit(), 0) << readFileBytes(dir.file("live.err"));
    EXPECT_EQ(readFileBytes(dir.file("live.err")), "");

    const std::string played = liveOutput();
    EXPECT_EQ(linesStartingWith(played, "[console] "),
              (std::vector<std::string>{
                  "[console] Quellix loaded!!",
                  "[console] Could not open requested file..... Usually means first time startup so file hasn't "
                  "been made yet",
                  "[console] Match Has Started", "[console] Boosting.....",
                  "[console] Not Boosting/ Boosting has ended....", "[console] Boosting.....",
                  "[console] Not Boosting/ Boosting has ended....", "[console] YOU WON THE GAME!",
                  "[console] Game Stats Saved", "[console] Quellix Out!"}));
    const std::string stats = readFileBytes(dir.file("live/QuellixStats.txt"));
    std::istringstream fields(stats);
    double boostUsed = 0;
    std::string big, small, result;
    fields >> boostUsed >> big >> small >> result;
    EXPECT_GT(boostUsed, 0.0) << stats;
    EXPECT_EQ(big + " " + small + " " + result, "1 1 W") << stats;

    // Each line says which key made it.
    const std::string recording = readFileBytes(dir.file("session.scenario"));
    for (const char* line : {"match-start      # Return", "countdown        # Return", "boost on         # Space",
                             "boost off        # Space", "pickup small     # 1", "pickup big       # 2",
                             "stat Win         # W", "match-end        # E"}) {
        EXPECT_NE(recording.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n" << recording;
    }
    // Played back: the same console lines, the same statistics file to the byte.
    const std::string replayed = replay();
    EXPECT_EQ(linesStartingWith(replayed, "[console] "), linesStartingWith(played, "[console] "));
    EXPECT_EQ(readFileBytes(dir.file("replay/QuellixStats.txt")), stats);
}

// A page that leaves an ID pushed inside a table it leaves open too: the host
// closes both, the ID first, from the first frame on, and the session goes on.
TEST_F(LiveWindowTest, APageThatLeavesAnIdOpenInATableIsRepairedAndTheSessionGoesOn) {
    ::setenv("OPEN_GUI_WHAT", "id", 1);
    ::setenv("OPEN_GUI_IN_TABLE", "1", 1);
    plugin_ = FIXTURE_OPEN_GUI;
    loadedLine_ = "[console] Plug-in \"Open Fixture\" returned from drawSettingsPage with Dear ImGui's stacks open "
                  "(ID, table); the host closes them after each call. Reported once.";
    startLive();
    ::unsetenv("OPEN_GUI_WHAT");
    ::unsetenv("OPEN_GUI_IN_TABLE");
    // Drawn on, frame after frame, while the session takes keys.
    const auto drawnCount = [&] { return linesStartingWith(liveOutput(), "[console] open fixture: drawn").size(); };
    const std::size_t drawn = drawnCount();
    xdo("key Return");
    ASSERT_TRUE(waitUntil([&] { return drawnCount() > drawn; }));
    EXPECT_EQ(quit(), 0) << readFileBytes(dir.file("live.err"));
    EXPECT_EQ(linesStartingWith(liveOutput(), loadedLine_).size(), 1u);
    EXPECT_NE(readFileBytes(dir.file("session.scenario")).find("match-start"), std::string::npos);
}

TEST_F(LiveWindowTest, EachKeyIsItsCommandAndTheWindowsKeysLeaveNoLine) {
    startLive({"--frame-stats"});
    // The window's own keys first: pause and its end, the help strip, the settings window, a picture.
    for (const char* key : {"p", "p", "h", "h", "F2", "F2"}) xdo(std::string("key ") + key);
    xdo("key f");
    xdo("key n");
    xdo("key o");
    xdo("key c");
    xdo("key c");
    xdo("key 3");
    xdo("key m");
    xdo("key u");
    ASSERT_TRUE(waitForOutput("[console] Quellix Out!"));
    xdo("key u");
    ASSERT_TRUE(waitUntil([&] { return linesStartingWith(liveOutput(), "[console] Quellix loaded!!").size() == 2; }));
    EXPECT_EQ(quit(), 0) << readFileBytes(dir.file("live.err"));

    std::vector<std::string> commands;
    for (const std::string& line : linesStartingWith(readFileBytes(dir.file("session.scenario")), "")) {
        if (!line.starts_with("#") && !line.starts_with("wait ") && line.find("# pointer") == std::string::npos) {
            commands.push_back(line);
        }
    }
    EXPECT_EQ(commands, (std::vector<std::string>{
                            commands.empty() ? "" : commands.front(),  // the clock: the time of the start
                            "mode online      # as the game starts", "car present      # as the game starts",
                            "main-menu        # as the game starts", "mode freeplay    # F", "mode offline     # N",
                            "mode online      # O", "car absent       # C", "car present      # C",
                            "pickup small by-other  # 3", "main-menu        # M", "unload           # U",
                            "load             # U"}));
    const std::string played = liveOutput();
    EXPECT_EQ(linesStartingWith(replay(), "[console] "), linesStartingWith(played, "[console] "));
    const std::vector<std::string> stats = linesStartingWith(played, "frames ");
    ASSERT_EQ(stats.size(), 1u) << played;
    EXPECT_TRUE(std::regex_match(stats[0], std::regex(R"(frames [1-9][0-9]*, median [0-9]+\.[0-9]{2} ms, p99 [0-9]+\.[0-9]{2} ms; )"
                                                     R"(drawn [1-9][0-9]*, median [0-9]+\.[0-9]{2} ms, p99 [0-9]+\.[0-9]{2} ms)")))
        << stats[0];
}

TEST_F(LiveWindowTest, APictureShowsTheOverlaysYellowTextWhereTheOverlayStands) {
    startLive();
    turnOnPadLines();
    const Letterbox fit = liveLetterbox(kWidth, kHeight, true);
    const ScreenRect padLines{1300, 1000, 1700, 1080};
    const ScreenRect boostLines{1300, 900, 1700, 990};  // not turned on
    const PngPicture picture = pictureShowing([&](const PngPicture& p) { return yellowPixels(p, fit, padLines) > 0; });
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);
    EXPECT_GT(yellowPixels(picture, fit, padLines), 200);
    EXPECT_EQ(yellowPixels(picture, fit, boostLines), 0);
    EXPECT_EQ(yellowPixels(picture, fit, ScreenRect{0, 0, 1920, 890}), 0);  // nowhere above it
    EXPECT_EQ(quit(), 0) << readFileBytes(dir.file("live.err"));
}

TEST_F(LiveWindowTest, AResizedWindowShowsTheScreenLetterboxedAndThePointerStillFindsTheItems) {
    startLive();
    // Taller than wide: bars above and below the screen.
    width_ = 960;
    height_ = 1000;
    xdo("windowsize --sync " + window_ + " " + std::to_string(width_) + " " + std::to_string(height_));
    const Letterbox fit = liveLetterbox(width_, height_, true);
    ASSERT_GT(fit.offsetY, 100.0f);
    pictureShowing([&](const PngPicture& p) { return p.width == width_ && p.height == height_; });
    turnOnPadLines();  // clicked where the new letterbox puts the items
    const PngPicture picture = pictureShowing([&](const PngPicture& p) {
        return p.width == width_ && yellowPixels(p, fit, ScreenRect{1300, 1000, 1700, 1080}) > 0;
    });
    EXPECT_GT(yellowPixels(picture, fit, ScreenRect{1300, 1000, 1700, 1080}), 100);
    // The bar above the screen is black.
    const auto pixel = [&](int x, int y) { return &picture.rgba[(static_cast<std::size_t>(y) * picture.width + x) * 4]; };
    EXPECT_EQ(pixel(width_ / 2, static_cast<int>(fit.offsetY) / 2)[0], 0);
    EXPECT_EQ(pixel(width_ / 2, static_cast<int>(fit.offsetY) / 2)[2], 0);
    EXPECT_NE(pixel(width_ / 2, static_cast<int>(fit.offsetY) + 20)[2], 0);  // the night sky
    EXPECT_EQ(quit(), 0) << readFileBytes(dir.file("live.err"));
}

// A window grown past 7680 x 4320 (a window system that ignores the window's
// bounds, as Xvfb without a window manager does) is drawn at most that large.
TEST_F(LiveWindowTest, AWindowGrownPastItsBoundsIsDrawnAtTheLargestSize) {
    startLive();
    xdo("windowsize --sync " + window_ + " 9000 400");
    const PngPicture picture = pictureShowing([&](const PngPicture& p) { return p.height == 400; });
    EXPECT_EQ(picture.width, 7680);
    EXPECT_EQ(quit(), 0) << readFileBytes(dir.file("live.err"));
}

TEST_F(LiveWindowTest, DragModeMovesTheOverlayWithTheRealPointer) {
    startLive();
    turnOnPadLines();
    clickItem(itemsAfter(dir, "click \"Overlay Settings\"\n"), "Drag Mode");
    // Held outside every window, the pointer carries the overlay along.
    pointAt(1500, 300);
    pause();
    xdo("mousedown 1");
    pause();
    pointAt(1550, 250);
    pause();
    xdo("mouseup 1");
    pause();

    const Letterbox fit = liveLetterbox(kWidth, kHeight, true);
    const ScreenRect moved{1540, 340, 1920, 440};  // the pad lines, 100 and 150 below the pointer
    const ScreenRect leftOfIt{1300, 300, 1535, 480};  // where they would start had the pointer not moved while held
    const PngPicture picture = pictureShowing(
        [&](const PngPicture& p) { return yellowPixels(p, fit, moved) > 0 && yellowPixels(p, fit, leftOfIt) == 0; });
    EXPECT_GT(yellowPixels(picture, fit, moved), 200);
    EXPECT_EQ(yellowPixels(picture, fit, leftOfIt), 0);
    EXPECT_EQ(yellowPixels(picture, fit, ScreenRect{1300, 1000, 1700, 1080}), 0);  // gone from where it stood
    EXPECT_EQ(quit(), 0) << readFileBytes(dir.file("live.err"));

    // Played back, the overlay stands where the recorded pointer let go of it.
    const std::string recording = readFileBytes(dir.file("session.scenario"));
    std::string at;
    std::string letGo;  // where the pointer stood when the button went up last
    for (const std::string& move : linesStartingWith(recording, "mouse ")) {
        if (move.starts_with("mouse up")) {
            letGo = at;
        } else if (!move.starts_with("mouse down")) {
            at = move;
        }
    }
    float x = 0, y = 0;
    std::istringstream(letGo.substr(6)) >> x >> y;
    EXPECT_NEAR(x, 1550, 2) << letGo;
    EXPECT_NEAR(y, 250, 2) << letGo;
    const std::vector<std::string> overlay = linesStartingWith(replay("show overlay\n"), "[overlay] ");
    ASSERT_EQ(overlay.size(), 2u);
    std::ostringstream expected;
    expected << "[overlay] (" << x << ", " << y + 100 << ") scale 2 \"Total Big Pads: 0\"";
    EXPECT_EQ(overlay[0], expected.str()) << recording;
}

TEST_F(LiveWindowTest, ANumberTypedIntoASliderIsThePagesAndIsRecordedAsTheValue) {
    startLive();
    turnOnPadLines();
    const auto items = itemsAfter(dir, "click \"Overlay Settings\"\n");
    xdo("keydown ctrl");
    clickItem(items, "X Location");
    xdo("keyup ctrl");
    xdo("type 1600");  // a 1 and a 6 are game keys too: the page has them now
    xdo("key Return");

    const Letterbox fit = liveLetterbox(kWidth, kHeight, true);
    const ScreenRect typed{1590, 990, 1920, 1080};
    const ScreenRect before{1300, 990, 1585, 1080};
    pictureShowing([&](const PngPicture& p) { return yellowPixels(p, fit, typed) > 0 && yellowPixels(p, fit, before) == 0; });
    xdo("key 1");  // the page let go of the keyboard: the game has its keys back
    EXPECT_EQ(quit(), 0) << readFileBytes(dir.file("live.err"));

    const std::string recording = readFileBytes(dir.file("session.scenario"));
    EXPECT_NE(recording.find("\nset overlayXPosition 1600"), std::string::npos) << recording;
    EXPECT_EQ(linesStartingWith(recording, "pickup small").size(), 1u) << recording;
    const std::string replayed = replay("show overlay\n");
    const std::vector<std::string> overlay = linesStartingWith(replayed, "[overlay] ");
    ASSERT_EQ(overlay.size(), 2u) << recording << replayed;
    EXPECT_EQ(overlay[0], "[overlay] (1600, 1000) scale 2 \"Total Big Pads: 0\"") << recording;
}

// The page's text at 1280 x 720 against 1920 x 1080, measured from the
// pixels of a line of it: it shrinks as the screen does and no more, its
// letters whole (no stroke lost between the pixels).
TEST_F(LiveWindowTest, ThePagesTextShrinksOnlyAsTheScreenDoesAndKeepsItsStrokes) {
    const auto items = itemsAfter(dir, "");
    const auto line = std::find_if(items.begin(), items.end(),
                                   [](const auto& item) { return item.first.starts_with("Plugin made by"); });
    ASSERT_NE(line, items.end());
    const ScreenRect text = line->second;
    struct Shot {
        int width;
        int height;
        float scale = 0.0f;
        TextInk ink;
    } shots[] = {{1920, 1080, 0.0f, {}}, {1280, 720, 0.0f, {}}};
    for (Shot& shot : shots) {
        SCOPED_TRACE(std::to_string(shot.width) + "x" + std::to_string(shot.height));
        for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "live")) {
            if (entry.path().extension() == ".png") std::filesystem::remove(entry.path());
        }
        width_ = shot.width;
        height_ = shot.height;
        startLive({"--size", std::to_string(width_) + "x" + std::to_string(height_)});
        const Letterbox fit = liveLetterbox(width_, height_, true);
        shot.scale = fit.scale;
        const PngPicture picture = pictureShowing([&](const PngPicture& p) { return p.width == width_; });
        shot.ink = textInk(picture, static_cast<int>(fit.windowX(text.minX)) - 1, static_cast<int>(fit.windowY(text.minY)) - 1,
                           static_cast<int>(fit.windowX(text.maxX)) + 2, static_cast<int>(fit.windowY(text.maxY)) + 2);
        EXPECT_EQ(quit(), 0) << readFileBytes(dir.file("live.err"));
        live_.reset();
    }
    const Shot& large = shots[0];
    const Shot& small = shots[1];
    const float shrunk = small.scale / large.scale;
    ASSERT_GT(large.ink.rows, 0);
    EXPECT_GE(static_cast<float>(small.ink.rows), static_cast<float>(large.ink.rows) * shrunk - 1.0f)
        << small.ink.rows << " rows against " << large.ink.rows;
    EXPECT_GE(static_cast<float>(small.ink.columns), 0.9f * static_cast<float>(large.ink.columns) * shrunk)
        << small.ink.columns << " columns with ink against " << large.ink.columns;
}

// The status strip: each thing the keys do, told in words (the terminal's
// "[event]" lines are the strip's texts) and in the strip's notice colour;
// after the match the result stays once the last event has gone. Its text
// is at least 13 pixels tall, measured from the pixels.
TEST_F(LiveWindowTest, TheStatusStripTellsWhatJustHappenedAndTheResult) {
    startLive();
    const int stripTop = liveScreenArea(kWidth, kHeight, true);
    const int stripBottom = stripTop + liveStripSize(kWidth).strip;
    const auto notice = [&](const PngPicture& p) { return noticePixels(p, stripTop, stripBottom); };
    xdo("key Return");
    ASSERT_TRUE(waitForOutput("[console] Match Has Started"));
    const PngPicture quiet = pictureShowing([&](const PngPicture& p) { return notice(p) == 0; });
    EXPECT_GE(textInk(quiet, 0, stripTop, kWidth, stripBottom).rows, 13);
    xdo("key 1");
    ASSERT_TRUE(waitForOutput("[event] small pad +12"));
    const PngPicture told = pictureShowing([&](const PngPicture& p) { return notice(p) > 0; });
    EXPECT_GE(textInk(told, 0, stripTop, kWidth, stripBottom).rows, 13);
    xdo("key 2");  // 45 in the tank: a big pad fills it
    ASSERT_TRUE(waitForOutput("[event] big pad +100"));
    xdo("key 1");
    ASSERT_TRUE(waitForOutput("[event] pad at full tank"));
    xdo("key w");
    ASSERT_TRUE(waitForOutput("[event] WIN"));
    xdo("key e");
    ASSERT_TRUE(waitForOutput("[event] stats saved"));
    const PngPicture saved = pictureShowing([&](const PngPicture& p) { return notice(p) > 0; });
    // "stats saved   WIN", then the result alone.
    const PngPicture result = pictureShowing(
        [&](const PngPicture& p) { return notice(p) > 0 && notice(p) < notice(saved) * 2 / 3; });
    EXPECT_GT(notice(result), 0);
    EXPECT_EQ(quit(), 0) << readFileBytes(dir.file("live.err"));
    EXPECT_EQ(linesStartingWith(liveOutput(), "[event] "),
              (std::vector<std::string>{"[event] small pad +12", "[event] big pad +100", "[event] pad at full tank",
                                        "[event] WIN", "[event] stats saved"}));
}

// While a slider is typed into, the keys are the page's and the strip says
// so; F12 takes its picture all the same.
TEST_F(LiveWindowTest, WhileThePageHasTheKeysTheStripSaysSoAndF12StillActs) {
    startLive();
    const int stripTop = liveScreenArea(kWidth, kHeight, true);
    const int stripBottom = stripTop + liveStripSize(kWidth).strip;
    clickItem(itemsAfter(dir, ""), "Overlay Settings");
    const auto items = itemsAfter(dir, "click \"Overlay Settings\"\n");
    xdo("keydown ctrl");
    clickItem(items, "X Location");
    xdo("keyup ctrl");
    // The first F12 already counts: the page does not swallow it.
    xdo("key F12");
    ASSERT_TRUE(waitForOutput("[picture] velmora-001.png"));
    const PngPicture typing = PngPicture::load(dir.file("live/velmora-001.png"));
    EXPECT_GT(noticePixels(typing, stripTop, stripBottom), 0);
    xdo("key Return");
    pictureShowing([&](const PngPicture& p) { return noticePixels(p, stripTop, stripBottom) == 0; });
    EXPECT_EQ(quit(), 0) << readFileBytes(dir.file("live.err"));
}

// Without --size the window fits the display (Xvfb's 1920 x 1080, no panels
// and no window manager): as large as the screen with its strips allows.
TEST_F(LiveWindowTest, WithoutASizeTheWindowFitsTheDisplay) {
    startLive({}, false);
    const auto [status, geometry] = output("timeout 30 xdotool getwindowgeometry --shell " + window_);
    ASSERT_EQ(status, 0);
    const auto value = [&](const std::string& name) {
        const std::size_t at = geometry.find(name + "=");
        return at == std::string::npos ? -1 : std::stoi(geometry.substr(at + name.size() + 1));
    };
    const auto expected = liveDefaultSize(1920, 1080);
    EXPECT_EQ(value("WIDTH"), expected.first) << geometry;
    EXPECT_EQ(value("HEIGHT"), expected.second) << geometry;
    EXPECT_GT(expected.first, 1700);
    EXPECT_EQ(quit(), 0) << readFileBytes(dir.file("live.err"));
}

// A picture shows the pointer as `play`'s screenshots do: Dear ImGui's white
// arrow with its black edge, its tip where the pointer stands.
TEST_F(LiveWindowTest, APictureShowsThePointerWhereItStands) {
    startLive();
    const Letterbox fit = liveLetterbox(kWidth, kHeight, true);
    const int x = static_cast<int>(fit.windowX(1600.0f));  // over the field, clear of the page
    const int y = static_cast<int>(fit.windowY(600.0f));
    xdo("mousemove --window " + window_ + " " + std::to_string(x) + " " + std::to_string(y));
    const auto white = [](const PngPicture& p, int left, int top) {
        return p.count(left, top, left + 12, top + 19, [](const Rgba& c) { return c.r > 245 && c.g > 245 && c.b > 245; });
    };
    const auto black = [](const PngPicture& p, int left, int top) {
        return p.count(left, top, left + 12, top + 19, [](const Rgba& c) { return c.r < 12 && c.g < 12 && c.b < 12; });
    };
    const PngPicture picture = pictureShowing([&](const PngPicture& p) { return white(p, x, y) > 20; });
    EXPECT_GT(white(picture, x, y), 20);
    EXPECT_GT(black(picture, x, y), 10);
    EXPECT_LT(white(picture, x + 40, y), 3);  // beside it, the field as it is
    EXPECT_EQ(quit(), 0) << readFileBytes(dir.file("live.err"));
}

// The backquote opens the console, which has the keyboard until Escape
// closes it: what is typed runs as a scenario line (Tab completes a name),
// an error shows in red, F12 still takes a picture, and the game's keys do
// nothing until it closes.
TEST_F(LiveWindowTest, TheConsoleRunsWhatIsTypedAndHasTheKeyboardWhileOpen) {
    startLive();
    const Letterbox fit = liveLetterbox(kWidth, kHeight, true);
    const ScreenRect pane{0, 720, 1920, 1080};
    xdo("key grave");
    EXPECT_EQ(redPixels(pictureShowing([](const PngPicture&) { return true; }), fit, pane), 0);
    typeLine("jump");
    pictureShowing([&](const PngPicture& p) { return redPixels(p, fit, pane) > 20; });
    xdo("type --delay 5 'set render_En'");
    xdo("key Tab");
    typeLine("1");
    typeLine("set boostStats_Enable 1");
    xdo("key Escape");  // closes the console; the program goes on
    const ScreenRect boostLines{1300, 900, 1700, 990};
    pictureShowing([&](const PngPicture& p) { return yellowPixels(p, fit, boostLines) > 200; });
    xdo("key Return");  // the game's keys are the game's again
    ASSERT_TRUE(waitForOutput("[console] Match Has Started"));
    EXPECT_EQ(quit(), 0) << readFileBytes(dir.file("live.err"));
    EXPECT_EQ(readFileBytes(dir.file("live.err")), "");

    // Each letter typed was the console's: none of them made a line of its own (E, N, O, M...).
    const std::vector<std::string> commands = recordedCommands();
    EXPECT_EQ(commands, (std::vector<std::string>{
                            commands.empty() ? "" : commands.front(),
                            "mode online      # as the game starts", "car present      # as the game starts",
                            "main-menu        # as the game starts", "set render_Enable 1  # console",
                            "set boostStats_Enable 1  # console", "match-start      # Return",
                            "countdown        # Return"}));
    const std::string replayed = replay("show overlay\n");
    EXPECT_EQ(linesStartingWith(replayed, "[console] "), linesStartingWith(liveOutput(), "[console] "));
    EXPECT_EQ(linesStartingWith(replayed, "[overlay] ").size(), 2u) << replayed;
}

// A match played from the console: each line recorded as typed, and the
// recording played back prints the same console lines and `show` lines and
// writes the same statistics file.
TEST_F(LiveWindowTest, AMatchPlayedFromTheConsolePlaysBackToTheSameLinesAndBytes) {
    startLive();
    xdo("key grave");
    typeLine("match-start");
    ASSERT_TRUE(waitForOutput("[console] Match Has Started"));
    typeLine("countdown");
    typeLine("wait 4");
    typeLine("boost on");
    ASSERT_TRUE(waitForOutput("[console] Boosting....."));
    typeLine("wait 0.5");
    typeLine("boost off");
    typeLine("pickup big");
    typeLine("stat \"Win\"");
    ASSERT_TRUE(waitForOutput("[console] YOU WON THE GAME!"));
    typeLine("match-end");
    ASSERT_TRUE(waitForOutput("[console] Game Stats Saved"));
    typeLine("show page");
    ASSERT_TRUE(waitForOutput("[page] == Quellix =="));
    xdo("key Escape");
    EXPECT_EQ(quit(), 0) << readFileBytes(dir.file("live.err"));

    const std::string recording = readFileBytes(dir.file("session.scenario"));
    for (const char* line : {"wait 4           # console", "boost on         # console", "stat \"Win\"       # console",
                             "show page        # console"}) {
        EXPECT_NE(recording.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n" << recording;
    }
    const std::string played = liveOutput();
    const std::string replayed = replay();
    EXPECT_EQ(linesStartingWith(replayed, "[console] "), linesStartingWith(played, "[console] "));
    EXPECT_EQ(linesStartingWith(replayed, "[page] "), linesStartingWith(played, "[page] "));
    EXPECT_EQ(readFileBytes(dir.file("replay/QuellixStats.txt")), readFileBytes(dir.file("live/QuellixStats.txt")));
}

// Two Escapes pressed quickly, as a person does: the first closes the
// console, the second quits, also when both reach the same frame (a slow one).
TEST_F(LiveWindowTest, AnEscapeRightAfterTheOneThatClosesTheConsoleQuits) {
    startLive();
    xdo("key grave");
    typeLine("set render_Enable 1");
    xdo("key Escape Escape");
    EXPECT_EQ(live_->exitStatus(), 0) << readFileBytes(dir.file("live.err"));
}

// velmora.cfg: what was set in one session holds in the next in the same
// folder, and the recording writes what it applied, so that it plays the
// same in a folder without it.
TEST_F(LiveWindowTest, SettingsHoldAfterAQuitAndAStartInTheSameFolder) {
    startLive();
    xdo("key grave");
    typeLine("set render_Enable 1");
    typeLine("set padStats_Enable 1");
    xdo("key Escape");
    EXPECT_EQ(quit(), 0) << readFileBytes(dir.file("live.err"));
    const std::string saved = readFileBytes(dir.file("live/velmora.cfg"));
    EXPECT_NE(saved.find("\nrender_Enable \"1\"\n"), std::string::npos) << saved;

    live_.reset();
    startLive();
    const Letterbox fit = liveLetterbox(kWidth, kHeight, true);
    pictureShowing([&](const PngPicture& p) { return yellowPixels(p, fit, ScreenRect{1300, 1000, 1700, 1080}) > 200; });
    EXPECT_EQ(quit(), 0) << readFileBytes(dir.file("live.err"));
    const std::vector<std::string> commands = recordedCommands();
    ASSERT_GE(commands.size(), 4u);
    std::vector<std::string> applied;
    for (const char* set : {"overlayXPosition 1300", "overlayYPosition 900", "overlayScale 2", "cool_distance 200.0",
                            "amountOfGamesToTrack 5", "render_Enable 1", "boostStats_Enable 0", "padStats_Enable 1"}) {
        applied.push_back(std::string("set ") + set + "  # saved in velmora.cfg");
    }
    EXPECT_EQ(std::vector<std::string>(commands.begin() + 4, commands.end()), applied);
    EXPECT_EQ(linesStartingWith(replay("show overlay\n"), "[overlay] "),
              (std::vector<std::string>{"[overlay] (1300, 1000) scale 2 \"Total Big Pads: 0\"",
                                        "[overlay] (1300, 1050) scale 2 \"Total Small Pads: 0\""}));
}

// An author's loop: with --watch, each build that puts a new library in
// place (written beside it, renamed over it) is loaded in the old one's
// place; one that cannot be loaded leaves the plug-in unloaded with one line,
// and the next build loads. F5 loads it again by hand. The settings hold
// through all of it.
TEST_F(LiveWindowTest, WatchLoadsEachRebuiltLibraryAndF5ReloadsByHand) {
    plugin_ = dir.file("Quellix.so");
    const auto rebuild = [&](const std::string& from) {
        std::filesystem::copy_file(from, plugin_ + ".new", std::filesystem::copy_options::overwrite_existing);
        std::filesystem::rename(plugin_ + ".new", plugin_);
    };
    const auto count = [&](const std::string& line) {
        const std::vector<std::string> lines = linesStartingWith(liveOutput(), line);
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    };
    rebuild(builtPluginPath());
    startLive({"--watch"});
    xdo("key grave");
    typeLine("set render_Enable 1");
    typeLine("set padStats_Enable 1");
    xdo("key Escape");

    rebuild(FIXTURE_COUNTER);
    ASSERT_TRUE(waitForOutput("[console] counter: loaded"));
    EXPECT_TRUE(waitForOutput("[event] reload Quellix"));

    writeFileBytes(plugin_ + ".new", "half a library");
    std::filesystem::rename(plugin_ + ".new", plugin_);
    ASSERT_TRUE(waitUntil([&] { return readFileBytes(dir.file("live.err")).find("velmora-sim: reload: cannot load ") != std::string::npos; }));
    ASSERT_TRUE(waitForOutput("[console] counter: unloaded"));

    rebuild(builtPluginPath());
    ASSERT_TRUE(waitUntil([&] { return count("[console] Quellix loaded!!") == 2; })) << liveOutput();
    EXPECT_TRUE(waitForOutput("[event] load Quellix"));

    xdo("key F5");
    ASSERT_TRUE(waitUntil([&] { return count("[console] Quellix loaded!!") == 3; })) << liveOutput();
    EXPECT_TRUE(waitForOutput("[event] reload"));
    // The overlay's switch, set before all the rebuilds, holds: its lines are drawn.
    const Letterbox fit = liveLetterbox(kWidth, kHeight, true);
    pictureShowing([&](const PngPicture& p) { return yellowPixels(p, fit, ScreenRect{1300, 1000, 1700, 1080}) > 200; });
    EXPECT_EQ(quit(), 0) << readFileBytes(dir.file("live.err"));

    // One line for the library that could not be loaded, nothing else.
    const std::string err = readFileBytes(dir.file("live.err"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const std::vector<std::string> commands = recordedCommands();
    for (const auto& [command, why] :
         {std::pair{"reload Quellix ", "# its library changed"},
          std::pair{"unload Quellix ", "# its library could not be loaded"},
          std::pair{"load Quellix ", "# its library changed"}, std::pair{"reload ", "# F5"}}) {
        EXPECT_NE(std::find_if(commands.begin(), commands.end(),
                               [&](const std::string& line) { return line.starts_with(command) && line.ends_with(why); }),
                  commands.end())
            << command << why;
    }
    // It plays back (with Quellix.so in each build's place): every reload,
    // unload and load is one the state allows. The reload that failed is
    // written as a reload and then an unload, so that it ends as it did.
    const std::vector<std::string> loads = linesStartingWith(replay(), "[console] Quellix loaded!!");
    EXPECT_EQ(loads.size(), 5u) << readFileBytes(dir.file("session.scenario"));
}

// A terminal closed (SIGHUP), Ctrl+C (SIGINT) and a polite kill (SIGTERM)
// end the session as Escape does: the plug-ins unloaded, the recording saved
// whole, status 0.
TEST_F(LiveWindowTest, AHangUpOrAnInterruptEndsTheSessionWithItsRecordingSaved) {
    for (const int number : {SIGHUP, SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(number));
        startLive();
        xdo("key Return");
        ASSERT_TRUE(waitForOutput("[console] Match Has Started"));
        live_->signal(number);
        EXPECT_EQ(live_->exitStatus(), 0) << readFileBytes(dir.file("live.err"));
        EXPECT_TRUE(waitForOutput("[console] Quellix Out!"));
        const std::string recording = readFileBytes(dir.file("session.scenario"));
        EXPECT_NE(recording.find("\nmatch-start      # Return\n"), std::string::npos) << recording;
        EXPECT_EQ(linesStartingWith(replay(), "[console] "), linesStartingWith(liveOutput(), "[console] "));
        live_.reset();
    }
}

TEST_F(LiveWindowTest, WhatCannotStartIsRefusedWithOneLineAsPlayRefusesIt) {
    const std::string nowhere = dir.file("no folder/session.scenario");
    const std::string missing = dir.file("Missing.so");
    const std::string fifo = dir.file("fifo.scenario");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::vector<std::string> arguments;
        std::string err;  // its start
    } cases[] = {
        {{"--record", nowhere}, "velmora-sim: cannot write the recording " + nowhere + ": there is no such file\n"},
        // What stands at the path, in words, and never waited on.
        {{"--record", fifo}, "velmora-sim: cannot write the recording " + fifo + ": it is a fifo, not a regular file\n"},
        {{"--record", "/dev/full"},
         "velmora-sim: cannot write the recording /dev/full: it is a device, not a regular file\n"},
        {{"--plugin", missing}, "velmora-sim: cannot load " + missing + ": "},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{program(), "live", "--workdir", dir.file("live")};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        Background live(argv, dir.file("live.out"), dir.file("live.err"));
        EXPECT_EQ(live.exitStatus(), 1) << c.err;
        const std::string err = readFileBytes(dir.file("live.err"));
        EXPECT_TRUE(err.starts_with(c.err)) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(readFileBytes(dir.file("live.out")), "");  // no plug-in ran
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("no folder")));
}

TEST(LiveCommandLine, RefusesWhatItCannotDoWithOneLine) {
    const struct {
        const char* arguments;
        int status;
        const char* firstLine;
    } cases[] = {
        // The size is checked before a display is looked for: one line, status 2.
        {"live --size 16384x16384", 2, "velmora-sim: --size takes WxH from 320x180 to 7680x4320 (e.g. 1280x720), not 16384x16384"},
        {"live --size 7681x4320", 2, "velmora-sim: --size takes WxH from 320x180 to 7680x4320 (e.g. 1280x720), not 7681x4320"},
        {"live --size 320x179", 2, "velmora-sim: --size takes WxH from 320x180 to 7680x4320 (e.g. 1280x720), not 320x179"},
        {"live --size=0x720", 2, "velmora-sim: --size takes WxH from 320x180 to 7680x4320 (e.g. 1280x720), not 0x720"},
        {"live --size wide", 2, "velmora-sim: --size takes WxH from 320x180 to 7680x4320 (e.g. 1280x720), not wide"},
        {"live --size 99999999999x1", 2, "velmora-sim: --size takes WxH from 320x180 to 7680x4320 (e.g. 1280x720), not 99999999999x1"},
        {"live --size 320x180 --frame-stats", 1, "velmora-sim: live needs a display (set DISPLAY), or use play"},
        {"live --size 7680x4320", 1, "velmora-sim: live needs a display (set DISPLAY), or use play"},
        {"live --record", 2, "velmora-sim: --record needs a value"},
        {"live --fast", 2, "velmora-sim: unknown option --fast"},
        {"live season.scenario", 2, "velmora-sim: live takes no SCENARIO: season.scenario"},
        {"live", 1, "velmora-sim: live needs a display (set DISPLAY), or use play"},
        {"live --record x.scenario --frame-stats", 1, "velmora-sim: live needs a display (set DISPLAY), or use play"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const auto [status, text] = output("cd '" + dir.path().string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY '" +
                                           program() + "' " + c.arguments + " 2>&1");
        EXPECT_EQ(status, c.status) << c.arguments;
        EXPECT_EQ(text.substr(0, text.find('\n')), c.firstLine) << c.arguments;
        if (c.status == 1 || std::string(c.arguments).starts_with("live --size")) {
            EXPECT_EQ(text, std::string(c.firstLine) + "\n") << c.arguments;  // that line alone
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.scenario")));
}

}  // namespace
