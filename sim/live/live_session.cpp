#include "sim/live/live_session.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

#include "sim/live/console_commands.h"
#include "sim/live/console_pane.h"
#include "sim/live/frame_stats.h"
#include "sim/live/hang_up.h"
#include "sim/live/library_watch.h"
#include "sim/live/live_command.h"
#include "sim/live/live_game_keys.h"
#include "sim/live/live_layout.h"
#include "sim/live/live_pacer.h"
#include "sim/live/live_picture.h"
#include "sim/live/live_recording.h"
#include "sim/live/live_strips.h"
#include "sim/live/live_window.h"
#include "sim/live/live_window_events.h"
#include "sim/loader/plugin_loader.h"
#include "sim/platform/wall_clock.h"
#include "sim/render/game_view.h"
#include "sim/render/screen.h"
#include "sim/scenario/scenario.h"
#include "sim/session/game_driver.h"
#include "sim/session/saved_settings.h"
#include "sim/session/scoped_virtual_clock.h"
#include "velmora/host.h"

// The live session itself: what runs when, from the plug-ins' load to the
// recording's save. The window (live_window.h), its events
// (live_window_events.h), the game's keys (live_game_keys.h), the recording
// (live_recording.h) and the pictures (live_picture.h) are pieces of their own.
namespace Velmora::Sim {
namespace {

using SteadyClock = std::chrono::steady_clock;

// A frame every 1/60 s: the loop sleeps the rest of it.
constexpr std::chrono::nanoseconds kFramePeriod{16'666'667};

// How often --watch looks at the libraries.
constexpr std::chrono::milliseconds kWatchPeriod{100};

std::int64_t ticksOf(SteadyClock::duration duration) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count() / 100;
}

class Session {
public:
    Session(const LiveOptions& options, std::ostream& out, std::ostream& err) : options_(options), out_(out), err_(err) {}

    int run() {
        endOnHangUp();
        if (const std::string error = openLiveWindow(window_, options_.width, options_.height); !error.empty()) {
            err_ << error << '\n';
            return 1;
        }
        screen_ = std::make_unique<Screen>();
        SDL_Window* sdlWindow = window_.window;
        const auto newFrame = [this, sdlWindow] {
            newLivePlatformFrame(sdlWindow);
            // The console covers what lies under it: the page there sees no pointer.
            ImGuiIO& io = ImGui::GetIO();
            if (controls_.consoleOpen && overLiveConsole(lastFit_, io.MousePos.x, io.MousePos.y)) {
                io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
            }
        };
        if (!screen_->usePlatform([sdlWindow] { return ImGui_ImplSDL2_InitForSDLRenderer(sdlWindow); }, newFrame,
                                  [] { ImGui_ImplSDL2_Shutdown(); })) {
            err_ << "velmora-sim: cannot take the window's input\n";
            return 1;
        }
        return play();
    }

private:
    int play() {
        const std::int64_t start = WallClock::systemNow();
        if (!options_.recordPath.empty()) {
            if (const std::string error = recording_.start(start, options_.recordPath); !error.empty()) {
                err_ << "velmora-sim: cannot write the recording " << options_.recordPath << ": " << error << '\n';
                return 1;
            }
        }
        host_.console.setSink([this](const std::string& line) {
            out_ << "[console] " << line << std::endl;
            if (const std::string event = liveEventOfConsoleLine(line); !event.empty()) tell(event);
            console_.pane.add(line, ConsoleLineKind::Log);
        });
        // The plug-ins load as `play` loads them, before the session's clock is set.
        ScopedVirtualClock clock(Scenario::kDefaultStartTicks);
        settings_.emplace(host_);
        // The values velmora.cfg applies are written as `set` lines: the recording plays the same in any folder.
        settings_->onApplied([this](const std::string& name, const std::string& value) {
            if (runningTyped_) {
                appliedWhileTyped_.emplace_back(name, value);
            } else {
                recording_.applied(name, value);
            }
        });
        loader_ = std::make_unique<PluginLoader>(host_);
        loader_->useSavedSettings(&*settings_);
        for (const std::string& path : options_.pluginPaths) {
            if (const std::string error = loader_->load(path); !error.empty()) {
                err_ << "velmora-sim: " << error << '\n';
                return 1;
            }
        }
        game_ = std::make_unique<GameDriver>(host_, *loader_, options_.pluginPaths);
        game_->onNews([this](const std::string& news) { tell(news); });
        if (options_.watch) watch_.emplace(options_.pluginPaths);
        commands_ = std::make_unique<ConsoleCommands>(host_, *loader_, *game_, *screen_, options_.pluginPaths);
        game_->startClock(Scenario::kDefaultStartTicks);
        game_->refreshPages();
        settle();

        // It starts as the game does: online, the car there, then the main menu.
        game_->setClock(start);
        host_.game.mode = Host::GameMode::Online;
        host_.game.setCarPresent(true);
        game_->fire(game_->events().mainMenu);
        settle();

        loop();

        loader_->unload();
        settle();
        settings_->save();
        if (const std::string error = recording_.save(options_.recordPath); !error.empty()) {
            err_ << "velmora-sim: cannot write the recording " << options_.recordPath << ": " << error << '\n';
            failed_ = true;
        }
        if (options_.frameStats) out_ << frameStatsLine(frameWork_, drawnFrameWork_) << '\n';
        out_.flush();
        return failed_ ? 1 : 0;
    }

