/*
 * Writes the text report for one loaded plug-in: a heading, its published record, its
 * settings-page title, the console lines from its start, and then the variables, hooks and
 * drawables it registered in the shared host, followed by facts from its library file and its
 * exported symbols. The registrations are filtered by the plug-in's owner id, so each report shows
 * only its own plug-in even when several share the host. Every table goes through writeTable,
 * which pads each column to its widest cell. An entry point is named by matching its address,
 * taken relative to the library's load address, against the offsets of the exported functions.
 */
#include "sim/info/plugin_info.h"

#include "sim/platform/exported_symbols.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <fmt/format.h>
#include <string>
#include <vector>

namespace Velmora::Sim {
namespace {

std::string quoted(const std::optional<std::string>& text) {
    // A missing string prints as a bare null and a present one in quotes, so an empty label ("")
    // can be told from an absent one.
    return text ? fmt::format("\"{}\"", *text) : std::string("null");
}

// The exported name of an entry point, found the way a debugger would: the
// function its library's file exports at that place.
std::string entryName(const LoadedPlugin& plugin, const void* entry) {
    if (!entry) return "null";
    const auto address = reinterpret_cast<std::uintptr_t>(entry);
    for (const ExportedSymbol& symbol : plugin.symbols) {
        // The check `address >= plugin.loadAddress` keeps the unsigned subtraction from wrapping.
        // Only function symbols with a known offset can match, and the first in list order wins.
        // For example, with loadAddress 0x1000 an entry at 0x1230 matches the function exported at
        // offset 0x230.
        if (symbol.kind == "function" && symbol.offset && address >= plugin.loadAddress &&
            *symbol.offset == address - plugin.loadAddress) {
            return symbol.name;
        }
    }
    // The address is not null, but no exported function starts exactly there, for example inside a
    // function or outside the library.
    return "(an unnamed function)";
}

std::string hookOperation(Host::HookKind kind) {
    switch (kind) {
        case Host::HookKind::Plain: return "HookEvent";
        case Host::HookKind::ActorCaller: return "HookEventWithCallerPost<ActorWrapper>";
        case Host::HookKind::ServerCaller: return "HookEventWithCallerPost<ServerWrapper>";
    }
    // Reached only when `kind` holds a value that none of the three cases above names.
    return "unknown";
}

std::string limit(bool has, float value) {
    // "-" when the limit was not set at registration. A set limit prints in fmt's shortest
    // round-trip form, so 0.5 prints as "0.5".
    return has ? fmt::format("{}", value) : std::string("-");
}

const char* yesNo(bool value) {
    return value ? "yes" : "no";
}

// Rows of cells printed as left-aligned columns two blanks apart.
void writeTable(const std::vector<std::vector<std::string>>& rows, std::ostream& out) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // The widths grow to the longest row, so rows may have different lengths. A short row
        // simply has no cells in the later columns.
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    for (const auto& row : rows) {
        std::string line = "  ";
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            // The last cell of a row gets no padding, so lines carry no trailing blanks. Any other
            // cell is padded to its column's width plus two: with a column width of 4, "ab" is
            // followed by 4 blanks.
            if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        out << line << '\n';
    }
}

// How many drawables the plug-in registered, and whose they are: each report
// shows its own plug-in's registrations only, as if it were alone.
void writeDrawables(const LoadedPlugin& plugin, const Host::HostState& host, std::ostream& out) {
    const std::vector<Host::OwnerId> owners = host.drawables.ownersInOrder();
    const auto count = static_cast<std::size_t>(std::count(owners.begin(), owners.end(), plugin.owner));
    out << "drawables (" << count << "):\n";
    // A single row is written, and only when the count is above zero: the count and the name the
    // host keeps for this owner.
    if (count > 0) writeTable({{std::to_string(count), "by \"" + host.ownerName(plugin.owner) + "\""}}, out);
}

// What the library's file says of itself beside its symbols (a DLL's version resource).
void writeLibraryFacts(const LoadedPlugin& plugin, std::ostream& out) {
    std::string problem;
    const std::vector<LibraryFacts> facts = libraryFacts(plugin.library, problem);
    // Any problem replaces the whole section with one line, and none of the facts are printed.
    if (!problem.empty()) {
        out << "library file: unknown: " << problem << '\n';
        return;
    }
    for (const LibraryFacts& table : facts) {
        out << table.title << ":\n";
        writeTable(table.rows, out);
    }
}

void writeExportedSymbols(const LoadedPlugin& plugin, std::ostream& out) {
    const std::vector<ExportedSymbol>& symbols = plugin.symbols;
    std::vector<std::vector<std::string>> rows;
    for (const ExportedSymbol& symbol : symbols) {
        rows.push_back({symbol.name, symbol.kind});
        // The third column appears only when the demangled name differs. writeTable accepts the
        // uneven rows.
        if (!symbol.readable.empty()) rows.back().push_back(symbol.readable);
    }
    // The heading and its count are written even when there are no symbols, and writeTable then
    // writes no rows.
    out << "exported symbols (" << symbols.size() << "):\n";
    writeTable(rows, out);
}

}  // namespace

