#pragma once

#include <string>

namespace TembraCore {

// The acting identity. A repository copies it once at construction and places it unchanged in
// every authorization request; synced writes stamp `userSub`, `deviceId` and `role` into each row;
// `accountId` is the key of the account's folder and the account whose commits are signalled.
struct IdentityContext {
    std::string accountId;
    std::string accountPrimaryUserSub;
    std::string userSub;
    std::string provider;
    std::string deviceId;
    std::string installId;
    std::string role;

    bool operator==(const IdentityContext&) const = default;
};

}  // namespace TembraCore
