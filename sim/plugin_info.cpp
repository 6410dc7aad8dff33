/*
 * Prints a report on one loaded plug-in: the fields of its export record, its settings page's
 * title, the console lines it wrote while loading, and the variables, hooks and drawables the host
 * holds under its owner. Each list keeps only the entries whose owner is the plug-in's. The
 * record, variables and hooks are printed as aligned tables by writeTable.
 */
#include "sim/plugin_info.h"

#include <dlfcn.h>

#include <algorithm>
#include <fmt/format.h>
#include <string>
#include <vector>

namespace Velmora::Sim {
namespace {

std::string quoted(const char* text) {
    // A null pointer prints as null, so it stands apart from an empty string, which prints as two
    // quotes.
    return text ? fmt::format("\"{}\"", text) : std::string("null");
}

// The exported name of an entry point, found the way a debugger would.
std::string entryName(const void* address) {
    if (!address) return "null";
    Dl_info info{};
    // dladdr gives the nearest symbol at or below the address; only an exact match of its start
    // names the entry, so an address inside a function is not given that function's name.
    if (dladdr(address, &info) && info.dli_sname && info.dli_saddr == address) {
        return info.dli_sname;
    }
    return "(an unnamed function)";
}

std::string hookOperation(Host::HookKind kind) {
    switch (kind) {
        case Host::HookKind::Plain: return "HookEvent";
        case Host::HookKind::ActorCaller: return "HookEventWithCallerPost<ActorWrapper>";
        case Host::HookKind::ServerCaller: return "HookEventWithCallerPost<ServerWrapper>";
    }
    // Reached only by a value outside the three kinds the switch covers.
    return "unknown";
}

// "-" when the variable has no such bound.
std::string limit(bool has, float value) {
    return has ? fmt::format("{}", value) : std::string("-");
}

// Rows of cells printed as left-aligned columns two blanks apart.
void writeTable(const std::vector<std::vector<std::string>>& rows, std::ostream& out) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length: the widths grow to the longest row, each one the widest cell
        // of its column.
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    for (const auto& row : rows) {
        std::string line = "  ";
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            // The last cell is not padded. With a widest first cell of 14 ("hostApiVersion"),
            // "reserved0" (9) gets 14 - 9 + 2 = 7 blanks, so every value starts two blanks after
            // the widest label.
            if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        out << line << '\n';
    }
}

}  // namespace

void writePluginInfo(const LoadedPlugin& plugin, Host::HostState& host, const std::vector<std::string>& consoleAtLoad,
                     std::ostream& out) {
    const Plugin::PluginExports& record = *plugin.exports;
    out << "plug-in " << plugin.path << '\n';

    out << "record:\n";
    writeTable({{"hostApiVersion", std::to_string(record.hostApiVersion)},
                {"reserved0", std::to_string(record.reserved0)},
                {"sourceFile", quoted(record.sourceFile)},
                {"classLabel", quoted(record.classLabel)},
                {"displayName", quoted(record.displayName)},
                {"versionLabel", quoted(record.versionLabel)},
                {"kindFlags", std::to_string(record.kindFlags)},
                {"reserved1", std::to_string(record.reserved1)},
                {"createEntry", entryName(reinterpret_cast<const void*>(record.createEntry))},
                {"releaseEntry", entryName(reinterpret_cast<const void*>(record.releaseEntry))}},
               out);

    out << "settings page: ";
    if (plugin.page) {
        const std::string title = plugin.page->settingsPageTitle();
        // The title is asked for first: if that call leaves the plug-in marked faulty, its title
        // is not printed.
        out << (host.isFaulty(plugin.owner) ? "unknown: the plug-in failed" : "\"" + title + "\"") << '\n';
    } else {
        out << "none\n";
    }

    out << "console (" << consoleAtLoad.size() << "):\n";
    for (const std::string& line : consoleAtLoad) out << "  " << line << '\n';

    std::vector<std::vector<std::string>> variables{
        {"name", "value", "default", "min", "max", "on change", "description"}};
    for (const Host::CvarEntry* entry : host.cvars.inOrder()) {
        // Only the variables this plug-in registered, and of their change callbacks only the ones
        // it added.
        if (entry->registeredBy != plugin.owner) continue;
        const auto callbacks = std::count_if(entry->changeCallbacks.begin(), entry->changeCallbacks.end(),
                                             [&](const auto& c) { return c.owner == plugin.owner; });
        variables.push_back({entry->name, fmt::format("\"{}\"", entry->text),
                             fmt::format("\"{}\"", entry->defaultValue), limit(entry->hasMin, entry->min),
                             limit(entry->hasMax, entry->max), std::to_string(callbacks),
                             fmt::format("\"{}\"", entry->description)});
    }
    // Minus one for the header row.
    out << "variables (" << variables.size() - 1 << "):\n";
    writeTable(variables, out);

    std::vector<std::vector<std::string>> hooks;
    for (const Host::HookInfo& hook : host.events.hooksInOrder()) {
        if (hook.owner != plugin.owner) continue;
        // Numbered from 1 among this plug-in's hooks only, in the host's order.
        hooks.push_back({std::to_string(hooks.size() + 1), hookOperation(hook.kind), fmt::format("\"{}\"", hook.eventName)});
    }
    out << "hooks (" << hooks.size() << "):\n";
    writeTable(hooks, out);

    out << "drawables (" << host.drawables.count(plugin.owner) << ")\n";
}

}  // namespace Velmora::Sim
