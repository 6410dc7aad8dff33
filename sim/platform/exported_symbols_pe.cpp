/*
 * Reads a Windows library's file with plain file calls, not the loader, and turns what
 * Pe::readImage finds into the shared LibraryFile form. bytesOf reads a disk file whole. imageOf
 * first asks which file a loaded module came from, then reads and parses it. symbolsOf sorts the
 * exports by name so that LibraryFile::find can search them. libraryFacts turns the export
 * directory's name and the version resource into rows of cells.
 */
#include "sim/platform/exported_symbols.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/platform/demangled_name.h"
#include "sim/platform/pe_image.h"
#include "sim/platform/windows_text.h"

namespace Velmora::Sim {
namespace {

// A library's file larger than this is not read.
constexpr std::uint64_t kLargestFile = std::uint64_t{1} << 30;

// The file's bytes, read whole; empty with `problem` set when it cannot be.
std::vector<std::uint8_t> bytesOf(const std::wstring& path, std::string& problem) {
    // The share flags let the file be opened even while others hold it open for reading, writing
    // or deleting.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        problem = "cannot read the library's file: " + Windows::messageOf(GetLastError());
        return {};
    }
    LARGE_INTEGER size{};
    std::vector<std::uint8_t> bytes;
    // Only a disk file of at most 1 GiB is read. A pipe, a device or a larger file is refused
    // before any read.
    bool read = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) &&
                static_cast<std::uint64_t>(size.QuadPart) <= kLargestFile;
    if (read) {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
        for (std::size_t done = 0; read && done < bytes.size();) {
            DWORD got = 0;
            // ReadFile takes a DWORD count, so the file is read in chunks of at most 16 MiB. A
            // read of zero bytes before the end, as from a file that shrank, counts as failure, so
            // the loop cannot spin forever.
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 24));
            read = ReadFile(file, bytes.data() + done, want, &got, nullptr) && got > 0;
            done += got;
        }
    }
    CloseHandle(file);
    // problem is set on every failure. Callers test it rather than the vector, because an empty
    // file reads as an empty vector with no problem.
    if (!read) {
        problem = "cannot read the library's file";
        return {};
    }
    return bytes;
}

// The file the loaded library came from, read whole, then its tables.
std::optional<Pe::Image> imageOf(void* handle, std::string& problem) {
    if (handle == nullptr) {
        problem = "the library is not loaded";
        return std::nullopt;
    }
    // GetModuleFileNameW truncates to the buffer and returns its full size when the path does not
    // fit. The buffer therefore doubles, 260 then 520 and so on, until the returned length is
    // below it.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(handle), path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            problem = "the library's file is not known: " + Windows::messageOf(GetLastError());
            return std::nullopt;
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::vector<std::uint8_t> bytes = bytesOf(path, problem);
    // This check relies on `problem` arriving empty. A caller that passes text already in it gets
    // nullopt even after a good read.
    if (!problem.empty()) return std::nullopt;
    return Pe::readImage(bytes, problem);
}

std::vector<ExportedSymbol> symbolsOf(const Pe::Image& image) {
    std::vector<ExportedSymbol> exported;
    for (const Pe::Export& entry : image.exports) {
        // A forwarder lies in another library and gets no offset. Any other export is a function
        // when it lies in code, else an object.
        const char* kind = !entry.forwardedTo.empty() ? "forwarder" : entry.inCode ? "function" : "object";
        // PE gives no symbol sizes, so size stays 0.
        ExportedSymbol& symbol = exported.emplace_back(ExportedSymbol{entry.name, kind, demangledName(entry.name)});
        if (entry.forwardedTo.empty()) symbol.offset = entry.rva;
    }
    std::sort(exported.begin(), exported.end(),
              [](const ExportedSymbol& a, const ExportedSymbol& b) { return a.name < b.name; });
    return exported;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

std::optional<LibraryFile> readLibraryFile(const std::string& path, std::string& problem, bool& foreign) {
    // While foreign is true, a file that cannot be read at all is left for the system's loader to
    // explain.
    foreign = true;
    const std::vector<std::uint8_t> bytes = bytesOf(Windows::wide(path), problem);
    if (!problem.empty()) return std::nullopt;
    // Not even a DOS header: the system's loader says what it is not.
    foreign = bytes.size() < 2 || bytes[0] != 'M' || bytes[1] != 'Z';
    const std::optional<Pe::Image> image = Pe::readImage(bytes, problem);
    if (!image) return std::nullopt;
    LibraryFile library;
    library.symbols = symbolsOf(*image);
    for (const Pe::SectionExtent& section : image->sections) {
        // Each section's rva and size become a region measured from the load address, as holds
        // expects.
        library.regions.push_back({section.rva, section.size, section.readable, section.code});
    }
    return library;
}

std::vector<ExportedSymbol> exportedSymbols(void* handle, std::string& problem) {
    const std::optional<Pe::Image> image = imageOf(handle, problem);
    if (!image) return {};
    return symbolsOf(*image);
}

std::vector<LibraryFacts> libraryFacts(void* handle, std::string& problem) {
    const std::optional<Pe::Image> image = imageOf(handle, problem);
    if (!image) return {};
    std::vector<LibraryFacts> facts;
    // The name is quoted so that an empty or spaced name still shows plainly.
    facts.push_back({"library file", {{"export directory", quoted(image->exportName)}}});
    if (image->version) {
        LibraryFacts version{"version resource", {}};
        version.rows.push_back({"FileVersion (fixed)", Pe::versionText(image->version->fileVersion)});
        version.rows.push_back({"ProductVersion (fixed)", Pe::versionText(image->version->productVersion)});
        // The key of the string table the strings below came from, shown unquoted.
        version.rows.push_back({"string table", image->version->stringTableKey});
        for (const auto& [key, value] : image->version->strings) version.rows.push_back({key, quoted(value)});
        facts.push_back(std::move(version));
    } else {
        // A library without a version resource still gets the table, with a single row saying so.
        facts.push_back({"version resource", {{"none"}}});
    }
    return facts;
}

}  // namespace Velmora::Sim
