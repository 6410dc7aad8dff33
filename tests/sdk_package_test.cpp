// The SDK as an outside author gets it: this build installed into a temporary
// prefix, the prefix moved elsewhere, and the moved package used from there to
// build plug-ins and programs out of tree and to run them in the installed
// velmora-sim.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class SdkPackageTest : public ::testing::Test {
protected:
    // Installs the SDK into a staging prefix and moves it to `prefix`.
    void SetUp() override {
        const fs::path staged = dir.path() / "staged";
        const Outcome install = run(cmake() + " --install " + quoted(SDK_BUILD_DIR) + " --prefix " + quoted(staged));
        ASSERT_EQ(install.status, 0) << install.out << install.err;
        fs::rename(staged, prefix);
        ASSERT_FALSE(fs::exists(staged));
    }

    // Runs a shell command in the test's folder, its output in files.
    Outcome run(const std::string& command) {
        const std::string out = dir.file("stdout");
        const std::string err = dir.file("stderr");
        const int status = std::system(("cd " + quoted(dir.path().string()) + " && " + command + " >" + quoted(out) +
                                        " 2>" + quoted(err))
                                           .c_str());
        return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFileBytes(out), readFileBytes(err)};
    }

    static std::string cmake() { return quoted(SDK_CMAKE_COMMAND); }

    // Configures the project in `source` against the moved package, with more options when given.
    Outcome configureAgainstPackage(const std::string& source, const std::string& name, const std::string& more = "") {
        const fs::path build = dir.path() / name;
        return run(cmake() + " -S " + quoted(source) + " -B " + quoted(build) + " -G " + quoted(SDK_CMAKE_GENERATOR) +
                   " -DCMAKE_CXX_COMPILER=" + quoted(SDK_CXX_COMPILER) + " -DCMAKE_PREFIX_PATH=" + quoted(prefix) +
                   " -DCMAKE_EXPORT_COMPILE_COMMANDS=ON " + more);
    }

    // Configures and builds it; what the configuration said is kept in `configured`.
    Outcome buildAgainstPackage(const std::string& source, const std::string& name, const std::string& more = "") {
        configured = configureAgainstPackage(source, name, more);
        if (configured.status != 0) return configured;
        return run(cmake() + " --build " + quoted(dir.path() / name));
    }

    // The compiler's command for the source file whose name ends with `file`, from compile_commands.json
    // (one field a line, the command just before the file).
    std::string compileCommandOf(const std::string& build, const std::string& file) {
        std::string command;
        for (const std::string& line : linesOf(readFileBytes(dir.file(build + "/compile_commands.json")))) {
            if (line.find("\"command\": ") != std::string::npos) command = line;
            if (line.find("\"file\": ") != std::string::npos && line.find(file + "\"") != std::string::npos) {
                return command;
            }
        }
        return {};
    }

    Outcome sim(const std::string& arguments) { return run(quoted((prefix / "bin/velmora-sim").string()) + " " + arguments); }

    // The names a library exports, sorted.
    std::vector<std::string> definedExports(const fs::path& library) {
        const Outcome nm = run("nm -D --defined-only " + quoted(library.string()));
        EXPECT_EQ(nm.status, 0) << nm.err;
        std::vector<std::string> names;
        for (const std::string& line : linesOf(nm.out)) {
            std::istringstream fields(line);
            std::string address, kind, name;
            fields >> address >> kind >> name;
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
    fs::path prefix = dir.path() / "moved";
    Outcome configured;
};

TEST_F(SdkPackageTest, InstalledTreeIsCompleteAndWorksWhereverItIsMoved) {
    for (const char* file : {"include/velmora/plugin.h", "include/velmora/plugin_entry.h",
                             "include/velmora/cvar_wrappers.h", "include/velmora/game_wrappers.h",
                             "include/velmora/canvas_wrapper.h",
                             "include/velmora/export.h", "include/velmora/host.h", "include/velmora/safe_file.h",
                             "lib/libpluginsdk.so", "lib/libvelmora_safe_file.a",
                             "lib/velmora/plugins/Quellix.so", "bin/velmora-sim", "bin/velmora-sim-live",
                             "lib/cmake/VelmoraSDK/VelmoraSDKConfig.cmake",
                             "lib/cmake/VelmoraSDK/VelmoraSDKConfigVersion.cmake",
                             "lib/cmake/VelmoraSDK/VelmoraSDKTargets.cmake",
                             "lib/cmake/VelmoraSDK/VelmoraPlugin.cmake", "lib/cmake/VelmoraSDK/velmora_plugin.map"}) {
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    }
    // Nothing else: docs/sdk.md lists every file an install puts in the prefix.
    std::set<std::string> installed;
    for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
        if (entry.is_directory()) continue;
        std::string path = entry.path().lexically_relative(prefix).string();
        path = std::regex_replace(path, std::regex("objects-[^/]+/"), "objects-CONFIG/");
        installed.insert(std::regex_replace(path, std::regex("Targets-[a-z]+[.]cmake$"), "Targets-CONFIG.cmake"));
    }
    EXPECT_EQ(installed, (std::set<std::string>{
                             "bin/Quellix.so",
                             "bin/velmora-sim",
                             "bin/velmora-sim-live",
                             "include/velmora/canvas_wrapper.h",
                             "include/velmora/cvar_wrappers.h",
                             "include/velmora/export.h",
                             "include/velmora/game_wrappers.h",
                             "include/velmora/host.h",
                             "include/velmora/plugin.h",
                             "include/velmora/plugin_entry.h",
                             "include/velmora/safe_file.h",
                             "lib/cmake/VelmoraSDK/PathMaps.cmake",
                             "lib/cmake/VelmoraSDK/VelmoraPlugin.cmake",
                             "lib/cmake/VelmoraSDK/VelmoraSDKConfig.cmake",
                             "lib/cmake/VelmoraSDK/VelmoraSDKConfigVersion.cmake",
                             "lib/cmake/VelmoraSDK/VelmoraSDKTargets-CONFIG.cmake",
                             "lib/cmake/VelmoraSDK/VelmoraSDKTargets.cmake",
                             "lib/cmake/VelmoraSDK/mingw-w64-x86_64.cmake",
                             "lib/cmake/VelmoraSDK/velmora_plugin.map",
                             "lib/cmake/VelmoraSDK/velmora_version.rc.in",
                             "lib/libpluginsdk.so",
                             "lib/libvelmora_safe_file.a",
                             "lib/velmora/objects-CONFIG/velmora_plugin_base/plugin_base/plugin_base.cpp.o",
                             "lib/velmora/plugins/Quellix.so",
                             "lib/velmora/plugins/QuellixTrends.so",
                         }));

    // Both plug-ins carry the safe-file library inside: nothing of it is imported from the host.
    for (const char* plugin : {"lib/velmora/plugins/Quellix.so", "lib/velmora/plugins/QuellixTrends.so"}) {
        const Outcome imported = run("nm -D --undefined-only " + quoted((prefix / plugin).string()));
        ASSERT_EQ(imported.status, 0) << imported.err;
        EXPECT_FALSE(imported.out.empty()) << "nm lists what " << plugin << " imports";
        EXPECT_EQ(imported.out.find("SafeFile"), std::string::npos) << plugin << " imports:\n" << imported.out;
    }

    // The program's default plug-in is Quellix.so beside it: a link that moves with the tree.
    ASSERT_TRUE(fs::is_symlink(prefix / "bin/Quellix.so"));
    EXPECT_TRUE(fs::read_symlink(prefix / "bin/Quellix.so").is_relative());

    // Nothing in the package names the staging prefix or this build tree.
    for (const auto& entry : fs::directory_iterator(prefix / "lib/cmake/VelmoraSDK")) {
        const std::string text = readFileBytes(entry.path().string());
        EXPECT_EQ(text.find((dir.path() / "staged").string()), std::string::npos) << entry.path();
        EXPECT_EQ(text.find(SDK_BUILD_DIR), std::string::npos) << entry.path();
    }

    // The moved program finds the moved pluginsdk, and plays with its default plug-in.
    const Outcome ldd = run("ldd " + quoted((prefix / "bin/velmora-sim").string()));
    const std::string found = "libpluginsdk.so => ";
    const std::size_t at = ldd.out.find(found);
    ASSERT_NE(at, std::string::npos) << ldd.out;
    const std::string resolved = ldd.out.substr(at + found.size(), ldd.out.find(" (", at) - at - found.size());
    EXPECT_EQ(fs::weakly_canonical(resolved), fs::canonical(prefix / "lib/libpluginsdk.so")) << ldd.out;
    writeFileBytes(dir.file("short.scenario"), "mode online\nmatch-start\n");
    const Outcome played = sim("play short.scenario");
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.out, "[console] Quellix loaded!!\n[console] Match Has Started\n[console] Quellix Out!\n");
    // velmora-sim finds its moved live program, which starts there (its command line is checked first).
    const Outcome live = sim("live --size 1x1");
    EXPECT_EQ(live.status, 2);
    EXPECT_TRUE(live.err.starts_with("velmora-sim: --size takes WxH from 320x180")) << live.err;
}

