#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraDesignSystem/Components/PendingWriteLedger.h"

namespace pending_write_ledger_test {

using TembraDesignSystem::PendingWriteLedger;

Async::Task<void> settleThenRecord(PendingWriteLedger& ledger, std::vector<int>& order, int id) {
    co_await ledger.settle();
    order.push_back(id);
}

auto parkCaller(PendingWriteLedger& ledger, std::vector<int>& order, int id) {
    return Async::spawn(Async::MainActor::executor(),
                        [&ledger, &order, id] { return settleThenRecord(ledger, order, id); });
}

void runMainActor() {
    Async::MainActor::executor().runPending();
}

TEST(PendingWriteLedgerTest, ACallerWaitsForTheLastOfTwoWrites) {
    PendingWriteLedger ledger;
    std::vector<int> order;
    ledger.begin();
    ledger.begin();
    auto caller = parkCaller(ledger, order, 1);
    runMainActor();
    EXPECT_EQ(ledger.parkedCount(), 1u);
    ledger.end();
    runMainActor();
    EXPECT_FALSE(caller.isFinished());
    ledger.end();
    EXPECT_EQ(ledger.parkedCount(), 0u);
    runMainActor();
    EXPECT_TRUE(caller.isFinished());
}

TEST(PendingWriteLedgerTest, ParkedCallersResumeInParkingOrder) {
    PendingWriteLedger ledger;
    std::vector<int> order;
    ledger.begin();
    auto first = parkCaller(ledger, order, 1);
    runMainActor();
    auto second = parkCaller(ledger, order, 2);
    runMainActor();
    auto third = parkCaller(ledger, order, 3);
    runMainActor();
    EXPECT_EQ(ledger.parkedCount(), 3u);
    ledger.end();
    EXPECT_EQ(ledger.parkedCount(), 0u);
    EXPECT_TRUE(order.empty());  // resuming only schedules them
    runMainActor();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(PendingWriteLedgerTest, AWriteBegunAfterTheWakeDoesNotHoldTheWokenCallerBack) {
    PendingWriteLedger ledger;
    std::vector<int> order;
    ledger.begin();
    auto woken = parkCaller(ledger, order, 1);
    runMainActor();
    ledger.end();
    ledger.begin();
    runMainActor();
    EXPECT_TRUE(woken.isFinished());
    auto later = parkCaller(ledger, order, 2);
    runMainActor();
    EXPECT_FALSE(later.isFinished());
    EXPECT_EQ(ledger.parkedCount(), 1u);
    ledger.end();
    runMainActor();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(PendingWriteLedgerTest, NoWriteOrACountBelowZeroParksNothing) {
    PendingWriteLedger ledger;
    std::vector<int> order;
    auto idle = parkCaller(ledger, order, 1);
    runMainActor();
    EXPECT_TRUE(idle.isFinished());
    ledger.end();
    EXPECT_EQ(ledger.inFlight(), -1);
    auto below = parkCaller(ledger, order, 2);
    runMainActor();
    EXPECT_TRUE(below.isFinished());
    // Back to 0 from below is no step from 1: it wakes nobody and parks nothing.
    ledger.begin();
    EXPECT_EQ(ledger.parkedCount(), 0u);
}

TEST(PendingWriteLedgerTest, ALedgerReleasedWithParkedCallersLetsThemGo) {
    auto ledger = std::make_unique<PendingWriteLedger>();
    std::vector<int> order;
    ledger->begin();
    auto caller = parkCaller(*ledger, order, 1);
    runMainActor();
    ledger.reset();
    runMainActor();
    EXPECT_TRUE(caller.isFinished());
}

// A model that owns a ledger and settles through the shared operation.
class LedgerOwningModel final : public TembraDesignSystem::PendingWriteSettling {
  public:
    PendingWriteLedger& pendingWrites() override { return ledger_; }

  private:
    PendingWriteLedger ledger_;
};

TEST(PendingWriteLedgerTest, SettlingAModelAwaitsItsLedger) {
    LedgerOwningModel model;
    model.pendingWrites().begin();
    auto caller = Async::spawn(Async::MainActor::executor(),
                               [&model] { return model.settlePendingWrites(); });
    runMainActor();
    EXPECT_FALSE(caller.isFinished());
    model.pendingWrites().end();
    runMainActor();
    EXPECT_TRUE(caller.isFinished());
}

}  // namespace pending_write_ledger_test
