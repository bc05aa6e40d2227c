#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "Platform/Async/Executor.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/tests/Consent/ConsentStack.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

namespace consent_repository_test {

std::optional<std::string> textOf(const Notification& notification, const std::string& key) {
    const auto found = notification.userInfo.find(key);
    if (found == notification.userInfo.end())
        return std::nullopt;
    return std::get<std::string>(found->second);
}

// The rows of "consent_policies" as "scope|key|rule" lines, ordered.
std::vector<std::string> storedRows(AccountFile& account) {
    std::vector<std::string> lines;
    for (const auto& row : account.rows(
             "SELECT scope, IFNULL(scope_key, '<null>') AS k, rule FROM consent_policies ORDER BY "
             "scope, k"))
        lines.push_back(row.text("scope") + "|" + row.text("k") + "|" + row.text("rule"));
    return lines;
}

struct WriteCase {
    std::string name;
    std::function<void(const ConsentRepository&)> write;
    std::vector<std::string> rows;  // the table afterwards
    std::string scope;
    std::optional<std::string> scopeKey;
};

}  // namespace consent_repository_test

TEST(ConsentRepository, AnEmptyAccountReadsTheDefaults) {
    ConsentStack stack;
    const auto read = stack.repository.snapshot(std::string("event-1"));
    EXPECT_EQ(read.first, ConsentPolicySnapshot::defaultSnapshot());
    EXPECT_FALSE(read.second);
}

TEST(ConsentRepository, EachWriteChangesTheTableAndPostsOneNotification) {
    using consent_repository_test::WriteCase;
    const std::vector<WriteCase> cases = {
        {"global",
         [](auto& r) { r.setGlobalDefault(ConsentRule::ask); },
         {"global|<null>|ask"},
         "global",
         std::nullopt},
        {"person",
         [](auto& r) { r.setPersonRule("p-1", ConsentRule::never); },
         {"person|p-1|never"},
         "person",
         "p-1"},
        {"removePerson",
         [](auto& r) {
             r.setPersonRule("p-1", ConsentRule::never);
             r.removePersonRule("p-1");
         },
         {},
         "person",
         "p-1"},
        {"removeMissingPerson",
         [](auto& r) { r.removePersonRule("nobody"); },
         {},
         "person",
         "nobody"},
        {"meeting",
         [](auto& r) { r.setMeetingOverride("ev-9", ConsentRule::always); },
         {"meeting|ev-9|always"},
         "meeting",
         "ev-9"},
        {"clearMeeting",
         [](auto& r) {
             r.setMeetingOverride("ev-9", ConsentRule::always);
             r.clearMeetingOverride("ev-9");
         },
         {},
         "meeting",
         "ev-9"},
        {"neverRecordAudio",
         [](auto& r) { r.setNeverRecordAudio(true); },
         {"data_handling|never_record_audio|true"},
         "data_handling",
         "never_record_audio"},
        {"redact",
         [](auto& r) { r.setRedactPersonalEmails(false); },
         {"data_handling|redact_personal_emails|false"},
         "data_handling",
         "redact_personal_emails"},
        {"autoDelete",
         [](auto& r) { r.setAutoDeleteAfterDays(90); },
         {},
         "data_handling",
         "auto_delete_after_days"},
        {"trashAutoDelete",
         [](auto& r) { r.setTrashAutoDeleteAfterDays(0); },
         {},
         "data_handling",
         "trash_auto_delete_after_days"},
    };
    for (const auto& item : cases) {
        ConsentStack stack;
        item.write(stack.repository);
        EXPECT_EQ(consent_repository_test::storedRows(stack.account), item.rows) << item.name;
        const auto posted = stack.takePosted();
        ASSERT_FALSE(posted.empty()) << item.name;
        const auto& last = posted.back();
        EXPECT_EQ(last.name, "tembra.consentChanged");
        EXPECT_EQ(last.object, nullptr);
        EXPECT_EQ(consent_repository_test::textOf(last, "scope"), item.scope) << item.name;
        EXPECT_EQ(consent_repository_test::textOf(last, "scopeKey"), item.scopeKey) << item.name;
        EXPECT_EQ(last.userInfo.size(), item.scopeKey ? 2u : 1u) << item.name;
    }
}

TEST(ConsentRepository, WindowsAreReadIntoTheSnapshotFromAccountState) {
    ConsentStack stack;
    stack.repository.setAutoDeleteAfterDays(90);
    stack.repository.setTrashAutoDeleteAfterDays(5000);
    const auto snapshot = stack.repository.snapshot();
    EXPECT_EQ(snapshot.autoDeleteAfterDays, 90);
    EXPECT_EQ(snapshot.trashAutoDeleteAfterDays, 3650);
    EXPECT_EQ(stack.account.count("SELECT COUNT(*) FROM consent_policies"), 0);
}

