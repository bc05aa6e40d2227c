#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "Murmora/Core/Progress.h"

using namespace Murmora;

TEST(ProgressTest, FractionFollowsCountsAndNeverPassesOne) {
    Progress progress;
    EXPECT_EQ(progress.fractionCompleted(), 0);
    EXPECT_FALSE(progress.isFinished());

    progress.setTotalUnitCount(400);
    progress.setCompletedUnitCount(100);
    EXPECT_DOUBLE_EQ(progress.fractionCompleted(), 0.25);
    progress.setCompletedUnitCount(500);
    EXPECT_DOUBLE_EQ(progress.fractionCompleted(), 1);
    EXPECT_TRUE(progress.isFinished());
}

TEST(ProgressTest, ChildCountsForItsPendingUnits) {
    auto parent = std::make_shared<Progress>(2);
    auto child = std::make_shared<Progress>(100);
    parent->addChild(child, 1);

    child->setCompletedUnitCount(50);
    EXPECT_DOUBLE_EQ(parent->fractionCompleted(), 0.25);
    EXPECT_EQ(parent->completedUnitCount(), 0);

    child->setCompletedUnitCount(100);
    EXPECT_EQ(parent->completedUnitCount(), 1);
    EXPECT_DOUBLE_EQ(parent->fractionCompleted(), 0.5);
    EXPECT_FALSE(parent->isFinished());

    parent->setCompletedUnitCount(1);
    EXPECT_TRUE(parent->isFinished());
}

TEST(ProgressTest, SharedBetweenThreads) {
    auto parent = std::make_shared<Progress>(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([parent] {
            auto child = std::make_shared<Progress>();
            parent->addChild(child, 1);
            child->setTotalUnitCount(1000);
            for (int unit = 1; unit <= 1000; ++unit) {
                child->setCompletedUnitCount(unit);
                parent->fractionCompleted();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(parent->completedUnitCount(), 4);
    EXPECT_TRUE(parent->isFinished());
}
