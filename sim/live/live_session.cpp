#include "sim/live/live_session.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>

#include <SDL.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

#include "sim/live/console_commands.h"
#include "sim/live/console_input.h"
#include "sim/live/console_pane.h"
#include "sim/live/frame_stats.h"
#include "sim/live/library_watch.h"
#include "sim/live/live_command.h"
#include "sim/session/game_driver.h"
#include "sim/live/live_keys.h"
#include "sim/live/live_pacer.h"
#include "sim/live/live_strips.h"
#include "sim/loader/plugin_loader.h"
#include "sim/render/game_view.h"
#include "sim/render/screen.h"
#include "sim/live/window_renderer.h"
#include "sim/scenario/quoted_text.h"
#include "sim/scenario/scenario.h"
#include "sim/scenario/scenario_recorder.h"
#include "sim/session/saved_settings.h"
#include "sim/session/scoped_virtual_clock.h"
#include "velmora/host.h"
#include "sim/platform/wall_clock.h"

namespace Velmora::Sim {
namespace {

using SteadyClock = std::chrono::steady_clock;

// A frame every 1/60 s: the loop sleeps the rest of it.
constexpr std::chrono::nanoseconds kFramePeriod{16'666'667};
// The pads the keys give, as the scenario's `pickup small` and `pickup big`.
constexpr float kSmallPad = 12.0f;
constexpr float kBigPad = 100.0f;

// How often --watch looks at the libraries.
constexpr std::chrono::milliseconds kWatchPeriod{100};

constexpr const char* kNoDisplay = "velmora-sim: live needs a display (set DISPLAY), or use play";

// SDL turns SIGINT and SIGTERM into a quit event; a terminal that closes
// sends SIGHUP, which would end the process before the recording is saved. It
// ends the session as they do.
volatile std::sig_atomic_t hungUp = 0;

extern "C" void onHangUp(int) {
    hungUp = 1;
}

void endOnHangUp() {
    struct sigaction action {};
    action.sa_handler = onHangUp;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGHUP, &action, nullptr);
}

std::int64_t ticksOf(SteadyClock::duration duration) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count() / 100;
}

// SDL's video, the window and its renderer, gone in the reverse order.
struct Window {
    bool videoUp = false;
    SDL_Window* window = nullptr;
    WindowRendererState renderer;

    ~Window() {
        WindowRenderer_Shutdown(&renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
        if (videoUp) SDL_Quit();
    }
};

// The next velmora-NNN.png that nothing stands at (a link counts), in the working folder.
std::optional<std::string> nextPictureName() {
    for (int n = 1; n <= 999; ++n) {
        const std::string name = fmt::format("velmora-{:03}.png", n);
        struct stat status {};
        if (::lstat(name.c_str(), &status) != 0) return name;
    }
    return std::nullopt;
}

// Dear ImGui's SDL2 platform backend's frame, with the pointer as the window
// last saw it while the pointer is over it: the backend asks SDL for the
// pointer's place on the whole display, which SDL's X11 driver does not
// refresh while a held button keeps the pointer captured (the window's own
// motion events go on coming).
void newPlatformFrame(SDL_Window* window) {
    ImGui_ImplSDL2_NewFrame();
    if (SDL_GetMouseFocus() == window) {
        int x = 0;
        int y = 0;
        SDL_GetMouseState(&x, &y);
        ImGui::GetIO().MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
    }
}

}  // namespace

std::pair<int, int> liveDefaultSize(int usableWidth, int usableHeight) {
    if (usableWidth < kLiveSmallestWidth || usableHeight < kLiveSmallestHeight) return {1280, 720};
    // The widest window, at most the screen's own width, whose screen (16:9) and strips fit the height.
    for (int width = std::min(1920, usableWidth); width > kLiveSmallestWidth; --width) {
        const int height = (width * 9 + 15) / 16 + 2 * liveStripSize(width).strip;
        if (height <= usableHeight) return {width, height};
    }
    return {kLiveSmallestWidth, kLiveSmallestHeight};
}

namespace {

class Session {
public:
    Session(const LiveOptions& options, std::ostream& out, std::ostream& err) : options_(options), out_(out), err_(err) {}

