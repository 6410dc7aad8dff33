#pragma once

#include <string>
#include <string_view>

// Replaces the file at `path` with `contents` so that, whatever happens
// meanwhile (a crash, a full disk, a kill), the file is either the old one or
// the new one, whole: the contents go to a temporary file in the same folder,
// are synced, and the temporary file is renamed over `path`. On failure the
// old file is untouched and false is returned.
bool replaceFileAtomically(const std::string& path, std::string_view contents);

// The whole file, or false when it cannot be opened or read.
bool readWholeFile(const std::string& path, std::string& contents);
