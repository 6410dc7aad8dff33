#pragma once

// The running program as its system gives it: its arguments (UTF-8 on every
// system), where its file is, and its standard streams.

#include <string>
#include <vector>

namespace Velmora::Sim::Program {

// The command line's arguments as UTF-8, the program's name first. POSIX
// hands them over as they are; Windows' own wide command line is converted,
// so that a path in any script arrives whole.
std::vector<std::string> arguments(int argc, char** argv);

// The program's own file, as an absolute path; empty when the system does not say.
std::string executablePath();

// The folder of the fonts the screen draws with (DejaVu Sans, fonts-dejavu-core),
// ending in a separator: the system's own on Linux; on Windows "fonts" beside
// the program, where the build puts them.
std::string fontFolder();

// Standard output and error carry the bytes written, as they are: no line
// ends are translated (Windows' text mode would write CR LF).
void useBinaryStandardStreams();

// Whether standard output is a terminal (a person watching), not a file or a pipe.
bool standardOutputIsTerminal();

}  // namespace Velmora::Sim::Program