TEST_F(SdkPackageTest, ExamplePluginBuiltOutOfTreeRunsInTheInstalledHost) {
    // The example's check runs a minute in CI's sdk-example; here a moment shows that it runs.
    const Outcome built = buildAgainstPackage(HELLO_PLUGIN_DIR, "hello", "-DHELLO_CHECK_SECONDS=2");
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    const fs::path library = dir.path() / "hello/HelloPlugin.so";
    ASSERT_TRUE(fs::is_regular_file(library));

    // Exactly the plug-in boundary, as Quellix exports it.
    const std::vector<std::string> boundary{
        "_ZN7Velmora6Plugin13VelmoraPlugin6onLoadEv",   "_ZN7Velmora6Plugin13VelmoraPlugin8onUnloadEv",
        "_ZN7Velmora6Plugin13VelmoraPluginC1EOS1_",     "_ZN7Velmora6Plugin13VelmoraPluginC1ERKS1_",
        "_ZN7Velmora6Plugin13VelmoraPluginC1Ev",        "_ZN7Velmora6Plugin13VelmoraPluginC2EOS1_",
        "_ZN7Velmora6Plugin13VelmoraPluginC2ERKS1_",    "_ZN7Velmora6Plugin13VelmoraPluginC2Ev",
        "_ZN7Velmora6Plugin13VelmoraPluginD1Ev",        "_ZN7Velmora6Plugin13VelmoraPluginD2Ev",
        "_ZN7Velmora6Plugin13VelmoraPluginaSEOS1_",     "_ZN7Velmora6Plugin13VelmoraPluginaSERKS1_",
        "deleteMe",
        "exports",
        "getPlugin",
    };
    EXPECT_EQ(definedExports(library), boundary);
    EXPECT_EQ(definedExports(prefix / "lib/velmora/plugins/Quellix.so"), boundary);

    const Outcome info = sim("info " + quoted(library.string()));
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.err, "");
    std::vector<std::string> lines = linesOf(info.out);
    ASSERT_GT(lines.size(), 4u) << info.out;
    // Relative to the plug-in's project: no folder it was built in stays in the binary.
    EXPECT_EQ(lines[4], "  sourceFile      \"hello_plugin.cpp\"");
    lines.erase(lines.begin() + 4);
    // The exported symbols as info reads them from the loaded library: the names nm finds in the file.
    const auto symbolsAt = std::find(lines.begin(), lines.end(), "exported symbols (15):");
    ASSERT_NE(symbolsAt, lines.end()) << info.out;
    ASSERT_GE(lines.end() - symbolsAt, 16);
    std::vector<std::string> listedNames;
    for (auto row = symbolsAt + 1; row != symbolsAt + 16; ++row) {
        std::istringstream fields(*row);
        std::string name;
        fields >> name;
        listedNames.push_back(name);
    }
    EXPECT_EQ(listedNames, boundary);
    lines.erase(symbolsAt, symbolsAt + 16);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "plug-in " + library.string(),
                         "record:",
                         "  hostApiVersion  95",
                         "  reserved0       0",
                         "  classLabel      \"HelloPlugin\"",
                         "  displayName     \"Hello Plugin\"",
                         "  versionLabel    \"1.0.0\"",
                         "  kindFlags       1",
                         "  reserved1       0",
                         "  createEntry     getPlugin",
                         "  releaseEntry    deleteMe",
                         "settings page: \"Hello\"",
                         "console (1):",
                         "  Hello from HelloPlugin",
                         "variables (1):",
                         "  name            value    default  min  max  searchable  saved  on change  description",
                         "  hello_greeting  \"Hello\"  \"Hello\"  -    -    yes         yes    0          "
                         "\"What the overlay line starts with\"",
                         "hooks (1):",
                         "  1  HookEvent  \"Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState\"",
                         "drawables (1):",
                         "  1  by \"Hello Plugin\"",
                         "console at unload (1):",
                         "  Goodbye from HelloPlugin",
                     }));

    // Its scenarios are its tests, through velmora_add_scenario_tests, and its check one more.
    const Outcome tested = run("ctest --test-dir hello");
    EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
    EXPECT_NE(tested.out.find("100% tests passed, 0 tests failed out of 3"), std::string::npos) << tested.out;

    const Outcome played = sim("play " + quoted(std::string(HELLO_PLUGIN_DIR) + "/scenarios/hello.scenario") + " --plugin " +
                               quoted(library.string()) + " --workdir " + quoted(dir.path().string()));
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.err, "");
    EXPECT_EQ(played.out,
              "[console] Hello from HelloPlugin\n"
              "[overlay] (1200, 120) scale 2 \"Hello, matches seen: 0\"\n"
              "[console] HelloPlugin saw match 1\n"
              "[overlay] (1200, 120) scale 2 \"Hello, matches seen: 1\"\n"
              "[console] HelloPlugin saw match 2\n"
              "[overlay] (1200, 120) scale 2 \"Good luck, matches seen: 2\"\n"
              "[page] == Hello ==\n"
              "[page] Matches seen since load: 2\n"
              "[console] Goodbye from HelloPlugin\n");

    // Beside the installed Quellix: both hooks fire in load order, both pages show, the last loaded goes first.
    // A folder of its own: the last play's velmora.cfg would greet otherwise.
    std::filesystem::create_directories(dir.path() / "both");
    const Outcome both = sim("play " + quoted(std::string(HELLO_PLUGIN_DIR) + "/scenarios/hello.scenario") + " --plugin " +
                             quoted((prefix / "bin/Quellix.so").string()) + " --plugin " + quoted(library.string()) +
                             " --workdir " + quoted((dir.path() / "both").string()));
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.err, "");
    EXPECT_TRUE(both.out.starts_with("[console] Quellix loaded!!\n[console] Hello from HelloPlugin\n")) << both.out;
    EXPECT_NE(both.out.find("[console] Match Has Started\n[console] HelloPlugin saw match 2\n"), std::string::npos);
    const std::size_t quellixPage = both.out.find("[page] == Quellix ==\n");
    const std::size_t helloPage = both.out.find("[page] == Hello ==\n[page] Matches seen since load: 2\n");
    EXPECT_NE(quellixPage, std::string::npos) << both.out;
    EXPECT_NE(helloPage, std::string::npos) << both.out;
    EXPECT_LT(quellixPage, helloPage);
    EXPECT_TRUE(both.out.ends_with("[console] Goodbye from HelloPlugin\n[console] Quellix Out!\n")) << both.out;
}

