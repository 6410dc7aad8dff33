// The texts `expect` lines look for: a star for any run, `\*` for a star.
#include "sim/scenario/text_pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Velmora::Sim::Scenario::readTextPattern;
using Velmora::Sim::Scenario::TextPattern;

namespace {

TextPattern patternOf(const std::string& written) {
    std::string_view rest;
    std::string problem;
    const auto pattern = readTextPattern(written, rest, problem);
    EXPECT_TRUE(pattern.has_value()) << written << ": " << problem;
    EXPECT_EQ(rest, "") << written;
    return pattern.value_or(TextPattern{});
}

TEST(TextPattern, StarsMatchAnyRunAndEscapedStarsOnlyAStar) {
    struct Case {
        std::string written;  // as a scenario writes it
        std::string text;
        bool matches;
    };
    const std::vector<Case> cases{
        {R"("Match Has Started")", "Match Has Started", true},
        {R"("Match Has Started")", "Match Has Started!", false},
        {R"("Match Has Started")", "Match Has", false},
        {R"("")", "", true},
        {R"("")", " ", false},
        {R"("*")", "", true},
        {R"("*")", "anything at all", true},
        {R"("Averages From Past * Games - Boost Used: *")", "Averages From Past 4 Games - Boost Used: 45.8", true},
        {R"("Averages From Past * Games - Boost Used: *")", "Averages From Wins - Games 1 - Boost Used: 4", false},
        {R"("*Pads: 1")", "Total Big Pads: 1", true},
        {R"("*Pads: 1")", "Total Big Pads: 10", false},
        {R"("a*b*c")", "abc", true},
        {R"("a*b*c")", "a-c-b", false},
        {R"("a*a")", "a", false},      // the two pieces may not share the one byte
        {R"("a*a")", "aa", true},
        {R"("ab*bc")", "abc", false},
        {R"("**x")", "x", true},
        // \* is a star itself; \\ a backslash, so \\* is a backslash and then any run.
        {R"("5 \* 3")", "5 * 3", true},
        {R"("5 \* 3")", "5 x 3", false},
        {R"("\*")", "*", true},
        {R"("\*")", "", false},
        {R"("C:\\*")", R"(C:\stats)", true},
        {R"("C:\\*")", "C:/stats", false},
        // Other escapes read as in any quoted text, a star among them or not.
        {R"("say \"hi\"*")", R"(say "hi" twice)", true},
        {R"("tab\there*")", "tab\there too", true},
        {R"("\x2a")", "*", true},       // a byte written in hexadecimal is never a wildcard
        {R"("\x2a")", "anything", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(patternOf(c.written).matches(c.text), c.matches) << c.written << " on \"" << c.text << '"';
    }
}

TEST(TextPattern, KeepsWhatWasWrittenAndWhatFollowsIt) {
    std::string_view rest;
    std::string problem;
    const std::string line = R"("Total * Pads: \*" same-as x)";
    const auto pattern = readTextPattern(line, rest, problem);
    ASSERT_TRUE(pattern.has_value()) << problem;
    EXPECT_EQ(pattern->written, R"("Total * Pads: \*")");
    EXPECT_EQ(pattern->pieces, (std::vector<std::string>{"Total ", " Pads: *"}));
    EXPECT_EQ(rest, " same-as x");

    EXPECT_FALSE(readTextPattern("Total", rest, problem).has_value());
    EXPECT_EQ(problem, "a quoted text must start with \"");
    EXPECT_FALSE(readTextPattern(R"("Total \*)", rest, problem).has_value());
    EXPECT_EQ(problem, "a quoted text has no closing \"");
}

}  // namespace