TEST(ConsentRepository, AFailedWritePostsNothingAndChangesNothing) {
    ConsentStack stack;
    stack.repository.setGlobalDefault(ConsentRule::never);
    stack.repository.setMeetingOverride("ev-1", ConsentRule::ask);
    stack.takePosted();
    stack.failWritesOf("consent_policies");
    stack.failWritesOf("account_state");

    EXPECT_THROW(stack.repository.setGlobalDefault(ConsentRule::always), TembraDatabaseError);
    EXPECT_THROW(stack.repository.setPersonRule("p-1", ConsentRule::ask), TembraDatabaseError);
    EXPECT_THROW(stack.repository.clearMeetingOverride("ev-1"), TembraDatabaseError);
    EXPECT_THROW(stack.repository.setAutoDeleteAfterDays(30), TembraDatabaseError);
    EXPECT_TRUE(stack.takePosted().empty());
    EXPECT_EQ(consent_repository_test::storedRows(stack.account),
              (std::vector<std::string>{"global|<null>|never", "meeting|ev-1|ask"}));
    EXPECT_EQ(stack.repository.snapshot().autoDeleteAfterDays, 0);
}

TEST(ConsentRepository, RewritingAPolicyKeepsItsRowAndId) {
    ConsentStack stack;
    stack.repository.setGlobalDefault(ConsentRule::never);
    const auto first = stack.account.rows("SELECT id, updated_at_ms FROM consent_policies");
    stack.account.execute("UPDATE consent_policies SET updated_at_ms = 1");
    stack.repository.setGlobalDefault(ConsentRule::always);
    const auto second = stack.account.rows("SELECT id, updated_at_ms FROM consent_policies");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].text("id"), first[0].text("id"));
    EXPECT_GT(second[0].integer("updated_at_ms"), 1);
    EXPECT_EQ(stack.repository.snapshot().globalDefault, ConsentRule::always);
}

TEST(ConsentRepository, AMeetingOverrideIsSeenOnlyForItsEvent) {
    ConsentStack stack;
    stack.repository.setMeetingOverride("ev-1", ConsentRule::never);
    EXPECT_EQ(stack.repository.snapshot(std::string("ev-1")).second, ConsentRule::never);
    EXPECT_FALSE(stack.repository.snapshot(std::string("ev-2")).second);
    EXPECT_FALSE(stack.repository.snapshot(std::nullopt).second);
    EXPECT_EQ(stack.repository.snapshot(), ConsentPolicySnapshot::defaultSnapshot());
}

TEST(ConsentRepository, StoredTextsFoldLeniently) {
    struct Case {
        std::string rule;
        bool redacts;
    };
    for (const auto& [rule, redacts] : std::vector<Case>{{"false", false},
                                                         {"no", false},
                                                         {"0", false},
                                                         {"", false},
                                                         {"YES", true},
                                                         {"1", true},
                                                         {" +007", true},
                                                         {"true", true}}) {
        ConsentStack stack;
        stack.account.execute(
            "INSERT INTO consent_policies (id, scope, scope_key, rule) VALUES ('r', "
            "'data_handling', 'redact_personal_emails', ?)",
            {rule});
        EXPECT_EQ(stack.repository.snapshot().redactPersonalEmails, redacts) << rule;
    }

    ConsentStack stack;
    stack.account.execute(
        "INSERT INTO consent_policies (id, scope, scope_key, rule) VALUES ('g1', 'global', NULL, "
        "'never'), ('p1', 'person', 'p-1', 'sometimes'), ('p2', 'person', 'p-2', 'ask'), ('n', "
        "'data_handling', 'notify_attendees', 'true'), ('x', 'elsewhere', 'k', 'never')");
    EXPECT_EQ(stack.repository.snapshot().globalDefault, ConsentRule::never);
    stack.account.execute("UPDATE consent_policies SET rule = 'Never' WHERE id = 'g1'");
    const auto snapshot = stack.repository.snapshot();
    EXPECT_FALSE(snapshot.globalDefault);
    EXPECT_EQ(snapshot.personRules,
              (std::unordered_map<std::string, ConsentRule>{{"p-2", ConsentRule::ask}}));
    EXPECT_FALSE(snapshot.notifyAttendees);
}

TEST(ConsentRepository, UnreadablePoliciesAreThrown) {
    ConsentStack stack;
    stack.account.execute("DROP TABLE consent_policies");
    EXPECT_THROW(stack.repository.snapshot(), TembraDatabaseError);
}

TEST(ConsentRepository, ObserversBoundToAnExecutorReceiveTheChangeThere) {
    ConsentStack stack;
    Async::RunLoop loop;
    std::vector<std::string> scopes;
    stack.center.addObserver(
        std::string(consentChangedNotification), nullptr, loop,
        [&](const Notification& notification) {
            EXPECT_TRUE(loop.isCurrent());
            scopes.push_back(std::get<std::string>(notification.userInfo.at("scope")));
        });
    const auto dropped =
        stack.center.addObserver(std::string(consentChangedNotification), nullptr, loop,
                                 [&](const Notification&) { ADD_FAILURE() << "removed"; });

    stack.repository.setGlobalDefault(ConsentRule::ask);
    stack.repository.setPersonRule("p-1", ConsentRule::always);
    EXPECT_TRUE(scopes.empty());
    stack.center.removeObserver(dropped);
    loop.runPending();
    EXPECT_EQ(scopes, (std::vector<std::string>{"global", "person"}));
}