    int run() {
        endOnHangUp();
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            err_ << kNoDisplay << '\n';
            return 1;
        }
        window_.videoUp = true;
        const bool fitDisplay = options_.width <= 0 || options_.height <= 0;
        SDL_Rect usable{};
        if (fitDisplay) {
            if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{};
            std::tie(width_, height_) = liveDefaultSize(usable.w, usable.h);
        } else {
            width_ = options_.width;
            height_ = options_.height;
        }
        window_.window = SDL_CreateWindow("velmora-sim", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          width_, height_, SDL_WINDOW_RESIZABLE);
        if (window_.window == nullptr) {
            err_ << "velmora-sim: cannot open the window: " << SDL_GetError() << '\n';
            return 1;
        }
        // A window manager's frame takes room of the usable area too, once it is known.
        int top = 0, left = 0, bottom = 0, right = 0;
        if (fitDisplay && SDL_GetWindowBordersSize(window_.window, &top, &left, &bottom, &right) == 0) {
            const auto [width, height] = liveDefaultSize(usable.w - left - right, usable.h - top - bottom);
            if (width < width_ || height < height_) SDL_SetWindowSize(window_.window, width, height);
        }
        // The window's own resizes stay within the bounds of --size.
        SDL_SetWindowMinimumSize(window_.window, kLiveSmallestWidth, kLiveSmallestHeight);
        SDL_SetWindowMaximumSize(window_.window, kLiveLargestWidth, kLiveLargestHeight);
        if (const std::string error = WindowRenderer_Init(&window_.renderer, window_.window); !error.empty()) {
            err_ << "velmora-sim: cannot draw in the window: " << error << '\n';
            return 1;
        }
        screen_ = std::make_unique<Screen>();
        SDL_Window* sdlWindow = window_.window;
        const auto newFrame = [this, sdlWindow] {
            newPlatformFrame(sdlWindow);
            // The console covers what lies under it: the page there sees no pointer.
            ImGuiIO& io = ImGui::GetIO();
            if (consoleOpen_ && overConsole(io.MousePos.x, io.MousePos.y)) io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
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
            recorder_.emplace(start);
            // Better told now than after a whole session: the recording is saved once before anything runs.
            if (const std::string error = recorder_->save(options_.recordPath); !error.empty()) {
                err_ << "velmora-sim: cannot write the recording " << options_.recordPath << ": " << error << '\n';
                return 1;
            }
        }
        host_.console.setSink([this](const std::string& line) {
            out_ << "[console] " << line << std::endl;
            if (const std::string event = liveEventOfConsoleLine(line); !event.empty()) tell(event);
            pane_.add(line, ConsoleLineKind::Log);
        });
        // The plug-ins load as `play` loads them, before the session's clock is set.
        ScopedVirtualClock clock(Scenario::kDefaultStartTicks);
        settings_.emplace(host_);
        // The values velmora.cfg applies are written as `set` lines: the recording plays the same in any folder.
        settings_->onApplied([this](const std::string& name, const std::string& value) {
            if (runningTyped_) {
                appliedWhileTyped_.emplace_back(name, value);
            } else {
                recordApplied(name, value);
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
        if (recorder_) {
            if (const std::string error = recorder_->save(options_.recordPath); !error.empty()) {
                err_ << "velmora-sim: cannot write the recording " << options_.recordPath << ": " << error << '\n';
                failed_ = true;
            }
        }
        if (options_.frameStats) out_ << frameStatsLine(frameWork_, drawnFrameWork_) << '\n';
        out_.flush();
        return failed_ ? 1 : 0;
    }

    void loop() {
        SteadyClock::time_point last = SteadyClock::now();
        while (running_ && hungUp == 0) {
            const SteadyClock::time_point frameStart = SteadyClock::now();
            const std::vector<GameKey> gameKeys = takeEvents();
            const std::int64_t steps = pacer_.stepsFor(ticksOf(frameStart - last), paused_);
            last = frameStart;
            for (std::int64_t i = 0; i < steps; ++i) {
                game_->wait(LivePacer::kTicksPerStep, LivePacer::kInputsPerStep);
            }
            if (recorder_) recorder_->steps(steps);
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

    // A game key pressed, or (Space) let go.
    struct GameKey {
        LiveKey key;
        bool down;
    };

    // The window's events since the last frame: the page's through Dear
    // ImGui, the window's own handled now, the game's returned to act at the
    // next step's edge.
    std::vector<GameKey> takeEvents() {
        std::vector<GameKey> gameKeys;
        // Whether the page had the keys in the last frame: while it is typed into, they are its own.
        const bool pageHasKeys = screen_->wantsKeyboard();
        // Dear ImGui 1.86 sees which keys are down at each frame, not the
        // presses between: a key let go in the frame it went down (a quick
        // tap, or a slow frame) would never reach the page. Its release waits
        // for the next frame.
        std::vector<SDL_Event> releases;
        std::swap(releases, heldOverReleases_);
        for (const SDL_Event& release : releases) {
            screen_->inContext([&] { ImGui_ImplSDL2_ProcessEvent(&release); });
        }
        std::vector<SDL_Scancode> pressedNow;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            // While the console is open, what is typed is its own, and so is the wheel over it.
            if (consoleOpen_ && (event.type == SDL_KEYDOWN || event.type == SDL_TEXTINPUT ||
                                 (event.type == SDL_MOUSEWHEEL && pointerOverConsole()))) {
                consoleEvent(event);
                continue;
            }
            if (event.type == SDL_KEYDOWN) pressedNow.push_back(event.key.keysym.scancode);
            const bool tapped = event.type == SDL_KEYUP && std::find(pressedNow.begin(), pressedNow.end(),
                                                                     event.key.keysym.scancode) != pressedNow.end();
            if (tapped) {
                heldOverReleases_.push_back(event);
            } else {
                screen_->inContext([&] { ImGui_ImplSDL2_ProcessEvent(&event); });
            }
            if (event.type == SDL_MOUSEWHEEL && event.wheel.y != 0) {
                // As Dear ImGui's backend counts it: a notch an event, positive down the page.
                wheelNotches_ += event.wheel.y > 0 ? -1.0f : 1.0f;
            }
            if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                WindowRenderer_Exposed(&window_.renderer);
            }
            if (event.type == SDL_QUIT ||
                (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
                running_ = false;
                continue;
            }
            if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) continue;
            const LiveKey key = liveKeyOf(event.key.keysym.sym);
            if (event.type == SDL_KEYUP) {
                // Letting go of Space stops the boost even while the page has the keyboard.
                if (key == LiveKey::Boost && boostHeld_) {
                    boostHeld_ = false;
                    gameKeys.push_back({key, false});
                }
                continue;
            }
            if (event.key.repeat != 0 || key == LiveKey::None) continue;
            // A picture is no key a field can take: it is taken whoever has the keys.
            if (key == LiveKey::Picture) {
                pictureAsked_ = true;
                continue;
            }
            // The console took its keys above, as of each key: an Escape that
            // follows the one that closed it, in the same frame, quits.
            if (pageHasKeys) continue;
            if (isGameKey(key)) {
                if (key == LiveKey::Boost) {
                    if (boostHeld_) continue;
                    boostHeld_ = true;
                }
                gameKeys.push_back({key, true});
                continue;
            }
            switch (key) {
                case LiveKey::Settings: settingsShown_ = !settingsShown_; break;
                case LiveKey::Pause: paused_ = !paused_; break;
                case LiveKey::Help: helpShown_ = !helpShown_; break;
                case LiveKey::Console: consoleOpen_ = true; break;
                case LiveKey::Quit: running_ = false; break;
                default: break;
            }
        }
        return gameKeys;
    }

    // An event of the keyboard, or the wheel over the console, while the console is open.
    void consoleEvent(const SDL_Event& event) {
        const int shown = consolePaneLayout(lastFit_).shownLines;
        if (event.type == SDL_TEXTINPUT) {
            // The backquote opens and closes the console: it is never typed into it.
            std::string typed = event.text.text;
            std::erase(typed, '`');
            input_.insert(typed);
            return;
        }
        if (event.type == SDL_MOUSEWHEEL) {
            // Three lines a notch; turned away from the person, back towards older lines.
            pane_.scroll(event.wheel.y > 0 ? 3 : event.wheel.y < 0 ? -3 : 0, shown);
            return;
        }
        const bool repeated = event.key.repeat != 0;
        switch (event.key.keysym.sym) {
            case SDLK_BACKQUOTE:
            case SDLK_ESCAPE:
                if (!repeated) consoleOpen_ = false;
                break;
            case SDLK_RETURN:
            case SDLK_KP_ENTER: typedLines_.push_back(input_.submit()); break;
            case SDLK_BACKSPACE: input_.backspace(); break;
            case SDLK_DELETE: input_.erase(); break;
            case SDLK_LEFT: input_.left(); break;
            case SDLK_RIGHT: input_.right(); break;
            case SDLK_HOME: input_.home(); break;
            case SDLK_END: input_.end(); break;
            case SDLK_UP: input_.previous(); break;
            case SDLK_DOWN: input_.next(); break;
            case SDLK_PAGEUP: pane_.scroll(std::max(1, shown - 1), shown); break;
            case SDLK_PAGEDOWN: pane_.scroll(-std::max(1, shown - 1), shown); break;
            case SDLK_TAB: {
                const std::vector<std::string> choices =
                    input_.complete([this](std::string_view before) { return commands_->candidates(before); });
                std::string listed;
                for (const std::string& choice : choices) listed += (listed.empty() ? "" : "   ") + choice;
                if (!listed.empty()) pane_.add(listed, ConsoleLineKind::Output);
                break;
            }
            // The window's keys that type nothing act as ever.
            case SDLK_F2:
                if (!repeated) settingsShown_ = !settingsShown_;
                break;
            case SDLK_F12:
                if (!repeated) pictureAsked_ = true;
                break;
            default: break;
        }
    }

    // Whether the pointer is over the console, as the window last showed it.
    bool pointerOverConsole() const {
        int x = 0;
        int y = 0;
        SDL_GetMouseState(&x, &y);
        return overConsole(static_cast<float>(x), static_cast<float>(y));
    }
    bool overConsole(float windowX, float windowY) const {
        return consolePaneLayout(lastFit_).rect.contains(lastFit_.screenX(windowX), lastFit_.screenY(windowY));
    }

    // The lines typed into the console since the last frame, each run at
    // once as `play` runs it, its output and errors shown under it, and
    // recorded as typed when it did what it says.
    void runTyped() {
        std::vector<std::string> lines;
        std::swap(lines, typedLines_);
        for (const std::string& typed : lines) {
            const std::size_t first = typed.find_first_not_of(" \t");
            if (first == std::string::npos) continue;
            const std::string line = typed.substr(first, typed.find_last_not_of(" \t") + 1 - first);
            pane_.add("> " + line, ConsoleLineKind::Command);
            pane_.scroll(-static_cast<long>(pane_.back()), 1);
            // The values a `load` applies are written after it.
            runningTyped_ = true;
            const ConsoleOutcome outcome = commands_->run(line);
            runningTyped_ = false;
            for (const std::string& output : outcome.output) {
                pane_.add(output, ConsoleLineKind::Output);
                out_ << output << '\n';
            }
            for (const std::string& error : outcome.errors) pane_.add(error, ConsoleLineKind::Error);
            if (outcome.refused) {
                for (const std::string& error : outcome.errors) err_ << "velmora-sim: " << error << '\n';
                failed_ = true;
            }
            if (outcome.succeeded && recorder_) {
                recorder_->command(line, "console");
                for (const auto& [name, value] : appliedWhileTyped_) recordApplied(name, value);
            }
            appliedWhileTyped_.clear();
            out_.flush();
            settle();
        }
    }

    // A value velmora.cfg applied, as the `set` line that sets it. A value
    // that no `set` line can carry (empty, spaces around it, a line feed, a
    // `#` that would start a comment) is written as a comment: the recording
    // then plays from the variable's value in the folder it plays in.
    void recordApplied(const std::string& name, const std::string& value) {
        if (!recorder_) return;
        if (const std::optional<std::string> line = ScenarioRecorder::setLine(name, value)) {
            recorder_->command(*line, "saved in velmora.cfg");
        } else {
            recorder_->comment("velmora.cfg set " + name + " to " + quotedText(value) + ", which no set line can write");
        }
    }

    void record(const std::string& command, LiveKey key) {
        if (recorder_) recorder_->command(command, liveKeyName(key));
    }

    // What the game does for that key, now.
    void act(LiveKey key, bool down) {
        GameDriver& game = *game_;
        const GameEvents& events = game.events();
        switch (key) {
            case LiveKey::MatchStart:
                game.fire(events.matchStart);
                record("match-start", key);
                game.fire(events.countdown);
                record("countdown", key);
                break;
            case LiveKey::Boost: {
                game.boost(down);
                record(down ? "boost on" : "boost off", key);
                break;
            }
            case LiveKey::SmallPad:
                game.pickup(kSmallPad, true);
                record("pickup small", key);
                break;
            case LiveKey::BigPad:
                game.pickup(kBigPad, true);
                record("pickup big", key);
                break;
            case LiveKey::OtherCarsPad:
                game.pickup(kSmallPad, false);
                record("pickup small by-other", key);
                break;
            case LiveKey::Win:
                game.stat("Win");
                record("stat Win", key);
                break;
            case LiveKey::MatchEnd:
                game.fire(events.matchEnd);
                record("match-end", key);
                break;
            case LiveKey::MainMenu:
                game.fire(events.mainMenu);
                record("main-menu", key);
                break;
            case LiveKey::ModeOnline:
            case LiveKey::ModeFreeplay:
            case LiveKey::ModeOffline: {
                const Host::GameMode mode = key == LiveKey::ModeOnline     ? Host::GameMode::Online
                                            : key == LiveKey::ModeFreeplay ? Host::GameMode::Freeplay
                                                                           : Host::GameMode::Offline;
                host_.game.mode = mode;
                record(std::string("mode ") + modeName(mode), key);
                break;
            }
            case LiveKey::Car: {
                const bool present = host_.game.localCar() == 0;
                host_.game.setCarPresent(present);
                record(present ? "car present" : "car absent", key);
                break;
            }
            case LiveKey::Plugins:
                if (game.anyLoaded()) {
                    game.unload({});
                    record("unload", key);
                } else {
                    bool refused = false;
                    record("load", key);
                    if (const std::string error = game.load({}, refused); !error.empty()) {
                        err_ << "velmora-sim: " << error << '\n';
                        failed_ = true;
                    }
                }
                break;
            case LiveKey::Reload: reload({}, key); break;
            default: break;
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
        if (recorder_ && (loaded || error.empty())) {
            recorder_->command(command, key ? liveKeyName(*key) : why);
            for (const std::string& gone : before) {
                if ((name.empty() || gone == name) && loader_->find(gone) == nullptr) {
                    recorder_->command("unload " + gone, "its library could not be loaded");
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
        const int area = liveScreenArea(width, height, helpShown_);
        const Letterbox fit = liveLetterbox(width, height, helpShown_);
        static const std::vector<SettingsPage> kNoPages;
        const std::vector<SettingsPage>& pages = settingsShown_ ? game_->pages() : kNoPages;
        const LiveStatusText statusText = liveStatusText(status());
        const LiveStripSize size = liveStripSize(width);
        lastFit_ = fit;
        // Asked before the frame, a new size's font is in the atlas for this frame already.
        screen_->hostFont(size.text);
        const auto strip = [&](ImDrawList& list) {
            drawLiveStrips(list, screen_->hostFont(size.text), fit, width, area, size, statusText, helpShown_);
            if (consoleOpen_) drawConsolePane(list, fit, pane_, input_);
        };
        const WindowPicture picture = screen_->windowFrame(host_, pages, width, height, fit, strip);
        settle();
        recordTyping();
        recordWheel(pages);
        recordPointer(pages);
        drewPicture_ = picture.changed;
        // A frame that drew what the window shows already is not shown again.
        const std::string error = picture.changed            ? WindowRenderer_Present(&window_.renderer, picture)
                                  : window_.renderer.wholeAgain ? WindowRenderer_ShowAgain(&window_.renderer)
                                                                : std::string();
        if (!error.empty()) {
            err_ << "velmora-sim: cannot show the frame: " << error << '\n';
            failed_ = true;
            running_ = false;
        }
        if (pictureAsked_) {
            pictureAsked_ = false;
            takePicture();
        }
    }

    // Values typed into the page (Ctrl+click on a slider, then the number):
    // the scenario has no keys, so what the typing changed is written down as
    // `set` lines once it ends, the variables as they stood when it began
    // against what they are.
    void recordTyping() {
        if (!recorder_) return;
        const bool typing = screen_->typingText();
        if (typing && !typing_) {
            valuesBeforeTyping_.clear();
            for (const Host::CvarEntry* entry : host_.cvars.inOrder()) valuesBeforeTyping_[entry->name] = entry->text;
        } else if (!typing && typing_) {
            for (const Host::CvarEntry* entry : host_.cvars.inOrder()) {
                const auto before = valuesBeforeTyping_.find(entry->name);
                if (before != valuesBeforeTyping_.end() && before->second != entry->text) {
                    recorder_->command("set " + entry->name + " " + entry->text, "typed into the page");
                }
            }
        }
        typing_ = typing;
    }

    // The wheel turned over the settings window scrolls it: a `scroll` line,
    // which plays back as a frame with that turn where the pointer is.
    void recordWheel(const std::vector<SettingsPage>& pages) {
        const float notches = wheelNotches_;
        wheelNotches_ = 0.0f;
        if (!recorder_ || pages.empty() || notches == 0.0f || typing_ || screen_->buttonDown()) return;
        const std::optional<std::pair<float, float>> pointer = screen_->pointer();
        if (!pointer || !Screen::kSettingsWindow.contains(pointer->first, pointer->second)) return;
        recorder_->scroll(pointer->first, pointer->second, notches);
        pointerRecorded_ = true;
        recordedPointer_ = *pointer;
    }

    // A frame where the pointer did something to the page is written down with
    // where it was: a press, a release, a move with the button held (a slider,
    // drag mode) or over the settings window.
    void recordPointer(const std::vector<SettingsPage>& pages) {
        if (!recorder_ || pages.empty()) return;
        const std::optional<std::pair<float, float>> pointer = screen_->pointer();
        if (!pointer) return;
        const bool down = screen_->buttonDown();
        // A Ctrl+click starts typing into a slider, and the pointer does nothing
        // while the page is typed into: recordTyping writes what came of it.
        if (typing_ || (down && !recordedDown_ && (SDL_GetModState() & KMOD_CTRL) != 0)) return;
        const bool moved = !pointerRecorded_ || *pointer != recordedPointer_;
        const bool pressed = down != recordedDown_;
        if (!moved && !pressed) return;
        if (!pressed && !down && !screen_->wantsPointer()) return;
        recorder_->pointerFrame(pointer->first, pointer->second, down);
        pointerRecorded_ = true;
        recordedPointer_ = *pointer;
        recordedDown_ = down;
    }

    void takePicture() {
        const std::optional<std::string> name = nextPictureName();
        if (!name) {
            err_ << "velmora-sim: no picture taken: velmora-001.png to velmora-999.png are all there\n";
            return;
        }
        if (const std::string error = screen_->writeLastPictureWithPointer(*name); !error.empty()) {
            err_ << "velmora-sim: cannot write the picture " << *name << ": " << error << '\n';
            return;
        }
        out_ << "[picture] " << *name << std::endl;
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
        status.paused = paused_;
        status.recording = recorder_.has_value();
        status.keys = keyHolder();
        status.event = lastEvent_;
        status.now = game_->now();
        return status;
    }

    // Who the keys go to, as the last frame left it.
    KeyHolder keyHolder() const {
        if (consoleOpen_) return KeyHolder::Console;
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
    ConsolePane pane_;
    // Declared in the order they are made: they go in the reverse one, the
    // screen (and its window platform) before the window, the plug-ins before the host.
    Window window_;
    Host::HostState host_;
    std::unique_ptr<Screen> screen_;
    std::optional<SavedSettings> settings_;  // saved as the plug-ins go: it outlives the loader
    std::unique_ptr<PluginLoader> loader_;
    std::unique_ptr<GameDriver> game_;
    std::unique_ptr<ConsoleCommands> commands_;
    std::optional<ScenarioRecorder> recorder_;
    LivePacer pacer_;
    std::optional<LibraryWatch> watch_;     // --watch
    SteadyClock::time_point nextWatch_{};  // when it looks next

    int width_ = 0;  // the window's size at the start
    int height_ = 0;
    LiveEvent lastEvent_;
    bool running_ = true;
    bool paused_ = false;
    bool settingsShown_ = true;
    bool helpShown_ = true;
    bool boostHeld_ = false;
    bool pictureAsked_ = false;
    bool failed_ = false;
    bool pointerRecorded_ = false;
    std::pair<float, float> recordedPointer_;
    bool recordedDown_ = false;
    std::vector<SDL_Event> heldOverReleases_;  // key releases for the next frame's page
    float wheelNotches_ = 0.0f;  // turned since the last frame
    bool typing_ = false;  // the page had a text field open in the last frame
    std::map<std::string, std::string> valuesBeforeTyping_;
    std::vector<double> frameWork_;       // each frame's work, in milliseconds
    std::vector<double> drawnFrameWork_;  // that of the frames that drew a new picture
    bool drewPicture_ = false;            // the last frame did
    Letterbox lastFit_;                   // where the last frame showed the screen in the window

    bool consoleOpen_ = false;  // the console is shown and has the keyboard
    ConsoleInput input_;
    std::vector<std::string> typedLines_;  // run at the next step's edge
    bool runningTyped_ = false;
    std::vector<std::pair<std::string, std::string>> appliedWhileTyped_;  // saved values a typed `load` applied
};

}  // namespace

int runLiveSession(const LiveOptions& options, std::ostream& out, std::ostream& err) {
    Session session(options, out, err);
    return session.run();
}

}  // namespace Velmora::Sim
