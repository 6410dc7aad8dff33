/*
 * Plays a checked scenario script against the host by dispatching each step's command, through one
 * std::visit over its variant, to the game driver, the screen and its driver, or the host's
 * variables. After each step comes the game driver's safe point, and its faults are reported
 * against that step's line. run sets the clock and settles faults left from the first loads before
 * any step; runStep is act followed by settle. Two pieces of state carry over between steps: the
 * console mark, which orders successive `expect console` checks, and the cached page lines. Those
 * lines are dropped after any step that is not a check, after a settle that reports faults, and
 * after item checks that run frames.
 */
#include "sim/scenario/scenario_player.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "sim/scenario/canvas_listing.h"
#include "sim/scenario/expectations.h"
#include "sim/scenario/quoted_text.h"
#include "velmora/host.h"

namespace Velmora::Sim::Scenario {
namespace {

// Merges the lambdas into one visitor: std::visit picks the handler whose parameter type matches
// the variant's current alternative.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

// One number when both scales match, else "XxY". Scales 2 and 2 give "2"; 1.5 and 2 give "1.5x2".
std::string scaleText(float x, float y) {
    return x == y ? fmt::format("{}", x) : fmt::format("{}x{}", x, y);
}

}  // namespace

// ownGame_ is declared before game_, so it is built first and game_ can bind to *ownGame_;
// swapping the two members would bind a reference to a null pointer.
Player::Player(Host::HostState& host, PluginLoader& loader, Screen& screen, std::vector<std::string> pluginPaths,
               std::ostream& out, std::ostream& err)
    : host_(host),
      ownGame_(std::make_unique<GameDriver>(host, loader, std::move(pluginPaths))),
      game_(*ownGame_),
      screen_(screen),
      out_(out),
      err_(err) {}

// ownGame_ stays null here, and game_ refers to the caller's driver.
Player::Player(Host::HostState& host, GameDriver& game, Screen& screen, std::ostream& out, std::ostream& err)
    : host_(host), game_(game), screen_(screen), out_(out), err_(err) {}

bool Player::run(const Script& script) {
    game_.startClock(kDefaultStartTicks);
    refused_ = false;
    game_.refreshPages();
    bool allWell = settle(script, 0);
    for (const Step& step : script.steps) {
        // runStep comes first in the &&, so an earlier failure never skips the later steps.
        allWell = runStep(script, step) && allWell;
        // The step that set refused_ has already been counted; only the steps after it are
        // skipped.
        if (refused_) break;
    }
    return allWell;
}

bool Player::runStep(const Script& script, const Step& step) {
    // settle is evaluated before stepWell in the &&, so the safe point runs even when the action
    // failed.
    const bool stepWell = act(script, step);
    return settle(script, step.line) && stepWell;
}

bool Player::settle(const Script& script, int line) {
    const std::vector<std::string> faults = game_.settle();
    // A plug-in unloaded at a fault takes its page along.
    if (!faults.empty()) pageLines_.reset();
    for (const std::string& fault : faults) {
        // A positive line is a step's; 0 marks run's opening settle.
        if (line > 0) {
            err_ << script.fileName << ':' << line << ": " << fault << '\n';
        } else {
            err_ << "velmora-sim: " << fault << '\n';
        }
    }
    return faults.empty();
}

// Built fresh on each call over the pages as they are now, so a load or unload in an earlier step
// is always reflected.
ScreenDriver Player::driver() {
    return ScreenDriver(screen_, host_, game_.pages());
}

void Player::renderFrame() {
    screen_.frame(host_, game_.pages());
}

const std::vector<std::string>& Player::pageLines() {
    // Drawn only when the cache is empty. A run of `expect page` checks shares one drawing, and
    // each page contributes its "== TITLE ==" line followed by its texts, as `show page` prints
    // them without the prefix.
    if (!pageLines_) {
        std::vector<std::string> lines;
        for (const SettingsPage& page : game_.pages()) {
            lines.push_back("== " + page.title + " ==");
            for (std::string& text : screen_.pageTexts(*page.page, page.title)) lines.push_back(std::move(text));
        }
        pageLines_ = std::move(lines);
    }
    return *pageLines_;
}

bool Player::check(const Script& script, const Step& step, const Expect& expect) {
    using Kind = Expect::Kind;
    // Views of texts that outlive the check: nothing is copied to be looked at.
    const auto viewsOf = [](const std::vector<std::string>& texts) {
        return std::vector<std::string_view>(texts.begin(), texts.end());
    };
    // The check of one kind and of its `no`.
    const auto among = [&](const std::vector<std::string_view>& candidates, bool none, const CandidateNames& names,
                           std::string_view nothing) {
        return none ? expectNoneAmong(expect, candidates) : expectAmong(expect, candidates, names, nothing);
    };
    std::string failure;
    // Each case gathers the candidate texts for its kind. An empty failure is a pass; otherwise
    // the message is reported as FILE:LINE: message.
    switch (expect.kind) {
        case Kind::Console:
        case Kind::NoConsole: {
            // The lines after the one the last `expect console` found, as far as the console keeps them.
            const std::vector<std::string_view> lines = host_.console.linesAfter(consoleMark_);
            if (expect.kind == Kind::NoConsole) {
                // `expect no console` never moves the mark; only a passing `expect console` does.
                failure = expectNoneAmong(expect, lines);
                break;
            }
            // The failure message names where the search began: after the line an earlier check
            // found, or since the start.
            const std::string since = consoleMarkLine_ > 0
                                          ? " after the one line " + std::to_string(consoleMarkLine_) + " found"
                                          : std::string(" since the start");
            std::size_t found = 0;
            failure = expectAmong(expect, lines, {"console line" + since, "console lines" + since},
                                  "no console line" + since, &found);
            if (failure.empty()) {
                // written() counts every line ever logged, while lines holds only the tail after
                // the mark, so written - lines.size() is the count before the first candidate;
                // found + 1 then steps past the match. With 50 written, 5 candidates and a match
                // at index 2, the mark becomes 48 and the next check sees only the last two lines.
                consoleMark_ = host_.console.written() - lines.size() + found + 1;
                consoleMarkLine_ = step.line;
            }
            break;
        }
        case Kind::Value:
        // Both kinds look up the same variable; expectVariable decides from the entry, or from its
        // absence, what holds.
        case Kind::Missing: failure = expectVariable(expect, host_.cvars.find(expect.subject)); break;
        case Kind::Page:
            failure = expectAmong(expect, viewsOf(pageLines()), {"line of the page", "lines of the pages"},
                                  "no settings page");
            break;
        case Kind::Overlay:
        case Kind::NoOverlay: {
            std::vector<std::string_view> texts;
            // Only the strings drawn in the last frame count as overlay texts, not the calls that
            // only draw shapes.
            for (const Host::CanvasCall& call : host_.canvas.calls()) {
                if (call.kind == Host::CanvasCall::Kind::DrawString) texts.push_back(call.text);
            }
            failure = among(texts, expect.kind == Kind::NoOverlay, {"text of the last frame", "texts of the last frame"},
                            "no text drawn in the last frame");
            break;
        }
        case Kind::Canvas:
        case Kind::NoCanvas: {
            std::vector<std::string> lines;
            for (const Host::CanvasCall& call : host_.canvas.calls()) lines.push_back(canvasCallText(call));
            failure = among(viewsOf(lines), expect.kind == Kind::NoCanvas,
                            {"canvas call of the last frame", "canvas calls of the last frame"},
                            "no canvas call in the last frame");
            break;
        }
        case Kind::Item:
        case Kind::NoItem: {
            // Looking runs frames: the pages may draw otherwise afterwards.
            pageLines_.reset();
            ScreenDriver look = driver();
            const ScreenCapture capture = look.look();
            std::vector<std::string_view> labels;
            for (const ScreenItem& item : capture.items) labels.push_back(item.label);
            std::string nothing = "no item on screen";
            CandidateNames names{"item on screen", "items on screen"};
            // The shown page is added to the messages only when it can be ambiguous: more than one
            // page exists and one is shown.
            if (game_.pages().size() > 1 && !screen_.shownPage().empty()) {
                // Which page is shown is what a miss beside another plug-in's page needs told.
                const std::string shown = " (the page shown is " + ScreenDriver::quoted(screen_.shownPage()) + ")";
                names.one += shown;
                names.many += shown;
                nothing += shown;
            }
            failure = among(labels, expect.kind == Kind::NoItem, names, nothing);
            break;
        }
        case Kind::FileLine:
        case Kind::SameFile:
        case Kind::NoFile: failure = expectFile(expect); break;
    }
    if (failure.empty()) return true;
    err_ << script.fileName << ':' << step.line << ": " << failure << '\n';
    return false;
}

bool Player::act(const Script& script, const Step& step) {
    // Always returns false, so a handler can return it directly as its step's result.
    const auto failure = [&](const std::string& reason) {
        err_ << script.fileName << ':' << step.line << ": " << reason << '\n';
        return false;
    };
    // Anything but a check may change what the pages show.
    if (!std::holds_alternative<Expect>(step.command)) pageLines_.reset();
    // An action on the screen: empty when it did what it says, else why not.
    const auto succeeded = [&](const std::string& reason) { return reason.empty() || failure(reason); };
    // The simple setters below write straight into the simulated game and cannot fail.
    Host::SimulatedGame& game = game_.game();

    return std::visit(
        Overloaded{
            [&](const SetMode& c) { game.mode = c.mode; return true; },
            [&](const SetCarPresent& c) { game.setCarPresent(c.present); return true; },
            [&](const SetBoostComponentPresent& c) { game.setBoostComponentPresent(c.present); return true; },
            [&](const SetTank& c) { game.boost().boostAmount = c.amount; return true; },
            [&](const SetRate& c) { game.boost().consumptionRate = c.rate; return true; },
            [&](const SetCanActivate& c) { game.boost().canActivate = c.canActivate; return true; },
            [&](const SetClock& c) { game_.setClock(c.ticks); return true; },
            [&](const ShiftClock& c) { game_.setClock(game_.now() + c.ticks); return true; },
            [&](const Wait& c) { game_.wait(c.ticks, c.inputs); return true; },
            [&](const Fire& c) { game_.fire(c.event); return true; },
            [&](const Boost& c) { game_.boost(c.on); return true; },
            [&](const Pickup& c) { game_.pickup(c.amount, c.byLocalCar); return true; },
            [&](const Stat& c) { game_.stat(c.name); return true; },
            [&](const SetVariable& c) {
                Host::CvarEntry* entry = host_.cvars.find(c.name);
                // An unknown variable fails the step but is not a plug-in fault, so the run goes
                // on.
                if (!entry) return failure("set: the host has no variable " + c.name);
                host_.cvars.set(*entry, c.value);
                return true;
            },
            [&](const Unload& c) { return succeeded(game_.unload(c.plugin)); },
            [&](const Load& c) { return succeeded(game_.load(c.plugin, refused_)); },
            [&](const Reload& c) { return succeeded(game_.reload(c.plugin, refused_)); },
            [&](const ShowPageOf& c) {
                const std::string problem = driver().showPage(c.title);
                // The driver's reason gets a "page: " prefix, so the report names the command.
                return problem.empty() || failure("page: " + problem);
            },
            [&](const Frame&) {
                renderFrame();
                return true;
            },
            [&](const ShowOverlay&) {
                // Renders a fresh frame first, unlike `show canvas`, so the overlay listed is the
                // state after every step so far.
                renderFrame();
                for (const Host::CanvasCall& call : host_.canvas.calls()) {
                    if (call.kind != Host::CanvasCall::Kind::DrawString) continue;
                    out_ << fmt::format("[overlay] ({}, {}) scale {} {}\n", call.position.X, call.position.Y,
                                        scaleText(call.xScale, call.yScale), quotedText(call.text));
                }
                return true;
            },
            [&](const ShowPage&) {
                // Each title before its page is drawn: what the page logs while drawing comes under it.
                for (const SettingsPage& page : game_.pages()) {
                    out_ << "[page] == " << page.title << " ==\n";
                    for (const std::string& text : screen_.pageTexts(*page.page, page.title)) {
                        out_ << "[page] " << text << '\n';
                    }
                }
                return true;
            },
            [&](const ShowItems&) {
                for (const ScreenItem& item : driver().look().items) {
                    const ScreenRect& r = item.rect;
                    // Width and height come from the rounded corners, not from the rounded size:
                    // minX 10.4 and maxX 20.6 give x 10 and width 21 - 10 = 11.
                    const long x = std::lround(r.minX);
                    const long y = std::lround(r.minY);
                    out_ << fmt::format("[item] {} {} {} {} {} {}\n", ScreenDriver::quoted(item.label),
                                        kindName(item.kind), x, y, std::lround(r.maxX) - x, std::lround(r.maxY) - y);
                }
                return true;
            },
            [&](const Screenshot& c) {
                // gameViewOnly limits the picture to the game view layer; otherwise every layer is
                // drawn.
                const std::string error = screen_.screenshot(
                    host_, game_.pages(), c.path, c.gameViewOnly ? PictureLayers::GameView : PictureLayers::Everything);
                return error.empty() || failure("screenshot " + c.path + ": " + error);
            },
            [&](const MovePointer& c) {
                screen_.setPointer(c.x, c.y);
                return true;
            },
            [&](const PressButton& c) {
                screen_.setButton(c.down);
                return true;
            },
            [&](const Click& c) { return succeeded(driver().click(c.label)); },
            [&](const Tick& c) { return succeeded(driver().tick(c.label, c.ticked)); },
            [&](const Choose& c) { return succeeded(driver().choose(c.label, c.entry)); },
            [&](const Slide& c) { return succeeded(driver().slide(c.label, c.value)); },
            [&](const Drag& c) {
                // A drag or a scroll reports nothing back, so these steps always succeed here.
                driver().drag(c.x, c.y, c.x2, c.y2);
                return true;
            },
            [&](const Scroll& c) {
                driver().scroll(c.notches);
                return true;
            },
            [&](const VehicleInput& c) {
                game_.vehicleInput(c.byLocalCar);
                return true;
            },
            [&](const UnsetVariable& c) {
                // remove reports whether the variable existed; removing an absent one fails the
                // step.
                if (!host_.cvars.remove(c.name)) return failure("unset: the host has no variable " + c.name);
                return true;
            },
            [&](const Hover& c) { return succeeded(driver().hover(c.label)); },
            [&](const ShowHover&) {
                // What the last frame showed, as it was: asking renders nothing.
                if (const std::vector<std::string> lines = screen_.tooltipLines(); !lines.empty()) {
                    std::string text;
                    // The tooltip's lines are joined with line feeds and then quoted, so the whole
                    // tooltip prints as one output line.
                    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
                    out_ << "[hover] tooltip " << quotedText(text) << '\n';
                }
                // The cursor line is printed even when no tooltip is shown.
                out_ << "[hover] cursor " << screen_.cursorName() << '\n';
                return true;
            },
            [&](const Expect& c) { return check(script, step, c); },
            [&](const ShowCanvas&) {
                // The last frame's calls as they were: asking renders nothing, so a
                // frame that writes settings (a drag) is never played twice.
                for (const Host::CanvasCall& call : host_.canvas.calls()) out_ << "[canvas] " << canvasCallText(call) << '\n';
                return true;
            },
        },
        step.command);
}

}  // namespace Velmora::Sim::Scenario
