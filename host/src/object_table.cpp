#include <stdexcept>

#include "velmora/host.h"

namespace Velmora::Host {

ObjectTable& ObjectTable::instance() {
    static ObjectTable table;
    return table;
}

ObjectTable::ObjectTable() : slots_(std::make_unique<GameObject[]>(kCapacity)) {
    free_.reserve(kCapacity);
    // Handed out from the front: the first objects get the lowest addresses.
    for (std::size_t i = kCapacity; i-- > 0;) {
        free_.push_back(static_cast<std::uint32_t>(i));
    }
}

std::uintptr_t ObjectTable::create(ObjectKind kind) {
    if (free_.empty()) {
        throw std::length_error("the game's object table is full");
    }
    const std::uint32_t index = free_.back();
    free_.pop_back();
    slots_[index] = GameObject{};
    slots_[index].kind = kind;
    ++live_;
    return reinterpret_cast<std::uintptr_t>(&slots_[index]);
}

void ObjectTable::destroy(std::uintptr_t address) {
    if (GameObject* object = slotAt(address); object && object->kind != ObjectKind::None) {
        *object = GameObject{};
        free_.push_back(static_cast<std::uint32_t>(object - slots_.get()));
        --live_;
    }
}

GameObject* ObjectTable::slotAt(std::uintptr_t address) {
    // Only addresses that are exactly a slot of the table are looked at.
    const auto base = reinterpret_cast<std::uintptr_t>(slots_.get());
    if (address < base) return nullptr;
    const std::uintptr_t offset = address - base;
    if (offset % sizeof(GameObject) != 0 || offset / sizeof(GameObject) >= kCapacity) return nullptr;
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
