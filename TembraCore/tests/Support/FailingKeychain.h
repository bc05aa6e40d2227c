#pragma once

// A keychain in memory that fails on request: the calls of the numbers given (reads, writes and
// deletes counted together from 1) throw TembraError permission `keychainAccessDenied` unless told
// otherwise, and reads of a name can be made to return other text. Shared by the identity,
// migration and gateway session tests.

#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "TembraCore/Auth/KeychainManaging.h"
#include "TembraCore/Errors/TembraError.h"

namespace TembraCore::Testing {

class FailingKeychain final : public KeychainManaging {
  public:
    explicit FailingKeychain(std::map<std::string, std::string> storage = {})
        : inner_(std::move(storage)) {}

    using KeychainManaging::delete_;
    using KeychainManaging::read;
    using KeychainManaging::set;

    // Fails the call with this number (1 is the next call after construction).
    void failCall(std::int64_t number,
                  std::exception_ptr error = std::make_exception_ptr(
                      TembraError(TembraError::Permission::keychainAccessDenied))) {
        std::lock_guard guard(lock_);
        failures_[number] = error;
    }
    // Every later read of the name, once it holds a value, returns this text instead.
    void alterReadsOf(std::string name, std::string text) {
        std::lock_guard guard(lock_);
        altered_[std::move(name)] = std::move(text);
    }
    std::int64_t calls() {
        std::lock_guard guard(lock_);
        return calls_;
    }
    std::map<std::string, std::string> storage() { return inner_.storage(); }

    void set(const std::string& value, const std::string& account) override {
        count();
        inner_.set(value, account);
    }
    std::optional<std::string> read(const std::string& account) override {
        count();
        auto stored = inner_.read(account);
        std::lock_guard guard(lock_);
        if (auto found = altered_.find(account); stored && found != altered_.end())
            return found->second;
        return stored;
    }
    void delete_(const std::string& account) override {
        count();
        inner_.delete_(account);
    }

  private:
    void count() {
        std::exception_ptr failure;
        {
            std::lock_guard guard(lock_);
            ++calls_;
            if (auto found = failures_.find(calls_); found != failures_.end())
                failure = found->second;
        }
        if (failure)
            std::rethrow_exception(failure);
    }

    InMemoryKeychainManager inner_;
    std::mutex lock_;
    std::int64_t calls_ = 0;
    std::map<std::int64_t, std::exception_ptr> failures_;  // by call number
    std::map<std::string, std::string> altered_;
};

}  // namespace TembraCore::Testing
