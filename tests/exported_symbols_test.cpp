// The symbols a loaded library exports, read from the library as it is mapped.
// (Quellix's own list is checked where `info` prints it.)
#include "sim/platform/exported_symbols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/platform/dynamic_library.h"

using Velmora::Sim::exportedSymbols;

namespace {

// Each symbol as "name kind readable".
std::vector<std::string> listed(const std::string& path) {
    std::string error;
    void* library = Velmora::Sim::DynamicLibrary::open(path, error);
    EXPECT_NE(library, nullptr) << error;
    std::string problem;
    std::vector<std::string> lines;
    for (const auto& symbol : exportedSymbols(library, problem)) {
        lines.push_back(symbol.name + " " + symbol.kind + (symbol.readable.empty() ? "" : " " + symbol.readable));
    }
    EXPECT_EQ(problem, "");
    if (library != nullptr) Velmora::Sim::DynamicLibrary::close(library);
    return lines;
}

TEST(ExportedSymbols, EveryKindFromEitherHashTableAndNothingHiddenOrImported) {
    const std::vector<std::string> expected{
        "_ZN7fixture5twiceEi function fixture::twice(int)",
        "exportedFunction function",
        "exportedObject object",
        "exportedPerThread thread-local",
        "protectedFunction function",
        "weakFunction function",
    };
    EXPECT_EQ(listed(FIXTURE_SYMBOLS_GNU), expected);
    EXPECT_EQ(listed(FIXTURE_SYMBOLS_SYSV), expected);
}

TEST(ExportedSymbols, AHandleThatIsNoLoadedLibraryGivesAReason) {
    std::string problem;
    EXPECT_TRUE(exportedSymbols(nullptr, problem).empty());
    EXPECT_EQ(problem, "the library is not loaded");
}

}  // namespace