// velmora-sim new: the project it writes configures, builds and passes its own tests as written.
TEST_F(SdkPackageTest, NewProjectBuildsAndPassesItsTestsAsWritten) {
    const Outcome made = sim("new FirstPlugin " + quoted(dir.file("first")));
    ASSERT_EQ(made.status, 0) << made.err;
    // The next steps name this installed SDK.
    EXPECT_NE(made.out.find("-DCMAKE_PREFIX_PATH=\"" + prefix.string() + "\""), std::string::npos) << made.out;
    const Outcome built = buildAgainstPackage(dir.file("first"), "first-build");
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    EXPECT_EQ(configured.err, "") << "no warning";
    const Outcome tested = run("ctest --test-dir first-build --output-on-failure");
    EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
    EXPECT_NE(tested.out.find("100% tests passed, 0 tests failed out of 3"), std::string::npos) << tested.out;
    const Outcome info = sim("info " + quoted(dir.file("first-build/FirstPlugin.so")));
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("  versionLabel    \"0.1.0\"\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("settings page: \"FirstPlugin\"\n"), std::string::npos) << info.out;
}

// The version check, every header on its own, Velmora::sdk in a host program,
// the entry-point macro's refusal to let an exception out, scenarios as CTest
// tests of the plug-in a project builds (alone and beside other plug-ins), the
// version given once, and what a plug-in carries of the machine it was built on.
TEST_F(SdkPackageTest, OutsideProjectsGetHeadersTargetsAndSafeEntryPoints) {
    const Outcome built = buildAgainstPackage(SDK_CONSUMER_DIR, "consumer");
    ASSERT_EQ(built.status, 0) << built.out << built.err;

    const Outcome host = run(quoted(dir.file("consumer/sdk_host")));
    EXPECT_EQ(host.status, 0) << host.err;
    EXPECT_EQ(host.out, "page: Greeter\nloaded\nhooked Function TAGame.Car_TA.SetVehicleInput\n");

    // One test per scenario, named by its path under the folder, played against the plug-in built there;
    // a scenario's files are copied in, and are no test themselves.
    // A folder with no scenario yet is a warning, not an error.
    EXPECT_NE(configured.err.find("velmora_add_scenario_tests(PadCounter none_yet): no *.scenario in"), std::string::npos)
        << configured.err;
    const Outcome listed = run("ctest --test-dir consumer -N");
    EXPECT_NE(listed.out.find("Total Tests: 3\n"), std::string::npos) << listed.out;
    // PLUGINS: a target's file and a path, loaded in that order, then the plug-in tested.
    const Outcome shown = run("ctest --test-dir consumer -N -V -R three_plugins");
    EXPECT_NE(shown.out.find(" \"--plugin\" \"" + (prefix / "lib/velmora/plugins/Quellix.so").string() +
                             "\" \"--plugin\" \"" + (prefix / "lib/velmora/plugins/QuellixTrends.so").string() +
                             "\" \"--plugin\" \"" + dir.file("consumer/PadCounter.so") + "\""),
              std::string::npos)
        << shown.out;
    const Outcome tested = run("ctest --test-dir consumer --output-on-failure");
    EXPECT_NE(tested.status, 0);
    EXPECT_NE(tested.out.find("PadCounter/holds ...."), std::string::npos) << tested.out;
    EXPECT_NE(tested.out.find("PadCounter/three_plugins ...."), std::string::npos) << tested.out;
    EXPECT_NE(tested.out.find("67% tests passed, 1 tests failed out of 3"), std::string::npos) << tested.out;
    const std::string scenarios = std::string(SDK_CONSUMER_DIR) + "/scenarios";
    EXPECT_NE(tested.out.find("FAIL " + scenarios + "/nested/fails.scenario\n" + scenarios +
                              "/nested/fails.scenario:2: expected console \"big pads: 2\", got \"big pads: 1\", the only "
                              "console line since the start\n0 passed, 1 failed\n"),
              std::string::npos)
        << tested.out;
    std::vector<std::string> failed;  // ctest's closing list: "  2 - NAME (Failed)"
    for (const std::string& line : linesOf(tested.out)) {
        std::smatch name;
        if (std::regex_search(line, name, std::regex(R"(\d+ - (\S+) \(Failed\))"))) failed.push_back(name[1]);
    }
    EXPECT_EQ(failed, std::vector<std::string>{"PadCounter/nested/fails"}) << tested.out;

    const std::string throwing = dir.file("consumer/ThrowingPlugin.so");
    const Outcome refused = sim("info " + quoted(throwing));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "velmora-sim: " + throwing + " is not a usable plug-in: createEntry gave no plug-in object\n");

    // The version velmora_add_plugin was given is the record's, through VELMORA_PLUGIN without one.
    const Outcome info = sim("info " + quoted(dir.file("consumer/PadCounter.so")));
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("  versionLabel    \"0.1.2\"\n"), std::string::npos) << info.out;

    // Nothing of the machine it was built on goes with a plug-in.
    const Outcome dynamic = run("readelf -d " + quoted(dir.file("consumer/PadCounter.so")));
    ASSERT_EQ(dynamic.status, 0) << dynamic.err;
    std::vector<std::string> needed;
    for (const std::string& line : linesOf(dynamic.out)) {
        EXPECT_EQ(line.find("PATH"), std::string::npos) << "no run path: " << line;
        std::smatch library;
        if (std::regex_search(line, library, std::regex(R"(\(NEEDED\).*\[(.*)\])"))) needed.push_back(library[1]);
    }
    // pluginsdk, which the host has loaded, and the system's C and C++ run-time libraries (a sanitizer
    // build's package passes its sanitizers' on): no libstb.
    for (const std::string& library : needed) {
        EXPECT_TRUE(std::regex_match(library,
                                     std::regex(R"(libpluginsdk\.so|lib(stdc\+\+|m|gcc_s|c|asan|ubsan)\.so\.\d+)")))
            << library;
    }
    EXPECT_NE(std::find(needed.begin(), needed.end(), "libpluginsdk.so"), needed.end());

    // With no build type a plug-in builds as RelWithDebInfo; a Debug build keeps the paths a debugger needs.
    const std::string source = std::string(SDK_CONSUMER_DIR) + "/";
    const std::string released = compileCommandOf("consumer", "pad_counter.cpp");
    ASSERT_FALSE(released.empty());
    EXPECT_NE(released.find(" -O2 "), std::string::npos) << released;
    EXPECT_NE(released.find(" -g "), std::string::npos) << released;
    EXPECT_NE(released.find("-fdebug-prefix-map=" + source + "="), std::string::npos) << released;

    const Outcome debug = configureAgainstPackage(SDK_CONSUMER_DIR, "debug", "-DCMAKE_BUILD_TYPE=Debug");
    ASSERT_EQ(debug.status, 0) << debug.err;
    const std::string debugged = compileCommandOf("debug", "pad_counter.cpp");
    ASSERT_FALSE(debugged.empty());
    EXPECT_NE(debugged.find(" -g "), std::string::npos) << debugged;
    EXPECT_EQ(debugged.find(" -O2 "), std::string::npos) << debugged;
    EXPECT_EQ(debugged.find("prefix-map"), std::string::npos) << debugged;
}

}  // namespace
