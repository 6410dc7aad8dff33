/*
 * Builds a starter plug-in project. Five text templates (a CMake file, a plug-in source, two
 * scenarios and a readme) are filled with the plug-in's name, its lower-case form and the host API
 * version. badProjectName gates the name first, because the name becomes a class, a CMake target,
 * file names and a variable prefix. writeNewProject then checks the folder, makes its subfolders
 * and creates each file without replacing any. Last, it prints the build commands, using the
 * running program's install prefix when it can find one.
 */
#include "sim/project/new_project.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "sim/platform/program.h"
#include "velmora/plugin.h"
#include "velmora/safe_file.h"

namespace Velmora::Sim {
namespace {

// @NAME@ the plug-in's name, @LOWER@ it in lower case (its variables' prefix),
// @API@ the host API version the package is found by.
constexpr const char* kCMakeLists = R"(# @NAME@: a Velmora plug-in (README.md says how to build, test and play it).
cmake_minimum_required(VERSION 3.20)
# The plug-in's version, given once: the record's and a DLL's version resource.
project(@NAME@ VERSION 0.1.0 LANGUAGES CXX)

# The SDK for host API version @API@: find_package finds it where CMAKE_PREFIX_PATH says.
find_package(VelmoraSDK @API@ REQUIRED)

velmora_add_plugin(@NAME@ VERSION ${PROJECT_VERSION} SOURCES src/@NAME@.cpp)

# Each scenarios/*.scenario is a test: ctest plays it with velmora-sim test
# against the plug-in just built. To play beside Quellix as players have it:
#   velmora_add_scenario_tests(@NAME@ scenarios PLUGINS Velmora::Quellix)
velmora_add_scenario_tests(@NAME@ scenarios)

# And ctest checks it with velmora-sim check: random sequences of everything a
# scenario can do, for the seconds below; a fault is written, shrunk, as a
# scenario under build/@NAME@-check-failures/ (velmora-sim play replays it).
set(@NAME@_CHECK_SECONDS 10 CACHE STRING "How long ctest's check of @NAME@ runs, in seconds")
velmora_add_plugin_check(@NAME@ SECONDS ${@NAME@_CHECK_SECONDS})
)";

// One class is both the plug-in and its settings page, so the loader's cast to the page type finds
// a page. It registers a variable named from the lower-case name, a hook that counts match starts,
// and a drawable that reads the variable on every frame.
constexpr const char* kSource = R"(// @NAME@: counts the matches that start (a hook), shows the count on the
// screen after a greeting that a setting holds (a drawable and a variable),
// and on its settings page.
#include <imgui.h>

#include <string>

#include "velmora/plugin.h"
#include "velmora/plugin_entry.h"

class @NAME@ final : public Velmora::Plugin::VelmoraPlugin, public Velmora::Plugin::PluginSettingsWindow {
public:
    void onLoad() override {
        cvarManagerPtr->log("@NAME@ loaded");
        // The variable is the host's: the drawable looks it up each frame.
        cvarManagerPtr->registerCvar("@LOWER@_greeting", "Hello", "What the line on the screen starts with");
        gameWrapperPtr->HookEvent("Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState",
                                  [this](const std::string&) {
                                      ++matches_;
                                      cvarManagerPtr->log("@NAME@ saw match " + std::to_string(matches_));
                                  });
        gameWrapperPtr->RegisterDrawable([this](CanvasWrapper canvas) { draw(canvas); });
    }

    void onUnload() override { cvarManagerPtr->log("@NAME@ unloaded"); }

    std::string settingsPageTitle() override { return "@NAME@"; }

    void useGuiContext(Velmora::Plugin::GuiContextHandle context) override {
        ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(context));
    }

    void drawSettingsPage() override { ImGui::Text("Matches since load: %d", matches_); }

private:
    void draw(CanvasWrapper canvas) {
        const CVarWrapper greeting = cvarManagerPtr->getCvar("@LOWER@_greeting");
        if (!greeting) return;
        canvas.SetPosition(Vector2F{1200.0f, 160.0f});
        canvas.SetColor(LinearColor{255.0f, 255.0f, 255.0f, 255.0f});
        canvas.DrawString(greeting.getStringValue() + ", matches: " + std::to_string(matches_), 2.0f, 2.0f);
    }

    int matches_ = 0;
};

// The display name; the version is the one CMakeLists.txt gives velmora_add_plugin.
VELMORA_PLUGIN(@NAME@, "@NAME@");
)";

