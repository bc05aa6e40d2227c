#include "TembraCore/Auth/BiometricAuthenticator.h"

namespace TembraCore {

std::string_view rawValue(BiometricAvailability availability) {
    switch (availability) {
        case BiometricAvailability::biometrics:
            return "biometrics";
        case BiometricAvailability::devicePassword:
            return "devicePassword";
        case BiometricAvailability::blocked:
            return "blocked";
    }
    return "blocked";
}

Async::Task<BiometricAvailability> MockBiometricAuthenticator::availability() {
    co_return configuredAvailability_;
}

Async::Task<bool> MockBiometricAuthenticator::authenticate(std::string reason) {
    {
        const std::lock_guard guard(lock_);
        ++authenticateCallCount_;
        lastReason_ = std::move(reason);
    }
    co_return authenticateResult_;
}

std::int64_t MockBiometricAuthenticator::authenticateCallCount() const {
    const std::lock_guard guard(lock_);
    return authenticateCallCount_;
}

std::optional<std::string> MockBiometricAuthenticator::lastReason() const {
    const std::lock_guard guard(lock_);
    return lastReason_;
}

}  // namespace TembraCore
