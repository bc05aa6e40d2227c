#include "TembraApp/Audio/LinuxAppNapPrevention.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Platform/Async/Spawn.h"

namespace {

using TembraApp::LinuxAppNapPrevention;

// Hands out the read end of a fresh pipe as the inhibitor, so a test can see it closed.
struct FakeInhibitor {
    std::vector<int> taken;
    LinuxAppNapPrevention::Inhibit inhibit() {
        return [this] {
            int ends[2];
            if (::pipe(ends) != 0)
                return -1;
            ::close(ends[1]);
            taken.push_back(ends[0]);
            return ends[0];
        };
    }
};

bool isOpen(int descriptor) {
    return ::fcntl(descriptor, F_GETFD) != -1;
}

TEST(LinuxAppNapPrevention, HoldsOneInhibitorAndReleasesItOnEnd) {
    FakeInhibitor inhibitor;
    auto latch = std::make_shared<LinuxAppNapPrevention>(inhibitor.inhibit());
    testing::internal::CaptureStderr();
    Async::blockOn([latch] { return latch->begin(); });
    Async::blockOn([latch] { return latch->begin(); });
    EXPECT_TRUE(Async::blockOn([latch] { return latch->isActive(); }));
    ASSERT_EQ(inhibitor.taken.size(), 1u);
    EXPECT_TRUE(isOpen(inhibitor.taken[0]));

    Async::blockOn([latch] { return latch->end(); });
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(Async::blockOn([latch] { return latch->isActive(); }));
    EXPECT_FALSE(isOpen(inhibitor.taken[0]));
    EXPECT_NE(logged.find("app-nap latch acquired"), std::string::npos);
    EXPECT_NE(logged.find("app-nap latch released"), std::string::npos);
}

TEST(LinuxAppNapPrevention, EndWithoutBeginSaysNothing) {
    FakeInhibitor inhibitor;
    auto latch = std::make_shared<LinuxAppNapPrevention>(inhibitor.inhibit());
    testing::internal::CaptureStderr();
    Async::blockOn([latch] { return latch->end(); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(inhibitor.taken.empty());
}

TEST(LinuxAppNapPrevention, WithoutAnInhibitorTheLatchStillTracksTheRecording) {
    auto latch = std::make_shared<LinuxAppNapPrevention>([] { return -1; });
    Async::blockOn([latch] { return latch->begin(); });
    EXPECT_TRUE(Async::blockOn([latch] { return latch->isActive(); }));
    Async::blockOn([latch] { return latch->end(); });
    EXPECT_FALSE(Async::blockOn([latch] { return latch->isActive(); }));
}

}  // namespace
