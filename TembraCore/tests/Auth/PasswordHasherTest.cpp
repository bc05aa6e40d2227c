#include "TembraCore/Auth/PasswordHasher.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <regex>
#include <vector>

namespace TembraCore {
namespace password_hasher_test {

// A low count keeps the suite quick; the count is part of the text either way.
constexpr std::uint64_t testIterations = 1000;

std::vector<std::string> fieldsOf(const std::string& stored) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (auto colon = stored.find(':'); colon != std::string::npos;
         colon = stored.find(':', start)) {
        fields.push_back(stored.substr(start, colon - start));
        start = colon + 1;
    }
    fields.push_back(stored.substr(start));
    return fields;
}

// Standard Base64 through OpenSSL, as an oracle independent of the hasher's own decoder.
std::vector<unsigned char> decoded(const std::string& text) {
    std::vector<unsigned char> bytes(text.size());
    const int length =
        EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    std::size_t padding = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '='; ++it)
        ++padding;
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

std::string encoded(const std::vector<unsigned char>& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string joined(const std::vector<std::string>& fields) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i)
        text += (i == 0 ? "" : ":") + fields[i];
    return text;
}

TEST(PasswordHasher, DefaultHashHasTheStoredLayoutAndVerifies) {
    const auto stored = PasswordHasher::hash("correct horse", PasswordHasher::defaultIterations);
    EXPECT_EQ(stored.size(), 110u);
    EXPECT_TRUE(std::regex_match(
        stored, std::regex("pbkdf2-sha256:600000:[A-Za-z0-9+/]{43}=:[A-Za-z0-9+/]{43}=")))
        << stored;
    EXPECT_TRUE(PasswordHasher::verify("correct horse", stored));
    EXPECT_FALSE(PasswordHasher::verify("correct horse ", stored));
}

TEST(PasswordHasher, TwoHashesOfOnePasswordDifferAndBothVerify) {
    const std::string password = "p\u00e4ss \U0001F469\u200D\U0001F4BB";
    const auto first = PasswordHasher::hash(password, testIterations);
    const auto second = PasswordHasher::hash(password, testIterations);
    EXPECT_NE(first, second);
    EXPECT_TRUE(PasswordHasher::verify(password, first));
    EXPECT_TRUE(PasswordHasher::verify(password, second));
    EXPECT_FALSE(PasswordHasher::verify("pa\u0308ss \U0001F469\u200D\U0001F4BB", first))
        << "bytes as given, no normalisation";
}

TEST(PasswordHasher, TheStoredCountDrivesTheDerivation) {
    const auto stored = PasswordHasher::hash("pw-100k", 100'000);
    EXPECT_EQ(fieldsOf(stored)[1], "100000");
    EXPECT_TRUE(PasswordHasher::verify("pw-100k", stored));

    auto otherCount = fieldsOf(stored);
    otherCount[1] = "100001";
    EXPECT_FALSE(PasswordHasher::verify("pw-100k", joined(otherCount)));
}

TEST(PasswordHasher, EveryMalformedStoredTextIsFalse) {
    const std::string password = "secret-pw";
    const auto stored = PasswordHasher::hash(password, testIterations);
    const auto fields = fieldsOf(stored);
    ASSERT_EQ(fields.size(), 4u);

    auto with = [&](std::size_t index, std::string value) {
        auto changed = fields;
        changed[index] = std::move(value);
        return joined(changed);
    };
    // Keys of 31 and 33 bytes that share the real key's first 31 bytes.
    auto key = decoded(fields[3]);
    ASSERT_EQ(key.size(), 32u);
    auto longer = key;
    longer.push_back(0);
    key.pop_back();
    const std::string key31 = encoded(key);
    const std::string key33 = encoded(longer);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"trailing colon", stored + ":"},
        {"three fields", fields[0] + ":" + fields[1] + ":" + fields[2]},
        {"capital scheme", with(0, "PBKDF2-SHA256")},
        {"count 0", with(1, "0")},
        {"negative count", with(1, "-1000")},
        {"count in letters", with(1, "abc")},
        {"empty count", with(1, "")},
        {"count with a sign", with(1, "+1000")},
        {"count above a 32-bit int", with(1, "4294967296")},
        {"count the derivation cannot take", with(1, "2147483648")},
        {"salt without padding", with(2, fields[2].substr(0, fields[2].size() - 1))},
        {"key without padding", with(3, fields[3].substr(0, fields[3].size() - 1))},
        {"key with a line break", with(3, fields[3].substr(0, 20) + "\n" + fields[3].substr(20))},
        {"key outside the alphabet", with(3, "-" + fields[3].substr(1))},
        {"key of 31 bytes", with(3, key31)},
        {"key of 33 bytes", with(3, key33)},
        {"empty", ""},
    };
    for (const auto& [name, text] : cases)
        EXPECT_FALSE(PasswordHasher::verify(password, text)) << name << ": " << text;
    EXPECT_TRUE(PasswordHasher::verify(password, stored));
}

TEST(PasswordHasher, AKeyDifferingOnlyInItsLastByteFails) {
    const auto stored = PasswordHasher::hash("pw", testIterations);
    auto fields = fieldsOf(stored);
    // The 43rd character carries the last byte's low bits: flip it within the alphabet.
    fields[3][42] = fields[3][42] == 'A' ? 'E' : 'A';
    EXPECT_FALSE(PasswordHasher::verify("pw", joined(fields)));
}

TEST(PasswordHasher, RefusesACountItCannotDerive) {
    EXPECT_THROW(PasswordHasher::hash("pw", 0), std::invalid_argument);
    EXPECT_THROW(PasswordHasher::hash("pw", 4'294'967'295ULL), std::invalid_argument);
}

}  // namespace password_hasher_test
}  // namespace TembraCore
