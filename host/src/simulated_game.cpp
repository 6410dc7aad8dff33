/*
 * Builds a test scene in the shared ObjectTable: a local car with its boost component and a
 * server, plus a second car with a full tank. It also drains the local tank over simulated time.
 * Objects are held as handles and looked up by kind on each access, and a car whose component
 * handle is 0 has no boost component. The destructor destroys all five objects the constructor
 * created.
 */
#include "velmora/host.h"

namespace Velmora::Host {

SimulatedGame::SimulatedGame() {
    ObjectTable& table = ObjectTable::instance();
    car_ = table.create(ObjectKind::Car);
    boostComponent_ = table.create(ObjectKind::BoostComponent);
    server_ = table.create(ObjectKind::Server);
    // The car only holds the component's handle; boost() and advance() look the component up by
    // its own handle, not through the car.
    table.find(car_, ObjectKind::Car)->boostComponent = boostComponent_;
    GameObject& tank = boost();
    tank.boostAmount = 33.3f;
    tank.consumptionRate = 0.3333f;
    tank.canActivate = true;

    otherCar_ = table.create(ObjectKind::Car);
    otherBoostComponent_ = table.create(ObjectKind::BoostComponent);
    table.find(otherCar_, ObjectKind::Car)->boostComponent = otherBoostComponent_;
    GameObject& otherTank = *table.find(otherBoostComponent_, ObjectKind::BoostComponent);
    otherTank.boostAmount = 100.0f;
    otherTank.consumptionRate = 1.0f;
    otherTank.canActivate = true;
}

SimulatedGame::~SimulatedGame() {
    ObjectTable& table = ObjectTable::instance();
    table.destroy(otherBoostComponent_);
    table.destroy(otherCar_);
    table.destroy(server_);
    table.destroy(boostComponent_);
    table.destroy(car_);
}

void SimulatedGame::setBoostComponentPresent(bool present) {
    // Detaching sets the car's link to 0 but keeps the component object, so boost() still reaches
    // it and passing true restores that same component.
    ObjectTable::instance().find(car_, ObjectKind::Car)->boostComponent = present ? boostComponent_ : 0;
}

bool SimulatedGame::boostComponentPresent() const {
    return ObjectTable::instance().find(car_, ObjectKind::Car)->boostComponent != 0;
}

GameObject& SimulatedGame::boost() {
    return *ObjectTable::instance().find(boostComponent_, ObjectKind::BoostComponent);
}

const GameObject& SimulatedGame::boost() const {
    return *ObjectTable::instance().find(boostComponent_, ObjectKind::BoostComponent);
}

void SimulatedGame::advance(double seconds) {
    GameObject& tank = boost();
    if (!tank.boosting || seconds <= 0.0) {
        return;
    }
    // With rate 0.3333 over 1 s this drains about 33.33, more than the 33.3 the constructor sets,
    // so left falls below 0 and the tank empties.
    const double drained = static_cast<double>(tank.consumptionRate) * 100.0 * seconds;
    const double left = static_cast<double>(tank.boostAmount) - drained;
    // Running dry clamps the amount to 0 and clears boosting, so later calls return at the check
    // above until boosting is set again.
    if (left <= 0.0) {
        tank.boostAmount = 0.0f;
        tank.boosting = false;
    } else {
        tank.boostAmount = static_cast<float>(left);
    }
}

}  // namespace Velmora::Host
