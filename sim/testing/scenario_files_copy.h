#pragma once

// A scenario's NAME.files folder, copied into the fresh working folder that
// `velmora-sim test` plays it in. The copy is a sandbox: it holds files and
// folders only, so that nothing the play does through it reaches outside.

#include <filesystem>
#include <string>
#include <string_view>

namespace Velmora::Sim {

// Copies the folder `files` into `folder`. A link in it is copied as what it
// names, when that is inside `files` (a link to a folder beside, a relative
// `sub -> ../real`); a link to outside, to nothing, or to a folder that holds
// it is refused, as are a `files` that is itself a link, fifos, sockets and
// devices. Holes in files stay holes; the data copied is bounded. Returns an
// empty text, or the one line that says what was refused and why, every name
// in it shown by shownName.
std::string copyScenarioFiles(const std::filesystem::path& files, const std::filesystem::path& folder);

// A name as a report line shows it: control characters written as \n, \t,
// \r or \xNN, so that no name can begin a line of its own.
std::string shownName(std::string_view name);

}  // namespace Velmora::Sim
