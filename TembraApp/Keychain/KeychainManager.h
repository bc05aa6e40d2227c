#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

#include "TembraCore/Auth/KeychainManaging.h"

namespace TembraApp {

// The keychain on the desktop's Secret Service (the keyring), through libsecret's synchronous
// calls: every operation blocks its caller until the service answers, so call it off the GUI
// thread. Items live in the default collection under one schema, the item name being both the
// lookup attribute and the label; values are UTF-8 text.
//
// A locked collection is never taken for a missing item: a plain lookup there finds nothing, so
// each operation first asks the collection whether it is locked. A locked collection or an
// unreachable service throws TembraError permission `keychainAccessDenied`, a value that is not
// UTF-8 text `keychainInvalidData`, any other failure `keychainUnexpectedStatus` with the
// service's error code. No operation ever asks the user to unlock. Log lines name items only in
// their redacted form.
class KeychainManager final : public TembraCore::KeychainManaging {
  public:
    // A stored value beyond this is not taken as ours (tokens and keys are a few KB at most).
    static constexpr std::size_t maxValueBytes = 64 * 1024;

    using KeychainManaging::delete_;
    using KeychainManaging::read;
    using KeychainManaging::set;

    // Replaces the item in one step, so a failed write leaves the previous value in place.
    void set(const std::string& value, const std::string& account) override;
    std::optional<std::string> read(const std::string& account) override;
    // A missing item (or a keyring without a default collection) counts as deleted.
    void delete_(const std::string& account) override;

  private:
    // One operation at a time: the calls are rare, and libsecret's synchronous calls each run a
    // private main loop of their own.
    std::mutex lock_;
};

}  // namespace TembraApp
