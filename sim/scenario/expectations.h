#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/scenario/scenario.h"
#include "velmora/host.h"

namespace Velmora::Sim::Scenario {

// The checks of `expect` lines (Expect in scenario.h) on what the player
// gathered. Each returns an empty string when the expectation holds, else the
// failure: "expected EXPECTED, got WHAT", EXPECTED as the line wrote it and
// WHAT what was there instead: the nearest text (the one that agrees with the
// pattern's start and end the longest), or why there was none.

// What a text of the candidates is called in a message, one and many:
// {"console line since the start", "console lines since the start"}.
struct CandidateNames {
    std::string one;
    std::string many;
};

// One of `candidates` (console lines, lines of the pages, texts of the frame,
// labels on screen) matches the expectation's pattern; `found`, when given, is
// set to the place of the first that does. `none` says what was there when
// there are no candidates ("no console line since the start").
// The candidates are views of texts the caller keeps: a check copies none of them.
std::string expectAmong(const Expect& expect, const std::vector<std::string_view>& candidates,
                        const CandidateNames& names, std::string_view none, std::size_t* found = nullptr);

// None of `candidates` matches: the failure names the first that does.
std::string expectNoneAmong(const Expect& expect, const std::vector<std::string_view>& candidates);

// Value and Missing, on the variable of that name or null when the host has none.
std::string expectVariable(const Expect& expect, const Host::CvarEntry* variable);

// FileLine, SameFile and NoFile, on the file at `expect.subject` from the
// working folder. Only a regular file is read, streamed, without waiting on
// what stands at the name; a line longer than 1 MiB is matched by its first
// MiB.
std::string expectFile(const Expect& expect);

}  // namespace Velmora::Sim::Scenario
