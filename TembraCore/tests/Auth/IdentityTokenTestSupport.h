#pragma once

// Helpers of the identity-token, Google and Apple tests.

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Auth/IDTokenVerifier.h"
#include "TembraCore/Errors/TembraError.h"

namespace TembraCore::identity_token_test_support {

// The TembraError a call throws; nothing when it returns. Any other exception escapes.
template <class Call>
std::optional<TembraError> errorOf(Call&& call) {
    try {
        call();
    } catch (const TembraError& error) {
        return error;
    }
    return std::nullopt;
}

inline TembraError idTokenError(TembraError::IDTokenFailure reason) {
    return TembraError(TembraError::Auth::InvalidIDToken{reason});
}

inline IDTokenInstant at(double seconds) {
    return IDTokenInstant(std::chrono::duration<double>(seconds));
}

// A clock the test moves by hand.
struct TestClock {
    std::atomic<double> seconds{1'700'000'000.0};
    IDTokenInstant now() const { return at(seconds.load()); }
};

// Answers every check with `accept`, recording the key each one was asked about; the signature
// itself is the application's adapter's business and is tested there.
class ScriptedJWSVerifier final : public JWSVerifying {
  public:
    bool verify(std::string_view, std::string_view, std::string_view modulus,
                std::string_view) const override {
        std::lock_guard guard(mutex_);
        moduli_.emplace_back(modulus);
        return accept;
    }
    std::vector<std::string> moduli() const {
        std::lock_guard guard(mutex_);
        return moduli_;
    }
    std::atomic<bool> accept{true};

  private:
    mutable std::mutex mutex_;
    mutable std::vector<std::string> moduli_;
};

// Waits (up to a minute, for loaded machines) for a condition another thread brings about.
template <class Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 12000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

}  // namespace TembraCore::identity_token_test_support
