#include "TembraCore/Auth/CredentialPolicy.h"

#include <gtest/gtest.h>

#include "TembraCore/tests/Auth/CredentialTestSupport.h"

namespace TembraCore {
namespace credential_policy_test {

using Testing::authError;
using Testing::tembraErrorOf;

TEST(CredentialPolicy, NormalisesUnicodeBlanksAndCapitalsAtTheEndsOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"  Ada.Lovelace@Example.COM\n", "ada.lovelace@example.com"},
        {"\u2003\u00a0ada@example.com\u2028\t", "ada@example.com"},  // em space, NBSP, line sep.
        {"A DA@example.com", "a da@example.com"},                    // inner blank kept
        {"\u00c9LODIE@EXAMPLE.COM", "\u00e9lodie@example.com"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(CredentialPolicy::normalizedEmail(input), expected) << input;
    EXPECT_TRUE(CredentialPolicy::isValidEmail(
        CredentialPolicy::normalizedEmail("  Ada.Lovelace@Example.COM\n")));
}

TEST(CredentialPolicy, AcceptsOnlyTheWholeAddressPattern) {
    const std::pair<std::string, bool> cases[] = {
        {"ada@example.com", true},
        {"ADA+notes_1%x@Mail-1.Example.ORG", true},
        {"ada@example.c", false},     // final label of one letter
        {"ada@examplecom", false},    // no dot after the at sign
        {"a da@example.com", false},  // inner blank
        {"ada@@example.com", false},
        {"ada@b@example.com", false},
        {"\"ada\"@example.com", false},
        {"\u00e9lodie@example.com", false},  // no letters outside ASCII
        {"ada@example.com\n", false},        // the whole text, not a line of it
        {" ada@example.com", false},
        {"", false},
    };
    for (const auto& [email, valid] : cases)
        EXPECT_EQ(CredentialPolicy::isValidEmail(email), valid) << email;
}

TEST(CredentialPolicy, CountsPasswordLengthInUserPerceivedCharacters) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one symbol
    const std::pair<std::string, bool> cases[] = {
        {"abcdefgh", true},
        {"abcdefg", false},
        {"        ", true},
        {"abcdefg" + family, true},
        {"abcdef" + family, false},
        {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", false},  // 7 accented letters
        {"", false},
    };
    for (const auto& [password, passes] : cases) {
        const auto error = tembraErrorOf([&] { CredentialPolicy::validatePassword(password); });
        if (passes)
            EXPECT_EQ(error, std::nullopt) << password;
        else
            EXPECT_EQ(error, authError(TembraError::Auth::passwordTooShort)) << password;
    }
}

}  // namespace credential_policy_test
}  // namespace TembraCore