void writePluginInfo(const LoadedPlugin& plugin, Host::HostState& host, const std::vector<std::string>& consoleAtLoad,
                     std::ostream& out) {
    const PluginRecord& record = plugin.record;
    out << "plug-in " << plugin.path << '\n';

    out << "record:\n";
    writeTable({{"hostApiVersion", std::to_string(record.fields.hostApiVersion)},
                {"reserved0", std::to_string(record.fields.reserved0)},
                {"sourceFile", quoted(record.sourceFile)},
                {"classLabel", quoted(record.classLabel)},
                {"displayName", quoted(record.displayName)},
                {"versionLabel", quoted(record.versionLabel)},
                {"kindFlags", std::to_string(record.fields.kindFlags)},
                {"reserved1", std::to_string(record.fields.reserved1)},
                {"createEntry", entryName(plugin, reinterpret_cast<const void*>(record.fields.createEntry))},
                {"releaseEntry", entryName(plugin, reinterpret_cast<const void*>(record.fields.releaseEntry))}},
               out);

    out << "settings page: ";
    if (plugin.page) {
        const std::string title = plugin.page->settingsPageTitle();
        // The title is fetched before the fault check, so a fault the plug-in raised by this very
        // call is caught, and "unknown" is printed instead of a title that cannot be relied on.
        out << (host.isFaulty(plugin.owner) ? "unknown: the plug-in failed" : "\"" + title + "\"") << '\n';
    } else {
        out << "none\n";
    }

    out << "console (" << consoleAtLoad.size() << "):\n";
    for (const std::string& line : consoleAtLoad) out << "  " << line << '\n';

    // The registration's arguments as given (the limits where set), then what is attached.
    std::vector<std::vector<std::string>> variables{
        {"name", "value", "default", "min", "max", "searchable", "saved", "on change", "description"}};
    for (const Host::CvarEntry* entry : host.cvars.inOrder()) {
        // Only variables this plug-in registered are listed. Callbacks are counted only when this
        // plug-in attached them, so another plug-in's callback on this variable does not count.
        if (entry->registeredBy != plugin.owner) continue;
        const auto callbacks = std::count_if(entry->changeCallbacks.begin(), entry->changeCallbacks.end(),
                                             [&](const auto& c) { return c.owner == plugin.owner; });
        variables.push_back({entry->name, fmt::format("\"{}\"", entry->text),
                             fmt::format("\"{}\"", entry->defaultValue), limit(entry->hasMin, entry->min),
                             limit(entry->hasMax, entry->max), yesNo(entry->searchable), yesNo(entry->saveToConfig),
                             std::to_string(callbacks), fmt::format("\"{}\"", entry->description)});
    }
    // The header row is not counted. The header itself is printed even when there are no
    // variables.
    out << "variables (" << variables.size() - 1 << "):\n";
    writeTable(variables, out);

    std::vector<std::vector<std::string>> hooks;
    for (const Host::HookInfo& hook : host.events.hooksInOrder()) {
        if (hook.owner != plugin.owner) continue;
        // The numbering starts at 1 and follows the host's hook order, counting only this
        // plug-in's hooks.
        hooks.push_back({std::to_string(hooks.size() + 1), hookOperation(hook.kind), fmt::format("\"{}\"", hook.eventName)});
    }
    out << "hooks (" << hooks.size() << "):\n";
    writeTable(hooks, out);

    // These three sections come last and in this order. The last two read the library itself
    // rather than the host.
    writeDrawables(plugin, host, out);
    writeLibraryFacts(plugin, out);
    writeExportedSymbols(plugin, out);
}

}  // namespace Velmora::Sim