    void loop() {
        const ConsoleInput::Candidates candidates = [this](std::string_view before) {
            return commands_->candidates(before);
        };
        SteadyClock::time_point last = SteadyClock::now();
        while (controls_.running && !hungUp()) {
            const SteadyClock::time_point frameStart = SteadyClock::now();
            const std::vector<GameKey> gameKeys =
                takeWindowEvents(controls_, console_, *screen_, window_.renderer, lastFit_, candidates);
            const std::int64_t steps = pacer_.stepsFor(ticksOf(frameStart - last), controls_.paused);
            last = frameStart;
            for (std::int64_t i = 0; i < steps; ++i) {
                game_->wait(LivePacer::kTicksPerStep, LivePacer::kInputsPerStep);
            }
            recording_.steps(steps);
            settle();
            for (const GameKey& key : gameKeys) act(key.key, key.down);
            runTyped();
            reloadRebuilt(frameStart);
            drawFrame();
            if (options_.frameStats) {
                const double work = std::chrono::duration<double, std::milli>(SteadyClock::now() - frameStart).count();
                frameWork_.push_back(work);
                if (drewPicture_) drawnFrameWork_.push_back(work);
            }
            std::this_thread::sleep_until(frameStart + kFramePeriod);
        }
    }

    // The lines typed into the console since the last frame, each run at
    // once as `play` runs it, its output and errors shown under it, and
    // recorded as typed when it did what it says.
    void runTyped() {
        std::vector<std::string> lines;
        std::swap(lines, console_.typedLines);
        ConsolePane& pane = console_.pane;
        for (const std::string& typed : lines) {
            const std::size_t first = typed.find_first_not_of(" \t");
            if (first == std::string::npos) continue;
            const std::string line = typed.substr(first, typed.find_last_not_of(" \t") + 1 - first);
            pane.add("> " + line, ConsoleLineKind::Command);
            pane.scroll(-static_cast<long>(pane.back()), 1);
            // The values a `load` applies are written after it.
            runningTyped_ = true;
            const ConsoleOutcome outcome = commands_->run(line);
            runningTyped_ = false;
            for (const std::string& output : outcome.output) {
                pane.add(output, ConsoleLineKind::Output);
                out_ << output << '\n';
            }
            for (const std::string& error : outcome.errors) pane.add(error, ConsoleLineKind::Error);
            if (outcome.refused) {
                for (const std::string& error : outcome.errors) err_ << "velmora-sim: " << error << '\n';
                failed_ = true;
            }
            if (outcome.succeeded) {
                recording_.command(line, "console");
                for (const auto& [name, value] : appliedWhileTyped_) recording_.applied(name, value);
            }
            appliedWhileTyped_.clear();
            out_.flush();
            settle();
        }
    }

