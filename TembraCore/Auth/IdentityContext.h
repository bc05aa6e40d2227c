#pragma once

#include <string>
#include <utility>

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

    // Every field; note the argument order, which is not the field order. Static so the value
    // stays an aggregate that can also be built field by field.
    static IdentityContext make(std::string userSub, std::string provider, std::string deviceId,
                                std::string installId, std::string role, std::string accountId,
                                std::string accountPrimaryUserSub) {
        return {std::move(accountId), std::move(accountPrimaryUserSub),
                std::move(userSub),   std::move(provider),
                std::move(deviceId),  std::move(installId),
                std::move(role)};
    }
    // An account whose primary subject is the acting one: both are `userSub`.
    static IdentityContext make(std::string userSub, std::string provider, std::string deviceId,
                                std::string installId, std::string role) {
        std::string account = userSub;
        std::string primary = userSub;
        return make(std::move(userSub), std::move(provider), std::move(deviceId),
                    std::move(installId), std::move(role), std::move(account), std::move(primary));
    }

    bool operator==(const IdentityContext&) const = default;
};

}  // namespace TembraCore