// Each expectation is text that kSource produces: the load log, one log line per match start, and
// the page's count after two starts. A message changed in kSource must change here too.
constexpr const char* kCountsScenario = R"(# @NAME@ counts the matches that start, in the console and on its page.
expect console "@NAME@ loaded"
match-start
expect console "@NAME@ saw match 1"
match-start
expect console "@NAME@ saw match 2"
expect page "Matches since load: 2"
)";

// The first frame shows the variable's default greeting with a count of 0. After the setting
// changes and one match starts, the next frame carries both changes.
constexpr const char* kGreetsScenario = R"(# The line on the screen: the greeting the setting holds, then the count.
frame
expect overlay "Hello, matches: 0"
set @LOWER@_greeting Good luck
match-start
frame
expect overlay "Good luck, matches: 1"
expect value @LOWER@_greeting "Good luck"
)";

// Only @NAME@ and @LOWER@ occur here. Its 10 seconds match the cache default that kCMakeLists
// sets.
constexpr const char* kReadme = R"(# @NAME@

A Velmora plug-in: it counts the matches that start (a hook), draws a line on
the screen after a greeting that the variable `@LOWER@_greeting` holds (a
drawable and a setting), and shows the count on its settings page.
`scenarios/` holds its tests, played by `velmora-sim test`; `docs/sdk.md` of
the SDK describes everything used here.

`P` below is the folder the Velmora SDK is installed in (`cmake --install BUILD --prefix P`).

## Build and test on Linux

```sh
cmake -S . -B build -DCMAKE_PREFIX_PATH="$P"
cmake --build build                           # build/@NAME@.so
ctest --test-dir build --output-on-failure    # every scenario in scenarios/, then a 10 s check
"$P/bin/velmora-sim" play scenarios/counts_matches.scenario --plugin build/@NAME@.so
```

With no build type the plug-in builds as RelWithDebInfo; `-DCMAKE_BUILD_TYPE=Debug` keeps
the source paths for a debugger.

## Build and test for Windows

With the SDK installed from a Windows build (`P` again), MinGW-w64 and Wine:

```sh
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE="$P/lib/cmake/VelmoraSDK/mingw-w64-x86_64.cmake" \
      -DCMAKE_PREFIX_PATH="$P"
cmake --build build-win                       # build-win/@NAME@.dll
wineserver -p                                 # one Wine for the whole run
ctest --test-dir build-win --output-on-failure    # velmora-sim.exe under Wine
wineserver -k
```

## Next

Add hooks, variables and drawables in `src/@NAME@.cpp`, and a scenario in
`scenarios/` for each thing it should do: `expect console`, `expect overlay`,
`expect page` and `expect value` check what a player would see.

`@NAME@/check` runs `velmora-sim check` on the plug-in: random sequences of
everything a scenario can do, for `-D@NAME@_CHECK_SECONDS=S` seconds (10). A
fault it finds (a crash, an exception, a hang, a write outside the working
folder, a page that leaves Dear ImGui's stacks open, a slow call, memory that
grows with each reload) is written, shrunk, as a scenario in
`build/@NAME@-check-failures/`: play it with `velmora-sim play` to debug it.
)";

// Replaces every occurrence of each field in turn. The search resumes just past the inserted
// value, so a value is never scanned again. Example: name "MyPlugin" turns "@LOWER@_greeting" into
// "myplugin_greeting" and "velmora_add_plugin(@NAME@" into "velmora_add_plugin(MyPlugin".
std::string filled(std::string text, const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::pair<const char*, std::string> fields[] = {
        {"@NAME@", name}, {"@LOWER@", lower}, {"@API@", std::to_string(Plugin::kHostApiVersion)}};
    for (const auto& [field, value] : fields) {
        for (std::size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size())) {
            text.replace(at, std::string_view(field).size(), value);
        }
    }
    return text;
}

// Where the running velmora-sim's SDK is installed, when it is an installed one: bin/.. with the package.
std::string installedPrefix() {
    // An installed program sits at PREFIX/bin/velmora-sim, so two parent_path steps give PREFIX.
    // An empty executable path means the prefix is unknown.
    const std::string program = Program::executablePath();
    if (program.empty()) return {};
    const std::filesystem::path prefix = std::filesystem::path(program).parent_path().parent_path();
    std::error_code error;
    // Only a prefix holding the package's config file counts, so a program run from a build tree
    // yields empty. The error_code overload makes an unreadable path count as absent instead of
    // throwing.
    return std::filesystem::is_regular_file(prefix / "lib/cmake/VelmoraSDK/VelmoraSDKConfig.cmake", error)
               ? prefix.string()
               : std::string();
}

}  // namespace