    // What the game does for that key, now.
    void act(LiveKey key, bool down) {
        if (key == LiveKey::Reload) {
            reload({}, key);
        } else {
            const std::string error = actOnGameKey(*game_, host_, key, down, [&](const std::string& command) {
                recording_.command(command, liveKeyName(key));
            });
            if (!error.empty()) {
                err_ << "velmora-sim: " << error << '\n';
                failed_ = true;
            }
        }
        settle();
    }

    // Loads again from its file the plug-in of `name` (every loaded one when
    // empty), or loads it when it is not loaded; one line on `err` for a
    // library that cannot be loaded, which leaves its plug-in unloaded.
    void reload(const std::string& name, std::optional<LiveKey> key, const std::string& why = {}) {
        GameDriver& game = *game_;
        const bool loaded = name.empty() ? game.anyLoaded() : loader_->find(name) != nullptr;
        const std::string command = std::string(loaded ? "reload" : "load") + (name.empty() ? "" : " " + name);
        std::vector<std::string> before;
        for (const auto& plugin : loader_->plugins()) before.push_back(plugin->libraryName);
        bool refused = false;
        const std::string error = loaded ? game.reload(name, refused) : game.load(name, refused);
        // The recording writes what happened: a load that failed changed nothing; a reload that
        // failed left its plug-in unloaded, which playing it back must do too.
        if (recording_.active() && (loaded || error.empty())) {
            recording_.command(command, key ? liveKeyName(*key) : why);
            for (const std::string& gone : before) {
                if ((name.empty() || gone == name) && loader_->find(gone) == nullptr) {
                    recording_.command("unload " + gone, "its library could not be loaded");
                }
            }
        }
        if (!error.empty()) {
            err_ << "velmora-sim: " << error << '\n';
            tell("cannot " + command);
        } else {
            tell(command);
        }
    }

    // --watch: each plug-in whose library a build rewrote, loaded again. A
    // few looks a second are enough for a person, and cost no frame.
    void reloadRebuilt(SteadyClock::time_point now) {
        if (!watch_ || now < nextWatch_) return;
        nextWatch_ = now + kWatchPeriod;
        for (const std::string& path : watch_->changed(now)) {
            reload(libraryNameOf(path), std::nullopt, "its library changed");
            settle();
        }
    }

    // The host's safe point: a plug-in that failed is unloaded, and why is told.
    void settle() {
        for (const std::string& fault : game_ ? game_->settle() : host_.takeFaults()) {
            err_ << "velmora-sim: " << fault << '\n';
            failed_ = true;
        }
    }

