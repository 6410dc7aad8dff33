/*
 * Tracks plug-in owners for the host and handles a plug-in that throws. Owners get increasing ids
 * and an optional one-line name. pluginFailed marks the owner faulty and switches off its hooks,
 * drawables and change callbacks on the spot. It then writes one bounded line describing the
 * exception to the console and to a capped fault list, which takeFaults drains.
 */
#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>
#include <utility>

#include "velmora/host.h"

namespace Velmora::Host {
namespace {

// Longest exception text a fault line quotes: a plug-in's message must not flood the console.
constexpr std::size_t kLongestText = 300;

// The text as one line of bounded length: control characters become blanks,
// and a cut falls between UTF-8 sequences.
std::string oneLine(std::string_view text) {
    std::string line;
    const bool cut = text.size() > kLongestText;
    std::size_t end = cut ? kLongestText : text.size();
    while (cut && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    line.reserve(end + 3);
    for (const char c : text.substr(0, end)) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 0x80 and up pass through unchanged, so multi-byte characters survive.
        line += byte < 0x20 || byte == 0x7F ? ' ' : c;
    }
    if (cut) line += "...";
    return line;
}

std::string demangled(const char* name) {
    int status = 0;
    // The demangler returns a malloc'd buffer, hence std::free. On failure, the mangled name is
    // returned as is.
    const std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                          std::free);
    return status == 0 && readable ? readable.get() : name;
}

// What the exception being handled says about itself.
std::string currentExceptionText() {
    try {
        // Rethrowing needs an exception in flight, so this may only run inside a catch handler, as
        // on the path from the catch in EventBus::fire.
        throw;
    } catch (const std::exception& exception) {
        const char* what = exception.what();
        return what != nullptr && *what != '\0' ? oneLine(what) : "an exception with no message";
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type != nullptr ? "an exception of type " + oneLine(demangled(type->name())) + ", not a std::exception"
                               : "an exception that is not a std::exception";
    }
}

}  // namespace

HostState::HostState() = default;
HostState::~HostState() = default;

OwnerId HostState::newOwner(std::string_view name) {
    const OwnerId owner = ++lastOwner_;
    // An empty name makes no record, so ownerName falls back to "plug-in N", and pluginFailed
    // creates a record on failure.
    if (!name.empty()) owners_.push_back(Owner{owner, oneLine(name)});
    return owner;
}

void HostState::forgetOwner(OwnerId owner) {
    std::erase_if(owners_, [owner](const Owner& record) { return record.id == owner; });
}

std::string HostState::ownerName(OwnerId owner) const {
    if (owner == kHostOwner) return "the host";
    const Owner* record = ownerRecord(owner);
    return record != nullptr ? record->name : "plug-in " + std::to_string(owner);
}

HostState::Owner* HostState::ownerRecord(OwnerId owner) {
    const auto it = std::find_if(owners_.begin(), owners_.end(), [owner](const Owner& record) { return record.id == owner; });
    return it == owners_.end() ? nullptr : &*it;
}

const HostState::Owner* HostState::ownerRecord(OwnerId owner) const {
    // The non-const lookup only reads, so the const overload shares it.
    return const_cast<HostState*>(this)->ownerRecord(owner);
}

std::shared_ptr<CVarManagerWrapper> HostState::cvarManagerFor(OwnerId owner) {
    return std::make_shared<CVarManagerWrapper>(this, owner);
}

std::shared_ptr<GameWrapper> HostState::gameWrapperFor(OwnerId owner) {
    return std::make_shared<GameWrapper>(this, owner);
}

void HostState::removeRegistrationsOf(OwnerId owner) {
    events.removeHooksOf(owner);
    drawables.removeOf(owner);
    // The owner record and its faulty flag stay until forgetOwner.
    cvars.removeChangeCallbacksOf(owner);
}

void HostState::renderFrame() {
    canvas.clear();
    drawables.drawAll(canvas);
}

void HostState::pluginFailed(OwnerId owner, std::string_view callback) {
    // A fault in the host's own code is not contained: it is rethrown to the caller.
    if (owner == kHostOwner) throw;
    Owner* record = ownerRecord(owner);
    if (record == nullptr) {
        record = &owners_.emplace_back(Owner{owner, "plug-in " + std::to_string(owner)});
    }
    record->faulty = true;
    // At once: a later hook of the same firing must find it off already.
    events.disableHooksOf(owner);
    drawables.disableOf(owner);
    cvars.disableChangeCallbacksOf(owner);

    std::string line = "Plug-in \"" + record->name + "\" threw from ";
    line += callback;
    line += ": " + currentExceptionText() + ". The host no longer calls it and unloads it.";
    if (faults_.size() < kKeptFaults) faults_.push_back(line);
    console.write(line);
}

bool HostState::isFaulty(OwnerId owner) const {
    const Owner* record = ownerRecord(owner);
    return record != nullptr && record->faulty;
}

std::vector<std::string> HostState::takeFaults() {
    return std::exchange(faults_, {});
}

}  // namespace Velmora::Host