// Limits the name to ASCII identifiers of 1 to 64 characters. "My_Plugin2" passes, while "2fast"
// (leading digit), "my-plugin" ('-') and names with accented letters are refused.
std::string badProjectName(const std::string& name) {
    const auto letter = [](unsigned char c) { return std::isalpha(c) != 0 && c < 0x80; };
    const auto letterOrDigit = [&](unsigned char c) { return letter(c) || (std::isdigit(c) != 0 && c < 0x80) || c == '_'; };
    if (name.empty() || name.size() > 64 || !letter(static_cast<unsigned char>(name[0])) ||
        !std::all_of(name.begin(), name.end(), [&](char c) { return letterOrDigit(static_cast<unsigned char>(c)); })) {
        return "a plug-in's name is a letter, then letters, digits or _ (at most 64): it names its class, its "
               "CMake target and its file";
    }
    return {};
}

// Relative paths with '/', in the order writeNewProject writes and reports them.
std::vector<std::pair<std::string, std::string>> newProjectFiles(const std::string& name) {
    return {
        {"CMakeLists.txt", filled(kCMakeLists, name)},
        {"src/" + name + ".cpp", filled(kSource, name)},
        {"scenarios/counts_matches.scenario", filled(kCountsScenario, name)},
        {"scenarios/greets_on_screen.scenario", filled(kGreetsScenario, name)},
        {"README.md", filled(kReadme, name)},
    };
}

// Stops at the first failure with one line on err; files already written stay in place.
int writeNewProject(const std::string& name, const std::string& dir, std::ostream& out, std::ostream& err) {
    namespace fs = std::filesystem;
    if (const std::string problem = badProjectName(name); !problem.empty()) {
        err << "velmora-sim: cannot make a project named \"" << name << "\": " << problem << '\n';
        return 1;
    }
    const fs::path folder = dir.empty() ? fs::path(name) : fs::path(dir);
    // Paths are shown with the separator the folder was given with (Windows' own would join in otherwise).
    const bool slashes = dir.find('\\') == std::string::npos;
    // With no backslash in dir, every path is shown with '/'. A dir given with backslashes is
    // shown in the path's native form.
    const auto shown = [slashes](const fs::path& path) { return slashes ? path.generic_string() : path.string(); };
    std::error_code error;
    // A folder of its own: nothing of the author's is ever written over or mixed in.
    const fs::file_status status = fs::symlink_status(folder, error);
    // symlink_status does not follow links, so a symbolic link at the folder's place is refused,
    // even one pointing to an empty folder.
    if (fs::exists(status) && (!fs::is_directory(status) || !fs::is_empty(folder, error))) {
        err << "velmora-sim: cannot make the project in " << shown(folder)
            << ": something stands there already (give a new or an empty folder)\n";
        return 1;
    }
    for (const fs::path& made : {folder, folder / "src", folder / "scenarios"}) {
        fs::create_directories(made, error);
        // create_directories also succeeds when the folder exists. The check after it refuses a
        // link or a file standing at src or scenarios.
        if (error || !fs::is_directory(fs::symlink_status(made, error))) {
            err << "velmora-sim: cannot make the folder " << shown(made) << ": "
                << (error ? error.message() : "something else stands there") << '\n';
            return 1;
        }
    }
    for (const auto& [file, contents] : newProjectFiles(name)) {
        const std::string path = shown(folder / file);
        bool created = false;
        const SafeFile::Result written = SafeFile::createNew(path, contents, created);
        // An ok result with created false means a file already stood there; it is reported, not
        // overwritten.
        if (!written.ok() || !created) {
            err << "velmora-sim: cannot write " << path << ": "
                << (written.ok() ? std::string("a file stands there already") : SafeFile::describe(written)) << '\n';
            return 1;
        }
        out << "wrote " << path << '\n';
    }
    // Without an installed prefix, the printed command shows SDK-PREFIX for the user to fill in.
    const std::string prefix = installedPrefix();
    const std::string build = shown(folder / "build");
    out << "next:\n"
        << "  cmake -S \"" << shown(folder) << "\" -B \"" << build << "\""
        << " -DCMAKE_PREFIX_PATH=\"" << (prefix.empty() ? std::string("SDK-PREFIX") : prefix) << "\"\n"
        << "  cmake --build \"" << build << "\"\n"
        << "  ctest --test-dir \"" << build << "\" --output-on-failure\n";
    return 0;
}

}  // namespace Velmora::Sim
