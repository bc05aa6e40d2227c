#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TembraCore/Notifications/NotificationCenter.h"

namespace TembraCore {
namespace notification_center_test {

TEST(NotificationCenterTest, DeliversByNameAndSenderInOrderOfRegistration) {
    NotificationCenter center;
    const int sender = 0;
    const int otherSender = 0;
    std::vector<std::string> calls;
    center.addObserver("a", nullptr,
                       [&](const Notification& n) { calls.push_back("a:" + n.name); });
    center.addObserver(std::nullopt, nullptr,
                       [&](const Notification& n) { calls.push_back("any:" + n.name); });
    center.addObserver("a", &sender, [&](const Notification&) { calls.push_back("a-from"); });

    center.post("a", &sender);
    center.post("a", &otherSender);
    center.post("b");
    EXPECT_EQ(calls, (std::vector<std::string>{"a:a", "any:a", "a-from", "a:a", "any:a", "any:b"}));
}

TEST(NotificationCenterTest, CarriesUserInfoAndDeliversOnThePostingThread) {
    NotificationCenter center;
    std::thread::id deliveredOn;
    std::int64_t count = -1;
    center.addObserver("n", nullptr, [&](const Notification& n) {
        deliveredOn = std::this_thread::get_id();
        count = std::get<std::int64_t>(n.userInfo.at("pendingCount"));
    });
    std::thread::id postedOn;
    std::thread poster([&] {
        postedOn = std::this_thread::get_id();
        center.post("n", nullptr, {{"pendingCount", std::int64_t{7}}});
    });
    poster.join();
    EXPECT_EQ(deliveredOn, postedOn);
    EXPECT_EQ(count, 7);
}

TEST(NotificationCenterTest, RemovedObserversAreNotCalledEvenFromInsideAPost) {
    NotificationCenter center;
    int first = 0;
    int second = 0;
    NotificationCenter::ObserverToken secondToken = 0;
    const auto firstToken = center.addObserver("n", nullptr, [&](const Notification&) {
        ++first;
        // Removing a later observer during delivery keeps it from this very post.
        center.removeObserver(secondToken);
    });
    secondToken = center.addObserver("n", nullptr, [&](const Notification&) { ++second; });
    EXPECT_NE(firstToken, secondToken);

    center.post("n");
    center.removeObserver(firstToken);
    center.removeObserver(firstToken);  // unknown by now: ignored
    center.post("n");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST(NotificationCenterTest, ObserversMayPostAndRegisterWhileConcurrentPostersRun) {
    NotificationCenter center;
    std::atomic<int> echoes = 0;
    std::atomic<int> received = 0;
    center.addObserver("ping", nullptr, [&](const Notification&) {
        ++received;
        center.post("echo");
    });
    center.addObserver("echo", nullptr, [&](const Notification&) { ++echoes; });
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                const auto token =
                    center.addObserver("unused", nullptr, [](const Notification&) {});
                center.post("ping");
                center.removeObserver(token);
            }
        });
    for (auto& poster : posters)
        poster.join();
    EXPECT_EQ(received, 1000);
    EXPECT_EQ(echoes, 1000);
}

TEST(NotificationCenterTest, TheDefaultCentreIsOneForTheProcess) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

}  // namespace notification_center_test
}  // namespace TembraCore
