#include "TembraCore/Logging/PIIRedactor.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace TembraCore {
namespace {

struct PreCheckCase {
    std::string text;
    bool expected;
};

TEST(PIIRedactorTest, PreCheckAnswersOnlyForAtSignsDigitsAndLongRuns) {
    const std::vector<PreCheckCase> cases = {
        {"", false},
        {"plain words with single spaces", false},
        {"ping @team", true},
        {"retry 1 of several", true},
        {"abcdefgh-klmnopq_r is 18 long", true},  // the digits answer, not the run
        {"abcdefgh-klmnopq_r and more words", false},
        {"abcdefghi-klmnopq_r and more words", true},
        {"sk-abcdefghijklmno", false},
        {"sk-abcdefghijklmnop", true},
        {"abcdefghijklmnopq.abcdefghijklmnopq", false},
        {"Привет мир,日本語のテキスト", false},
        {"abcdefghijklmno\xC3\xA9"
         "abcdefghijklmno",
         false},
        {"broken \xFF\xFE\xC3 bytes", false},
        // Decimal digits of other scripts match the patterns' "\d" too.
        {"電話 ０９０", true},
        {"رقم ٣", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PIIRedactor::mayContainPII(c.text), c.expected) << c.text;
    }
}

struct RedactionCase {
    std::string text;
    std::string expected;
};

TEST(PIIRedactorTest, RedactionReplacesEachKindByItsMarker) {
    const std::vector<RedactionCase> cases = {
        {"session id=3F2504E0-4F89-11D3-9A0C-0305E82C3301 opened", "session id=<uuid> opened"},
        {"row 3f2504e0-4f89-11d3-9a0c-0305e82c3301", "row <uuid>"},
        {"sent to jane.doe+notes@mail.example.co.uk today", "sent to <email> today"},
        {"from abcdefghijklmnopqrstuvwxyz0123456789@example.com",
         "from <email>"},  // a long local part is an address, not a token
        {"a@b.co%x@c.de", "<email><email>"},
        {"aaa@bbb@ccc.com", "aaa@<email>"},
        {"a@@b.com x@y @example.com", "a@@b.com x@y @example.com"},
        {"first.last@host.example.org;second@example.net", "<email>;<email>"},
        {"key sk-abcdefghijklmnop used", "key <token> used"},
        {"key sk-abcdefghijklmno used", "key sk-abcdefghijklmno used"},
        {"key AIzaSyA1234567890abcdefghij", "key <token>"},
        {"digest 2fd4e1c67a2d28fced849ee1bb76e7391b93eb12", "digest <token>"},
        {"charged 4111 1111 1111 1111", "charged <card>"},
        {"card 4111111111111111", "card <card>"},
        {"card 4111-1111-1111-1111", "card <card>"},
        {"call +1 (555) 123-4567 later", "call <phone> later"},
        {"on 2024-05-17", "on <phone>"},
        {"count=12345678", "count=<phone>"},
        {"count=1234567", "count=1234567"},
        {"build 12345678abc", "build 12345678abc"},
        {"ping @team now", "ping @team now"},
        {"Grüße an jane@example.com — danke", "Grüße an <email> — danke"},
        {"電話 ０９０-１２３４-５６７８", "電話 <phone>"},
        {"a@b.io and 3F2504E0-4F89-11D3-9A0C-0305E82C3301 and 555-123-4567",
         "<email> and <uuid> and <phone>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PIIRedactor::redact(c.text), c.expected) << c.text;
        EXPECT_EQ(PIIRedactor::redactIfNeeded(c.text), c.expected) << c.text;
    }
}

TEST(PIIRedactorTest, LongRunsOfAddressCharactersAreHandledWhole) {
    std::string run;
    for (int i = 0; i < 20000; ++i) {
        run += "aB3+"[i % 4];
    }
    EXPECT_EQ(PIIRedactor::redact("blob " + run + "@example.com end"), "blob <email> end");
    EXPECT_EQ(PIIRedactor::redact("blob " + run + "@ end"), "blob " + run + "@ end");
}

TEST(PIIRedactorTest, TextWithoutMatchComesBackByteForByte) {
    const std::string broken = "user @ \xFF\xFE host 42";
    EXPECT_EQ(PIIRedactor::redact(broken), broken);
    EXPECT_EQ(PIIRedactor::redactIfNeeded(broken), broken);
}

TEST(PIIRedactorTest, PreCheckMissLeavesTextUnchanged) {
    const std::string text = "sync finished; nothing to push";
    ASSERT_FALSE(PIIRedactor::mayContainPII(text));
    EXPECT_EQ(PIIRedactor::redactIfNeeded(text), text);
}

TEST(PIIRedactorTest, ThreadsRedactIndependently) {
    const std::vector<RedactionCase> cases = {
        {"id=3F2504E0-4F89-11D3-9A0C-0305E82C3301", "id=<uuid>"},
        {"to jane@example.com", "to <email>"},
        {"card 4111 1111 1111 1111", "card <card>"},
        {"call +44 (20) 7946-0958", "call <phone>"},
    };
    std::vector<int> mismatches(cases.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < cases.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                if (PIIRedactor::redact(cases[t].text) != cases[t].expected) {
                    ++mismatches[t];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(cases.size(), 0));
}

}  // namespace
}  // namespace TembraCore
