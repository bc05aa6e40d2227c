#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TessaronCore/Concurrency/EarlyStopActor.h"
#include "TessaronCore/Concurrency/PropertyLockJSON.h"
#include "TessaronCore/Concurrency/UnfairLock.h"
#include "TessaronCore/Concurrency/WeakSendableWrapper.h"

using namespace TessaronCore;

TEST(EarlyStopActorTest, FlagsPerWindowAndRemoval) {
    auto actor = std::make_shared<EarlyStopActor>();
    const auto first = UUID::random();
    const auto second = UUID::random();
    ASSERT_NE(first, second);

    Async::blockOn([&]() -> Async::Task<void> {
        const bool unknown = co_await actor->get(first);
        EXPECT_FALSE(unknown);
        const auto removedUnknown = co_await actor->remove(first);
        EXPECT_FALSE(removedUnknown.has_value());

        co_await actor->set(true, first);
        co_await actor->set(false, second);
        const bool firstFlag = co_await actor->get(first);
        const bool secondFlag = co_await actor->get(second);
        EXPECT_TRUE(firstFlag);
        EXPECT_FALSE(secondFlag);

        co_await actor->set(false, first);
        const auto removed = co_await actor->remove(first);
        EXPECT_EQ(removed, std::optional<bool>(false));
        const auto removedAgain = co_await actor->remove(first);
        EXPECT_FALSE(removedAgain.has_value());
    });
}

TEST(PropertyLockTest, EncodesExactlyAsTheBareValueAndDecodesBack) {
    const PropertyLock<std::string> wrapped("abc");
    const nlohmann::json encoded = wrapped;
    EXPECT_EQ(encoded.dump(), nlohmann::json("abc").dump());
    EXPECT_EQ(encoded.get<PropertyLock<std::string>>().get(), "abc");
    EXPECT_THROW(nlohmann::json(42).get<PropertyLock<std::string>>(), nlohmann::json::exception);
}

TEST(PropertyLockTest, CopiesKeepTheirOwnValueButShareTheLock) {
    PropertyLock<int> original(1);
    PropertyLock<int> copy = original;
    copy.set(2);
    EXPECT_EQ(original.get(), 1);
    EXPECT_EQ(copy.get(), 2);
    EXPECT_TRUE(copy.sharesLockWith(original));
}

TEST(PropertyLockTest, ConcurrentModificationsLoseNoChange) {
    PropertyLock<std::vector<int>> values;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&values, t] {
            for (int i = 0; i < 1000; ++i)
                values.modify([&](std::vector<int>& list) { list.push_back(t); });
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(values.get().size(), 4000u);
}

TEST(ProtectedTest, CopiesShareOneValue) {
    Protected<std::optional<int>> model;
    EXPECT_FALSE(model.get().has_value());
    Protected<std::optional<int>> copy = model;
    copy.set(7);
    EXPECT_EQ(model.get(), 7);
    model.modify([](std::optional<int>& value) { value = *value + 1; });
    EXPECT_EQ(copy.get(), 8);
}

TEST(UnfairLockTest, ThrowingBodyLeavesTheLockReleased) {
    UnfairLock lock;
    EXPECT_THROW(lock.withLock([]() -> int { throw std::runtime_error("body"); }),
                 std::runtime_error);
    EXPECT_EQ(lock.withLock([] { return 5; }), 5);
}

TEST(WeakSendableWrapperTest, ReadsAbsentOnceTheObjectIsGone) {
    auto object = std::make_shared<int>(3);
    WeakSendableWrapper<int> wrapper(object);
    EXPECT_EQ(*wrapper.value(), 3);
    object.reset();
    EXPECT_EQ(wrapper.value(), nullptr);
}
