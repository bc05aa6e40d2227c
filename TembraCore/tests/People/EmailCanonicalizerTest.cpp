#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TembraCore/People/EmailCanonicalizer.h"

namespace TembraCore {

void PrintTo(const CanonicalEmail& email, std::ostream* out) {
    if (const auto* address = email.address())
        *out << "canonical(" << *address << ")";
    else
        *out << "uncanonicalizable(" << std::get<CanonicalEmail::Uncanonicalizable>(email.value).raw
             << ")";
}

namespace email_canonicalizer_test {

struct CanonicalCase {
    std::string name;
    std::string input;
    std::string expected;  // "" means uncanonicalizable with the input as payload
};

TEST(EmailCanonicalizerTest, ReducesEveryWrittenFormToOneText) {
    const std::vector<CanonicalCase> cases{
        {"case everywhere", "Ann.Lee@Example.COM", "ann.lee@example.com"},
        {"outer white space and line breaks", " \t ann@example.com\r\n\u00a0", "ann@example.com"},
        {"inner white space stays", "ann lee@example.com", "ann lee@example.com"},
        {"split at the last @", "a@b@example.com", "a@b@example.com"},
        {"display-name form is not parsed", "Ann <ann@example.com>", "ann <ann@example.com>"},
        {"plus tag at any domain", "Ann.Lee+Team@example.com", "ann.lee@example.com"},
        {"only the first plus counts", "ann+a+b@example.com", "ann@example.com"},
        {"dots removed at the current google domain", "Ann.Lee+Team@gmail.com", "annlee@gmail.com"},
        {"alias domain rewritten", "a.n.n.lee@GoogleMail.com", "annlee@gmail.com"},
        {"dots kept at other domains", "a.n.n@mail.gmail.com", "a.n.n@mail.gmail.com"},
        {"combining accent composed", "Jose\u0301@Example.com", "jos\u00e9@example.com"},
        {"composed accent unchanged", "jos\u00e9@example.com", "jos\u00e9@example.com"},
        {"domain without a dot accepted", "ann@localhost", "ann@localhost"},
        {"trailing dot in the domain accepted", "ann@example.com.", "ann@example.com."},
        {"empty", "", ""},
        {"only white space", "  \n ", ""},
        {"no @", "ann.example.com", ""},
        {"ends in @", " ann@ ", ""},
        {"only @ first", "@example.com", ""},
        {"local part only a plus tag", "+team@example.com", ""},
        {"local part only dots at google", "...@gmail.com", ""},
        {"only dots and a tag at google", ".+x@googlemail.com", ""},
        {"@ carrying a combining mark is no separator", "ann@\u0301example", ""},
        {"longer than any address", std::string(EmailCanonicalizer::maxInputBytes, 'a') + "@x.io",
         ""},
    };
    for (const auto& c : cases) {
        const auto expected = c.expected.empty() ? CanonicalEmail::uncanonicalizable(c.input)
                                                 : CanonicalEmail::canonical(c.expected);
        EXPECT_EQ(EmailCanonicalizer::canonicalize(c.input), expected) << c.name;
    }
}

TEST(EmailCanonicalizerTest, BothGoogleDomainsAndDecomposedFormsMeetInOneAddress) {
    const auto one = EmailCanonicalizer::canonicalize("Ren\u00e9e.Roe+x@gmail.com");
    EXPECT_EQ(EmailCanonicalizer::canonicalize("rene\u0301eroe@GOOGLEMAIL.com"), one);
    EXPECT_EQ(EmailCanonicalizer::canonicalize("  R.E.N.E\u0301E.ROE@gmail.com\n"), one);
    ASSERT_NE(one.address(), nullptr);
    EXPECT_EQ(*one.address(), "ren\u00e9eroe@gmail.com");
}

TEST(EmailAddressShapeTest, TellsUsableAddressesFromOthers) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"ann@example.com", true},
        {"  ann@example.com \n", true},
        {"Ann+Tag@Example.COM", true},
        {"", false},
        {"   ", false},
        {"ann lee@example.com", false},
        {"ann@exa\tmple.com", false},
        {"a@b@example.com", false},
        {"@example.com", false},
        {"ann@", false},
        {"ann@localhost", false},
        {"ann@.example.com", false},
        {"ann@example.com.", false},
        {"annexample.com", false},
        {std::string(EmailCanonicalizer::maxInputBytes, 'a') + "@x.io", false},
    };
    for (const auto& [input, plausible] : cases)
        EXPECT_EQ(EmailAddressShape::isPlausible(input), plausible) << '"' << input << '"';
}

}  // namespace email_canonicalizer_test
}  // namespace TembraCore
