#pragma once

// The steps the authentication service's gateway operations share: a refusal logged with the
// operation's label and its wire code, and a call made with a valid access token of one account.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "TembraCore/Auth/AuthService.h"
#include "TembraCore/Auth/CredentialPolicy.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/Gateway/GatewayError.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {
namespace auth_account_operations {

using Handle = AuthService::GatewaySessionHandle;

// "<label> failed code=<wire code>" at warn, and the error callers are shown.
inline TembraError refused(const TembraLogger& log, std::string_view label,
                           const GatewayError& error) {
    log.warn(std::string(label) + " failed code=" + std::string(rawValue(error.code)));
    return error.tembraError();
}

// The address as sent: trimmed and lower-cased, and matching the pattern; else `invalidEmail`.
inline std::string checkedEmail(std::string_view email) {
    std::string normalized = CredentialPolicy::normalizedEmail(email);
    if (!CredentialPolicy::isValidEmail(normalized))
        throw TembraError(TembraError::Auth::invalidEmail);
    return normalized;
}

// The gateway call with a valid access token of the handle's account. A GatewayError (from the
// call; the token step throws TembraErrors) is logged with `label` and mapped; anything else
// passes unchanged. `call` builds the request task once the token is known.
template <class T, class Call>
Async::Task<T> withToken(Handle handle, std::string label, const TembraLogger* log, Call call) {
    std::optional<GatewayError> failure;
    try {
        std::string token = co_await handle.gateway.sessions->validAccessToken(handle.accountId);
        if constexpr (std::is_void_v<T>) {
            auto request = call(handle.gateway, std::move(token));
            co_await std::move(request);
            co_return;
        } else {
            auto request = call(handle.gateway, std::move(token));
            T result = co_await std::move(request);
            co_return result;
        }
    } catch (const GatewayError& error) {
        failure = error;
    }
    throw refused(*log, label, *failure);
}

}  // namespace auth_account_operations

}  // namespace TembraCore
