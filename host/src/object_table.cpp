#include <stdexcept>

#include "velmora/host.h"

namespace Velmora::Host {

ObjectTable& ObjectTable::instance() {
    static ObjectTable table;
    return table;
}

ObjectTable::ObjectTable() {
    // Room for every slot at once, so that no slot ever moves; each is made
    // when first handed out, so that a process that makes few objects (every
    // short command and check child) never touches the rest of the memory.
    slots_.reserve(kCapacity);
    free_.reserve(kCapacity);  // giving a slot back never allocates
}

std::uintptr_t ObjectTable::create(ObjectKind kind) {
    std::uint32_t index = 0;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else if (slots_.size() < kCapacity) {
        // Handed out from the front: the first objects get the lowest addresses.
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    } else {
        throw std::length_error("the game's object table is full");
    }
    slots_[index] = GameObject{};
    slots_[index].kind = kind;
    ++live_;
    return reinterpret_cast<std::uintptr_t>(&slots_[index]);
}

void ObjectTable::destroy(std::uintptr_t address) {
    if (GameObject* object = slotAt(address); object && object->kind != ObjectKind::None) {
        *object = GameObject{};
        free_.push_back(static_cast<std::uint32_t>(object - slots_.data()));
        --live_;
    }
}

GameObject* ObjectTable::slotAt(std::uintptr_t address) {
    // Only addresses that are exactly a slot of the table are looked at.
    const auto base = reinterpret_cast<std::uintptr_t>(slots_.data());
    if (address < base) return nullptr;
    const std::uintptr_t offset = address - base;
    if (offset % sizeof(GameObject) != 0 || offset / sizeof(GameObject) >= slots_.size()) return nullptr;
    return &slots_[offset / sizeof(GameObject)];
}

GameObject* ObjectTable::find(std::uintptr_t address, ObjectKind kind) {
    GameObject* object = slotAt(address);
    return object && object->kind == kind && kind != ObjectKind::None ? object : nullptr;
}

GameObject* ObjectTable::findActor(std::uintptr_t address) {
    GameObject* object = slotAt(address);
    return object && object->kind != ObjectKind::None && object->kind != ObjectKind::StatEvent ? object : nullptr;
}

}  // namespace Velmora::Host
