#pragma once

// How the domain asks the device owner to prove presence. The application supplies the live
// implementation; `MockBiometricAuthenticator` answers with fixed values and records its calls.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Async/Task.h"

namespace TembraCore {

enum class BiometricAvailability { biometrics, devicePassword, blocked };

std::string_view rawValue(BiometricAvailability availability);

// Safe to share between concurrent tasks. Neither requirement fails: any refusal, cancellation or
// platform error is a false verdict.
class BiometricAuthenticator {
  public:
    virtual ~BiometricAuthenticator() = default;

    virtual Async::Task<BiometricAvailability> availability() = 0;
    // `reason` is the text the prompt shows.
    virtual Async::Task<bool> authenticate(std::string reason) = 0;
};

class MockBiometricAuthenticator final : public BiometricAuthenticator {
  public:
    MockBiometricAuthenticator(BiometricAvailability configuredAvailability,
                               bool authenticateResult)
        : configuredAvailability_(configuredAvailability),
          authenticateResult_(authenticateResult) {}

    Async::Task<BiometricAvailability> availability() override;
    Async::Task<bool> authenticate(std::string reason) override;

    std::int64_t authenticateCallCount() const;
    std::optional<std::string> lastReason() const;

  private:
    const BiometricAvailability configuredAvailability_;
    const bool authenticateResult_;
    mutable std::mutex lock_;
    std::int64_t authenticateCallCount_ = 0;  // guarded by lock_
    std::optional<std::string> lastReason_;   // guarded by lock_
};

}  // namespace TembraCore
