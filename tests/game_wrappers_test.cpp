/*
 * Tests the host's object table and the game wrappers built over it. A wrapper made from a raw
 * address tests true only when that address is the start of a live object it accepts, and reads
 * zero or an empty string otherwise. The table keeps each object at one address, stops at
 * kCapacity and hands freed slots out again. GameTest gives each test its own HostState, one owner
 * and that owner's GameWrapper. Tests change game state through host.game, fire events through
 * host.events and draw frames with renderFrame, then read the results back through the wrappers,
 * the hook list and the recording canvas.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "velmora/host.h"

using namespace Velmora::Host;

namespace {

// ActorWrapper accepts a live object of any kind, while BoostPickupWrapper and CarWrapper accept
// only their own kind, as the checks after the loop show.
TEST(ObjectTableTest, ForeignAndFreedAddressesTestFalseAndReadZeros) {
    ObjectTable& table = ObjectTable::instance();
    const std::uintptr_t pad = table.create(ObjectKind::BoostPickup);
    table.find(pad, ObjectKind::BoostPickup)->boostAmount = 12.0f;
    int local = 0;
    // pad + 1 and the middle of pad's slot lie inside a live object but are not its start, so a
    // wrapper must match a slot's first address exactly.
    const std::vector<std::uintptr_t> foreign = {0, 1, reinterpret_cast<std::uintptr_t>(&local), pad + 1,
                                                 pad + sizeof(GameObject) / 2, ~std::uintptr_t{0}};
    for (std::uintptr_t address : foreign) {
        EXPECT_FALSE(BoostPickupWrapper(address)) << address;
        // Each read through a wrapper that tests false gives 0.0f, and GetEventName gives an empty
        // string, for every address in the list.
        EXPECT_EQ(BoostPickupWrapper(address).GetBoostAmount(), 0.0f);
        EXPECT_FALSE(ActorWrapper(address));
        EXPECT_EQ(StatEventWrapper(address).GetEventName(), "");
    }
    EXPECT_TRUE(BoostPickupWrapper(pad));
    EXPECT_EQ(BoostPickupWrapper(pad).GetBoostAmount(), 12.0f);
    EXPECT_FALSE(CarWrapper(pad)) << "a live object of another kind";
    EXPECT_TRUE(ActorWrapper(pad));

    // Once destroyed, pad's old address behaves like a foreign one: it tests false and reads zero.
    table.destroy(pad);
    EXPECT_FALSE(BoostPickupWrapper(pad));
    EXPECT_EQ(BoostPickupWrapper(pad).GetBoostAmount(), 0.0f);
}

// Slots are made as they are first handed out: the table must still hold
// every object at one address for its life, refuse past its capacity, hand a
// freed slot out again, and see no object in a slot never made.
TEST(ObjectTableTest, FillsToItsCapacityWithoutMovingAnObjectAndHandsFreedSlotsOutAgain) {
    ObjectTable& table = ObjectTable::instance();
    // instance() is one table shared by every test, so the fill loop counts objects already live
    // and the cleanup must bring liveCount back to this value.
    const std::size_t before = table.liveCount();
    std::vector<std::uintptr_t> made;
    const std::uintptr_t first = table.create(ObjectKind::Car);
    made.push_back(first);
    // One slot past the newest made so far: never made, so no object.
    EXPECT_EQ(table.findActor(first + sizeof(GameObject)), nullptr);
    // Written before the table fills and checked after the fill, this value shows that growing to
    // kCapacity neither moved the car nor lost its field.
    table.find(first, ObjectKind::Car)->boostAmount = 42.0f;
    while (table.liveCount() < ObjectTable::kCapacity) made.push_back(table.create(ObjectKind::BoostPickup));
    // One create past kCapacity throws std::length_error, and the car that was already in the
    // table can still be found.
    EXPECT_THROW(table.create(ObjectKind::BoostPickup), std::length_error);
    ASSERT_NE(table.find(first, ObjectKind::Car), nullptr);
    EXPECT_EQ(table.find(first, ObjectKind::Car)->boostAmount, 42.0f);

    // A slot from the middle of the made objects is freed, so reuse is checked for a slot that is
    // not the newest.
    const std::uintptr_t freed = made[made.size() / 2];
    table.destroy(freed);
    EXPECT_EQ(table.findActor(freed), nullptr);
    // Creating an object of another kind returns the freed address itself, and the Server in that
    // slot reads boostAmount 0.
    EXPECT_EQ(table.create(ObjectKind::Server), freed);
    ASSERT_NE(table.find(freed, ObjectKind::Server), nullptr);
    EXPECT_EQ(table.find(freed, ObjectKind::Server)->boostAmount, 0.0f);

    // made still holds the reused slot, now the Server, so this loop frees every object this test
    // created.
    for (const std::uintptr_t address : made) table.destroy(address);
    EXPECT_EQ(table.liveCount(), before);
}

// Reads the wrapper's first word as raw bytes: the address given to the constructor must sit at
// offset zero.
TEST(ObjectTableTest, TheFirstWordOfAnActorWrapperIsTheAddress) {
    ActorWrapper actor(0x1234);
    std::uintptr_t firstWord = 0;
    std::memcpy(&firstWord, &actor, sizeof firstWord);
    EXPECT_EQ(firstWord, 0x1234u);
}

// Members are initialised in declaration order, so host exists before newOwner is called, and
// owner exists before gameWrapperFor uses it.
class GameTest : public ::testing::Test {
protected:
    HostState host;
    OwnerId owner = host.newOwner();
    std::shared_ptr<GameWrapper> game = host.gameWrapperFor(owner);
};

TEST_F(GameTest, TheLocalCarAndItsBoostAsTheGameReportsThem) {
    // Values set on host.game.boost() are what the car's boost component reports back through the
    // wrappers.
    host.game.boost().boostAmount = 40.0f;
    host.game.boost().consumptionRate = 0.5f;
    CarWrapper car = game->GetLocalCar();
    ASSERT_TRUE(car);
    BoostWrapper boost = car.GetBoostComponent();
    ASSERT_TRUE(boost);
    EXPECT_EQ(boost.GetCurrentBoostAmount(), 40.0f);
    EXPECT_EQ(boost.GetBoostConsumptionRate(), 0.5f);
    EXPECT_TRUE(boost.CanActivate());

    // Without a boost component, the wrapper tests false and reads 0.0f. Without a car, a boost
    // component asked of the false car wrapper tests false too.
    host.game.setBoostComponentPresent(false);
    EXPECT_FALSE(game->GetLocalCar().GetBoostComponent());
    EXPECT_EQ(game->GetLocalCar().GetBoostComponent().GetCurrentBoostAmount(), 0.0f);
    host.game.setCarPresent(false);
    EXPECT_FALSE(game->GetLocalCar());
    EXPECT_FALSE(game->GetLocalCar().GetBoostComponent());
}

TEST_F(GameTest, ModesAreExclusive) {
    struct Case {
        GameMode mode;
        bool online;
        bool freeplay;
    };
    // Offline sets neither flag, and Online and Freeplay each set only their own.
    for (const Case c : {Case{GameMode::Offline, false, false}, Case{GameMode::Online, true, false},
                         Case{GameMode::Freeplay, false, true}}) {
        host.game.mode = c.mode;
        EXPECT_EQ(game->IsInOnlineGame(), c.online);
        EXPECT_EQ(game->IsInFreeplay(), c.freeplay);
    }
}

TEST_F(GameTest, BoostingDrainsAndStopsAtExactlyZero) {
    GameObject& tank = host.game.boost();
    tank.boostAmount = 10.0f;
    // 0.05 s drains 5, taking 10 to 5. The next 0.2 s would drain 20, more than the 5 left, so the
    // amount stops at exactly 0 and boosting turns off.
    tank.consumptionRate = 1.0f;  // 100 a second
    tank.boosting = true;
    host.game.advance(0.05);
    EXPECT_FLOAT_EQ(tank.boostAmount, 5.0f);
    EXPECT_TRUE(tank.boosting);
    host.game.advance(0.2);
    EXPECT_EQ(tank.boostAmount, 0.0f);
    EXPECT_FALSE(tank.boosting);
}

TEST_F(GameTest, HooksRunInRegistrationOrderWithCallerAndParameters) {
    std::vector<std::string> calls;
    game->HookEvent("Function A", [&](const std::string& name) { calls.push_back("plain " + name); });
    game->HookEventWithCallerPost<ActorWrapper>(
        "Function A", [&](ActorWrapper caller, void* params, const std::string&) {
            calls.push_back("actor " + std::to_string(caller.memory_address) + " " +
                            std::to_string(*static_cast<int*>(params)));
        });
    game->HookEventWithCallerPost<ServerWrapper>("Function B", [&](ServerWrapper caller, void*, const std::string&) {
        calls.push_back(caller ? "server" : "no server");
    });
    int params = 7;
    // Function A's two hooks run in the order they were registered: the plain one gets only the
    // name, and the caller hook sees 42 as memory_address and 7 through params. Function B's
    // caller is the server object, so ServerWrapper tests true. Function C has no hooks and adds
    // nothing.
    host.events.fire("Function A", 42, &params);
    host.events.fire("Function B", host.game.server(), nullptr);
    host.events.fire("Function C");
    EXPECT_EQ(calls, (std::vector<std::string>{"plain Function A", "actor 42 7", "server"}));

    // The bus keeps every hook in registration order with its kind, and the typed caller hook is
    // recorded as ActorCaller.
    const auto hooks = host.events.hooksInOrder();
    ASSERT_EQ(hooks.size(), 3u);
    EXPECT_EQ(hooks[1].kind, HookKind::ActorCaller);
    EXPECT_EQ(hooks[2].eventName, "Function B");
}

TEST_F(GameTest, UnloadingRemovesOnlyThatPluginsHooksAndDrawables) {
    OwnerId other = host.newOwner();
    int mine = 0;
    int theirs = 0;
    game->HookEvent("Function A", [&](const std::string&) { ++mine; });
    game->RegisterDrawable([&](CanvasWrapper) { ++mine; });
    host.gameWrapperFor(other)->HookEvent("Function A", [&](const std::string&) { ++theirs; });
    // Only owner's hook and drawable go: the other owner's hook on the same event still runs once,
    // and both per-owner counts for owner drop to zero.
    host.removeRegistrationsOf(owner);
    host.events.fire("Function A");
    host.renderFrame();
    EXPECT_EQ(mine, 0);
    EXPECT_EQ(theirs, 1);
    EXPECT_EQ(host.events.hookCount(owner), 0u);
    EXPECT_EQ(host.drawables.count(owner), 0u);
}

TEST_F(GameTest, CanvasRecordsEveryCallWithItsPositionAndColour) {
    game->RegisterDrawable([](CanvasWrapper canvas) {
        canvas.SetColor({255, 255, 0, 255});
        canvas.SetPosition({10, 20});
        canvas.DrawString("hello", 2, 3, true, false);
    });
    // After two frames calls() holds three entries, not six, so the canvas keeps only the latest
    // frame: SetColor, SetPosition, then DrawString.
    host.renderFrame();
    host.renderFrame();  // each frame starts empty
    const auto& calls = host.canvas.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].kind, CanvasCall::Kind::DrawString);
    EXPECT_EQ(calls[2].text, "hello");
    // DrawString records the position and colour set before it, with the colour's 0 blue stored as
    // 0.0f, and its scales as given.
    EXPECT_EQ(calls[2].position.X, 10.0f);
    EXPECT_EQ(calls[2].position.Y, 20.0f);
    EXPECT_EQ(calls[2].color.B, 0.0f);
    EXPECT_EQ(calls[2].xScale, 2.0f);
    EXPECT_EQ(calls[2].yScale, 3.0f);
}

}  // namespace
