#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "TembraCore/Presentation/DeterministicTint.h"

using TembraCore::DeterministicTint;

namespace deterministic_tint_test {

struct TextCase {
    std::string input;
    std::string expected;
};

struct PersonCase {
    std::optional<std::string> name;
    std::optional<std::string> email;
    std::string expected;
};

}  // namespace deterministic_tint_test

using namespace deterministic_tint_test;

TEST(DeterministicTintTest, HashAndIndexAreFixedFunctionsOfTheBytes) {
    EXPECT_EQ(DeterministicTint::stableHash(""), 0);
    EXPECT_EQ(DeterministicTint::stableHash("abc"), 96354);
    // Bytes above 0x7F count as 0 to 255, not as negative chars: 0xC3 0xA9 is "é".
    EXPECT_EQ(DeterministicTint::stableHash("\xC3\xA9"), 0xC3 * 31 + 0xA9);
    EXPECT_EQ(DeterministicTint::tintIndex(std::string("abc")), 0);
    EXPECT_EQ(DeterministicTint::tintIndex(std::string("Ann")), 3);
    EXPECT_EQ(DeterministicTint::tintIndex(std::string("")), 0);
}

TEST(DeterministicTintTest, WrappedAndExtremeHashesStayInRange) {
    // A long text wraps the hash many times; the sign of the result varies with the text.
    bool sawNegative = false;
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += static_cast<char>('a' + i % 26);
        const auto hash = DeterministicTint::stableHash(text);
        sawNegative = sawNegative || hash < 0;
        const int index = DeterministicTint::tintIndex(text);
        EXPECT_GE(index, 0);
        EXPECT_LT(index, 6);
        EXPECT_EQ(index, DeterministicTint::tintIndex(text));
    }
    EXPECT_TRUE(sawNegative);
    // The most negative hash has the magnitude 2^63, and 2^63 mod 6 is 2.
    EXPECT_EQ(DeterministicTint::tintIndex(std::numeric_limits<std::int64_t>::min()), 2);
    EXPECT_EQ(DeterministicTint::tintIndex(std::int64_t{-7}), 1);
    EXPECT_EQ(DeterministicTint::tintIndex(std::numeric_limits<std::int64_t>::max()), 1);
}

TEST(DeterministicTintTest, InitialsTakeTheFirstCharacterOfTwoWords) {
    const TextCase cases[] = {
        {"ada lovelace byron", "AL"},
        {"  ada   lovelace  ", "AL"},
        {"ada\tlovelace\n", "AL"},
        {"ada", "A"},
        {"", ""},
        {"    ", ""},
        {"(ada) lovelace", "(L"},
        // A whole grapheme: e and a combining acute accent stay together.
        {"e\xCC\x81mile zola", "E\xCC\x81Z"},
        {"\xC3\x9F"
         "ach",
         "SS"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeterministicTint::initials(c.input), c.expected) << c.input;
    }
}

TEST(DeterministicTintTest, MonogramPrefersTwoInitialLettersThenFallsBack) {
    const TextCase cases[] = {
        {"ada lovelace", "AL"},
        {"(ada) lovelace", "AL"},
        {"Ann", "AN"},
        {"Ann 42", "AN"},
        {"42 7", "42"},
        {"!!!", "?"},
        {"", "?"},
        {"x", "X"},
        {"9 lives", "9L"},
        // Upper-casing follows the choice, so ß widens the result.
        {"\xC3\x9F"
         "a",
         "SSA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeterministicTint::monogram(c.input), c.expected) << c.input;
    }
}

TEST(DeterministicTintTest, PersonMonogramUsesANonBlankNameElseTheAddress) {
    const PersonCase cases[] = {
        {std::nullopt, std::nullopt, "?"}, {"   ", "bob@example.com", "BO"},
        {"\t ", "bob@example.com", "BO"},  {" ada lovelace ", "bob@example.com", "AL"},
        {"\n\n", "bob@example.com", "?"},  {std::nullopt, "@host@bob", "HO"},
        {std::nullopt, "@@", "?"},         {"", std::nullopt, "?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeterministicTint::monogram(c.name, c.email), c.expected)
            << c.name.value_or("<none>") << " / " << c.email.value_or("<none>");
    }
}
