#pragma once

// What the copy that runs isolated work (isolated_run.h) tells the program
// over their pipe, the same on every system: records of a kind, a length
// (8 bytes, this machine's order: both ends are one program) and its bytes.
// The copy writes notes as the work goes on, then the result; the program
// reads whatever arrived before the copy ended, the last record maybe cut short.

#include <string>
#include <string_view>

#include "sim/platform/isolated_run.h"

namespace Velmora::Sim::Platform {

// One record of a note, as written on the pipe.
std::string noteRecord(std::string_view note);

// The record of a result, as written on the pipe.
std::string resultRecord(const IsolatedResult& result);

// Reads the records received into `outcome`: its last whole note and its
// result, when that arrived whole. Records cut short are ignored.
void readReport(std::string_view received, IsolatedOutcome& outcome);

}  // namespace Velmora::Sim::Platform
