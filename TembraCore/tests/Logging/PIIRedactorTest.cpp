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
        {"keys of a broken list", false},
        // Decimal digits of other scripts match the patterns' "\d" too.
        {"電話 ０９０", true},
        {"رقم ٣", true},
        // Secrets that need no digit: a value by its name, a home folder, an authorization.
        {"password=hunter", true},
        {"{\"secret\":\"abc\"}", true},
        {"opened /home/alice/notes", true},
        {"header Bearer abc", true},
        {"Authorization: Basic abc", true},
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
        {"on 2024-05-17", "on 2024-05-17"},  // a date is an ordinary number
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

// Each kind of secret in the forms that used to leak.
TEST(PIIRedactorTest, SecretsInEveryFormAreReplaced) {
    const std::vector<RedactionCase> cases = {
        // URL-encoded addresses and user information in URLs.
        {"invite alice%40example.com sent", "invite <email> sent"},
        {"login_hint=alice%40example.com&prompt=consent", "login_hint=<email>&prompt=consent"},
        {"fetch https://user:pass@api.example.com/v1 failed",
         "fetch https://<credentials>@api.example.com/v1 failed"},
        {"postgres://tembra:s3cr3t@localhost:5432/db",
         "postgres://<credentials>@localhost:5432/db"},
        // Secrets in query strings, short values included.
        {"GET /cb?code=4/0AX4XfWh&state=abc", "GET /cb?code=<secret>&state=abc"},
        {"GET /t?access_token=abc&token=x1&key=k&secret=s&password=hunter2&signature=a%2Fb",
         "GET "
         "/t?access_token=<secret>&token=<secret>&key=<secret>&secret=<secret>&password=<secret>&"
         "signature=<secret>"},
        {"o?X-Amz-Signature=dead&X-Amz-Credential=AKIA/x&client_secret=y",
         "o?X-Amz-Signature=<secret>&X-Amz-Credential=<secret>&client_secret=<secret>"},
        {"redirect #access_token=ya29.xyz&token_type=Bearer",
         "redirect #access_token=<secret>&token_type=Bearer"},
        {"password=hunter2 saved", "password=<secret> saved"},
        {"api_key: AbC123xYz789 set", "api_key: <secret> set"},
        {"body {\"refresh_token\": \"1//0g abc\", \"n\": 1}",
         "body {\"refresh_token\":\"<secret>\", \"n\": 1}"},
        // Tokens shorter than 32 characters or split by ".", "/", "+" and "=".
        {"Authorization: Bearer ya29.a0AfH6SMBx3kq9", "Authorization: Bearer <token>"},
        {"Authorization: Basic dXNlcjpwYXNz", "Authorization: Basic <token>"},
        {"sent Bearer abc.DEF123.xyz", "sent Bearer <token>"},
        {"token ya29.a0AfH6SMBx3kq9 refreshed", "token <token> refreshed"},
        {"jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NSJ9.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQ",
         "jwt <token>"},
        {"key Xy7Kp2Lm9Qw4Rt6Zv8Bn3Jd used", "key <token> used"},
        {"blob dGhpcyBpcyBhIHNlY3JldA== end", "blob <token> end"},
        {"aws AKIAIOSFODNN7EXAMPLE", "aws <token>"},
        {"github ghp_abcdefghij0123456789, slack xoxb-123456789012-abc",
         "github <token>, slack <token>"},
        {"refresh 1//0gdDkR4XbmT7uCgYIARAAGBASNwF", "refresh <token>"},
        // Card and phone numbers grouped with dots, slashes, tabs, no-break and thin spaces.
        {"card 4111.1111.1111.1111 ok", "card <card> ok"},
        {"card 4111/1111/1111/1111 ok", "card <card> ok"},
        {"card 4111\t1111\t1111\t1111 ok", "card <card> ok"},
        {"card 4111\u00A01111\u00A01111\u00A01111 ok", "card <card> ok"},
        {"card 4111\u20091111\u20091111\u20091111 ok", "card <card> ok"},
        {"phone 555.123.4567 ok", "phone <phone> ok"},
        {"phone +1.555.123.4567 ok", "phone <phone> ok"},
        {"phone 030/12345678 ok", "phone <phone> ok"},
        {"phone +49 30/1234-5678 ok", "phone <phone> ok"},
        {"phone 555/123/4567 ok", "phone <phone> ok"},
        {"phone +49\t30\t12345678 ok", "phone <phone> ok"},
        {"phone +49\u202F30\u00A01234\u20095678 ok", "phone <phone> ok"},
        // IBANs, compact or grouped.
        {"iban DE89370400440532013000 ok", "iban <iban> ok"},
        {"iban GB82WEST12345698765432 ok", "iban <iban> ok"},
        {"iban DE89 3704 0044 0532 0130 00 ok", "iban <iban> ok"},
        // User names in home-folder paths.
        {"opened /home/alice/.local/share/Tembra/global.sqlite",
         "opened ~/.local/share/Tembra/global.sqlite"},
        {"home /home/alice", "home ~"},
        {"file:///var/home/bob/x.txt", "file://~/x.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PIIRedactor::redactIfNeeded(c.text), c.expected) << c.text;
    }
}

// Numbers, ids, versions, durations, file names and device names are the stuff of log lines.
TEST(PIIRedactorTest, OrdinaryLinesComeBackUnchanged) {
    const std::vector<std::string> lines = {
        "status 500 after 28.8 s",
        "retry 1234 of 5000",
        "on 2024-05-17 at 12:30:45",
        "on 17.05.2024, 05/17/2024, 2024/05/17, 2024.05.17 and 20240517",
        "at 2026-01-01T00:00:00.000Z",
        "fetched 25 events (window 2026-12-01..2026-12-31)",
        "elapsed 00:12:34.567",
        "version 1.2.3 build 10.0.19045.3803 chrome 115.0.5790.170",
        "took 1234.5678 ms, ratio 0.30000000000000004",
        "progress 12345/67890 frames, 0/1200 done, 1048576/20971520 bytes",
        "segment 12 of 28.8 s, 3 words, -0.25 logprob, durations 12.5 13.25 14.75 15.5",
        "model openai_whisper-base loaded in 1234 ms",
        "opened accounts/9f86d081884c7d65/tembra.sqlite",
        "file tembra.1.log rotated at 1048576 bytes",
        "mic capture started (source=alsa_input.usb-Blue_Yeti-00.analog-stereo, rate=48000)",
        "bluez_input.50_C2_ED_6A_0E_2D.handsfree_head_unit selected",
        "session stopped state=completed segments=42 duration=318s channels=2 late=0",
        "preference key=tembra.transcription.inputDeviceUID",
        "HTTP status code=404 for calendar list",
        "keyring password: not found; calendar authorization: denied; secret: unavailable",
        "the bearer token expired; Basic checks passed",
        "request id 7f3a9c2e, trace 3f2a1b4c5d6e7f80, schema 0040_sync_zone_lineage",
        "MelSpectrogram.mlmodelc compiled in 0.42 s",
        "wrote /tmp/tembra-aB3xY9/tembra.log",
        "ip 192.168.1.100",
    };
    for (const auto& line : lines) {
        EXPECT_EQ(PIIRedactor::redactIfNeeded(line), line);
    }
}

// A run this long used to cost the whole line; now only the run goes.
TEST(PIIRedactorTest, AVeryLongRunIsRedactedInPiecesAndTheRestOfTheLineSurvives) {
    const std::vector<std::string> shapes = {"aB3+", "ab.", "1-", "a%40b.", "x=1&", "Q9/z"};
    for (const auto& shape : shapes) {
        std::string run;
        while (run.size() < 180000)
            run += shape;
        const std::string line =
            "from alice@example.com " + run + " to 4111 1111 1111 1111 and ya29.a0AfH6SMBx3kq9";
        const std::string redacted = PIIRedactor::redact(line);
        EXPECT_TRUE(redacted.starts_with("from <email> ")) << shape;
        EXPECT_TRUE(redacted.ends_with(" to <card> and <token>")) << shape;
        EXPECT_EQ(redacted.find("<redaction failed>"), std::string::npos) << shape;
        EXPECT_EQ(redacted.find("alice"), std::string::npos) << shape;
    }
}

TEST(PIIRedactorTest, LongRunsOfAddressCharactersAreHandledWhole) {
    // Single-case, so the run does not look like a token.
    std::string run;
    for (int i = 0; i < 20000; ++i) {
        run += "ab3+"[i % 4];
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
