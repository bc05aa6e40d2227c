#pragma once

// The rules every e-mail-and-password sign-in, sign-up and password change applies before it
// touches stored credentials or the gateway. Callers normalise the address first, check the
// normalised form, then check the length of any password the operation sets.

#include <string>
#include <string_view>

namespace TembraCore {

struct CredentialPolicy {
    // Counted in user-perceived characters (extended grapheme clusters).
    static constexpr int minimumPasswordLength = 8;
    // Anchored at both ends and matched case-insensitively.
    static constexpr std::string_view emailPattern = "^[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}$";

    // Unicode white space and line breaks removed at both ends, then the locale-independent full
    // lower-case mapping.
    static std::string normalizedEmail(std::string_view email);
    // Whether the whole text matches the pattern; neither trims nor lower-cases.
    static bool isValidEmail(std::string_view email);
    // Throws TembraError auth `passwordTooShort` below the minimum. No upper limit, no trimming.
    static void validatePassword(std::string_view password);
};

}  // namespace TembraCore