    void drawFrame() {
        drewPicture_ = false;
        int width = 0;
        int height = 0;
        if (!WindowRenderer_Size(&window_.renderer, &width, &height) || width <= 0 || height <= 0) {
            return;
        }
        // A window system that let the window grow past its bounds gets a picture of the largest size.
        width = std::min(width, kLiveLargestWidth);
        height = std::min(height, kLiveLargestHeight);
        const bool helpShown = controls_.helpShown;
        const int area = liveScreenArea(width, height, helpShown);
        const Letterbox fit = liveLetterbox(width, height, helpShown);
        static const std::vector<SettingsPage> kNoPages;
        const std::vector<SettingsPage>& pages = controls_.settingsShown ? game_->pages() : kNoPages;
        const LiveStatusText statusText = liveStatusText(status());
        const LiveStripSize size = liveStripSize(width);
        lastFit_ = fit;
        // Asked before the frame, a new size's font is in the atlas for this frame already.
        screen_->hostFont(size.text);
        const auto strip = [&](ImDrawList& list) {
            drawLiveStrips(list, screen_->hostFont(size.text), fit, width, area, size, statusText, helpShown);
            if (controls_.consoleOpen) drawConsolePane(list, fit, console_.pane, console_.input);
        };
        const WindowPicture picture = screen_->windowFrame(host_, pages, width, height, fit, strip);
        settle();
        recording_.typing(*screen_, host_);
        const float notches = controls_.wheelNotches;
        controls_.wheelNotches = 0.0f;
        recording_.wheel(*screen_, !pages.empty(), notches);
        recording_.pointer(*screen_, !pages.empty(), (SDL_GetModState() & KMOD_CTRL) != 0);
        drewPicture_ = picture.changed;
        // A frame that drew what the window shows already is not shown again.
        const std::string error = picture.changed            ? WindowRenderer_Present(&window_.renderer, picture)
                                  : window_.renderer.wholeAgain ? WindowRenderer_ShowAgain(&window_.renderer)
                                                                : std::string();
        if (!error.empty()) {
            err_ << "velmora-sim: cannot show the frame: " << error << '\n';
            failed_ = true;
            controls_.running = false;
        }
        if (controls_.pictureAsked) {
            controls_.pictureAsked = false;
            takeLivePicture(*screen_, out_, err_);
        }
    }

    LiveStatus status() const {
        LiveStatus status;
        status.mode = host_.game.mode;
        status.view = gameViewStateOf(host_.game, game_->now());
        status.tank = host_.game.boost().boostAmount;
        status.boosting = host_.game.boost().boosting;
        status.carPresent = host_.game.localCar() != 0;
        for (const auto& plugin : loader_->plugins()) status.plugins.push_back(livePluginText(plugin->path, plugin->name));
        status.won = game_->won();
        status.paused = controls_.paused;
        status.recording = recording_.active();
        status.keys = keyHolder();
        status.event = lastEvent_;
        status.now = game_->now();
        return status;
    }

    // Who the keys go to, as the last frame left it.
    KeyHolder keyHolder() const {
        if (controls_.consoleOpen) return KeyHolder::Console;
        return screen_->wantsKeyboard() ? KeyHolder::Page : KeyHolder::Game;
    }

    // Something happened: the status strip shows it for a while, and the terminal keeps it.
    void tell(const std::string& event) {
        if (!game_) return;
        lastEvent_ = LiveEvent{event, game_->now()};
        out_ << "[event] " << event << std::endl;
    }

    const LiveOptions& options_;
    std::ostream& out_;
    std::ostream& err_;

    // The console's lines: the host's console writes there until the host is gone.
    LiveConsole console_;
    // Declared in the order they are made: they go in the reverse one, the
    // screen (and its window platform) before the window, the plug-ins before the host.
    LiveWindow window_;
    Host::HostState host_;
    std::unique_ptr<Screen> screen_;
    std::optional<SavedSettings> settings_;  // saved as the plug-ins go: it outlives the loader
    std::unique_ptr<PluginLoader> loader_;
    std::unique_ptr<GameDriver> game_;
    std::unique_ptr<ConsoleCommands> commands_;
    LiveRecording recording_;
    LivePacer pacer_;
    std::optional<LibraryWatch> watch_;     // --watch
    SteadyClock::time_point nextWatch_{};  // when it looks next

    LiveControls controls_;
    LiveEvent lastEvent_;
    bool failed_ = false;
    std::vector<double> frameWork_;       // each frame's work, in milliseconds
    std::vector<double> drawnFrameWork_;  // that of the frames that drew a new picture
    bool drewPicture_ = false;            // the last frame did
    Letterbox lastFit_;                   // where the last frame showed the screen in the window

    bool runningTyped_ = false;
    std::vector<std::pair<std::string, std::string>> appliedWhileTyped_;  // saved values a typed `load` applied
};

}  // namespace

int runLiveSession(const LiveOptions& options, std::ostream& out, std::ostream& err) {
    Session session(options, out, err);
    return session.run();
}

}  // namespace Velmora::Sim
