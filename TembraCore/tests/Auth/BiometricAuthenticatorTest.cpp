#include "TembraCore/Auth/BiometricAuthenticator.h"

#include <gtest/gtest.h>

#include <vector>

#include "Platform/Async/Spawn.h"

namespace TembraCore {
namespace biometric_authenticator_test {

TEST(MockBiometricAuthenticator, RecordsEveryPromptWhateverItAnswers) {
    for (const bool result : {true, false}) {
        MockBiometricAuthenticator mock(BiometricAvailability::devicePassword, result);
        EXPECT_EQ(mock.authenticateCallCount(), 0);
        EXPECT_EQ(mock.lastReason(), std::nullopt);

        EXPECT_EQ(Async::blockOn([&] { return mock.availability(); }),
                  BiometricAvailability::devicePassword);
        EXPECT_EQ(mock.authenticateCallCount(), 0);

        EXPECT_EQ(Async::blockOn([&] { return mock.authenticate("A"); }), result);
        EXPECT_EQ(Async::blockOn([&] { return mock.authenticate("B"); }), result);
        EXPECT_EQ(mock.authenticateCallCount(), 2);
        EXPECT_EQ(mock.lastReason(), "B");
    }
}

TEST(MockBiometricAuthenticator, CountsConcurrentPromptsExactly) {
    MockBiometricAuthenticator mock(BiometricAvailability::biometrics, true);
    std::vector<Async::TaskHandle<bool>> handles;
    for (int i = 0; i < 1000; ++i)
        handles.push_back(Async::spawn(Async::ThreadPool::shared(), [&mock, i] {
            return mock.authenticate(std::to_string(i));
        }));
    for (auto& handle : handles)
        EXPECT_TRUE(handle.get());
    EXPECT_EQ(mock.authenticateCallCount(), 1000);
}

}  // namespace biometric_authenticator_test
}  // namespace TembraCore
