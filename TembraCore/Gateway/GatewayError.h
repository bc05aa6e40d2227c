#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Errors/TembraError.h"

namespace TembraCore {

// The sign-in methods open for an e-mail address that belongs to another account.
struct GatewayAvailableMethods {
    bool password = false;
    std::vector<std::string> providers;  // the gateway's provider names, in its order

    bool operator==(const GatewayAvailableMethods&) const = default;
};

// A gateway answer outside 200 to 299 (or a reply the client could not use). A plain value that
// is also thrown.
class GatewayError : public std::exception {
  public:
    enum class Code {
        validationFailed,
        unauthorized,
        invalidCredentials,
        invalidSession,
        idpTokenInvalid,
        forbidden,
        notFound,
        emailInUse,
        emailInUseByOtherAccount,
        identityInUse,
        providerAlreadyLinked,
        lastMethod,
        reauthUnavailable,
        invalidCode,
        rateLimited,
        internalError,
        unrecognized
    };

    Code code = Code::unrecognized;
    std::int64_t httpStatus = 0;  // as received; 0 when nothing was sent
    std::optional<std::int64_t> retryAfterSeconds;
    std::optional<GatewayAvailableMethods> availableMethods;

    GatewayError(Code code, std::int64_t httpStatus, std::optional<std::int64_t> retryAfterSeconds,
                 std::optional<GatewayAvailableMethods> availableMethods);

    // Reads the error body and the "Retry-After" header of a reply; never fails: whatever the
    // body holds, an unreadable one gives `unrecognized` with the header's retry value.
    static GatewayError fromResponse(std::int64_t httpStatus,
                                     const std::map<std::string, std::string>& headers,
                                     std::string_view body);

    // The common error for this one; decided by `code` alone, always of the auth domain.
    TembraError tembraError() const;

    // Names the code and status only.
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const GatewayError& a, const GatewayError& b) {
        return a.code == b.code && a.httpStatus == b.httpStatus &&
               a.retryAfterSeconds == b.retryAfterSeconds &&
               a.availableMethods == b.availableMethods;
    }

  private:
    std::string description_;
};

// Every code in declaration order.
const std::vector<GatewayError::Code>& allGatewayErrorCodes();
// The wire string, e.g. "email_in_use_by_other_account".
std::string_view rawValue(GatewayError::Code code);
// Exact, case-sensitive match of a wire string.
std::optional<GatewayError::Code> gatewayErrorCodeFromRawValue(std::string_view text);

// The seconds of a "Retry-After" header found by case-insensitive name (the first such name in
// the map's order): an optional sign and decimal digits only, within a signed 64-bit integer.
std::optional<std::int64_t> retryAfterHeaderSeconds(
    const std::map<std::string, std::string>& headers);

}  // namespace TembraCore
