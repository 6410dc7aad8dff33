#pragma once

// velmora-sim new NAME [DIR]: a plug-in project to start from, written where
// nothing stands yet. The project builds NAME.so (NAME.dll) against the
// installed VelmoraSDK package with a hook, a setting, a drawable and a
// settings page, and two scenarios that test them through ctest.

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace Velmora::Sim {

// The project's files, as paths relative to its folder and their contents.
// NAME is the plug-in's class, target and file name.
std::vector<std::pair<std::string, std::string>> newProjectFiles(const std::string& name);

// Empty when NAME can name a class, a CMake target and a file, else why not.
std::string badProjectName(const std::string& name);

// Writes the project into DIR (default: NAME in the working folder), which
// must be missing or an empty folder; no file is ever replaced. Prints each
// file written and the commands that build and test it. The exit status: 0,
// or 1 with one line on `err` when nothing or not everything could be written.
int writeNewProject(const std::string& name, const std::string& dir, std::ostream& out, std::ostream& err);

}  // namespace Velmora::Sim
