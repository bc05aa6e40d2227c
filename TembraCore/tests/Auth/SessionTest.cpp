#include "TembraCore/Auth/Session.h"

#include <gtest/gtest.h>

#include "Platform/Async/Spawn.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace session_test {

std::shared_ptr<Session> makeSession(AuthProviderKind provider, std::shared_ptr<LockState> lock) {
    return std::make_shared<Session>(Principal{"sub-1", "Ada", "ada@example.com", "owner"},
                                     provider, "acct-1", "primary-1", Capabilities::make(provider),
                                     1234, std::move(lock), false);
}

// Runs a session call while driving the main actor, where the lock flag lives.
void drive(const std::function<Async::Task<void>()>& call) {
    auto handle = Async::spawn(Async::ThreadPool::shared(), call);
    Async::MainActor::executor().runUntil([&] { return handle.isFinished(); });
    handle.get();
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

TEST(Capabilities, FollowTheLinkedSignInMethods) {
    EXPECT_EQ(Capabilities::make(std::set<AuthProviderKind>{}), Capabilities{});
    const Capabilities basic{false, false, false, true, true, true, false};
    EXPECT_EQ(Capabilities::make(AuthProviderKind::apple), basic);
    EXPECT_EQ(Capabilities::make(AuthProviderKind::local), basic);
    const Capabilities google{true, true, true, true, true, true, false};
    EXPECT_EQ(Capabilities::make({AuthProviderKind::google, AuthProviderKind::local}), google);
}

TEST(Session, LocksThroughTheSharedFlagAndLogsEveryCall) {
    auto lock = std::make_shared<LockState>();
    auto first = makeSession(AuthProviderKind::google, lock);
    auto second = makeSession(AuthProviderKind::apple, lock);
    std::vector<bool> changes;
    lock->addObserver([&](bool locked) { changes.push_back(locked); });
    Testing::LogCapture capture;

    drive([&] { return first->lock(); });
    drive([&] { return first->lock(); });
    EXPECT_TRUE(second->lockState()->isLocked()) << "one flag for both sessions";
    drive([&] { return second->unlock(); });
    drive([&] { return second->unlock(); });
    EXPECT_FALSE(first->lockState()->isLocked());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));

    const auto text = capture.text();
    EXPECT_EQ(occurrences(text, "[info] [lock] lock engaged"), 1u);
    EXPECT_EQ(occurrences(text, "[info] [session] session locked (provider=google)"), 2u);
    EXPECT_EQ(occurrences(text, "[info] [lock] lock released"), 1u);
    EXPECT_EQ(occurrences(text, "[info] [session] session unlocked (provider=apple)"), 2u);
    EXPECT_LT(text.find("lock engaged"), text.find("session locked"));
}

TEST(Session, BuildsTheIdentityContextOfItsAccount) {
    const auto session = makeSession(AuthProviderKind::apple, std::make_shared<LockState>());
    EXPECT_EQ(session->identityContext("device-1", "install-1"),
              (IdentityContext{"acct-1", "primary-1", "sub-1", "apple", "device-1", "install-1",
                               "owner"}));
    EXPECT_EQ(session->createdAt(), 1234);
    EXPECT_FALSE(session->createdAccount());
}

}  // namespace session_test
}  // namespace TembraCore
