#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Spawn.h"
#include "TembraCore/Consent/LiveConsentGate.h"
#include "TembraCore/Repositories/PersonRepository.h"
#include "TembraCore/tests/Consent/ConsentStack.h"
#include "TembraCore/tests/Support/LogCapture.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

namespace live_consent_gate_test {

// The gate of one account as the application composes it, over a real people directory.
struct GateStack : ConsentStack {
    std::shared_ptr<PersonRepository> persons = account.synced<PersonRepository>();
    std::shared_ptr<LiveConsentGate> gate =
        std::make_shared<LiveConsentGate>(ConsentEngine{}, repository, auditWriter,
                                          std::make_shared<LivePersonConsentResolver>(persons));

    std::string person(const std::string& email) {
        auto value = Person::make(email, 1);
        value.displayName = email;
        return persons->insert(value).id;
    }

    ConsentDecision decide(const std::string& eventId, std::vector<PersonRef> attendees) {
        return Async::blockOn([&] { return gate->decide(eventId, attendees); });
    }
    ConsentDecision preview(const std::string& eventId, std::vector<PersonRef> attendees) {
        return Async::blockOn([&] { return gate->preview(eventId, attendees); });
    }
    void answer(bool record) {
        Async::blockOn([&] { return gate->recordPromptAnswer(record); });
    }

    std::vector<SQLite::Row> audit() {
        return account.rows("SELECT * FROM consent_audit ORDER BY id");
    }
};

std::vector<PersonRef> attendees(std::vector<std::string> emails) {
    std::vector<PersonRef> refs;
    for (auto& email : emails)
        refs.push_back(
            {email.empty() ? std::nullopt : std::optional<std::string>(email), std::nullopt});
    return refs;
}

ConsentDecision askWith(std::int64_t neverCount, std::int64_t total) {
    return ConsentDecision::ask({"", neverCount, total, ConsentPromptTiming::unknown()});
}

}  // namespace live_consent_gate_test

using live_consent_gate_test::askWith;
using live_consent_gate_test::attendees;
using live_consent_gate_test::GateStack;

TEST(LiveConsentGate, MapsResolutionsToDecisionsAndAuditsThem) {
    GateStack stack;
    const auto ann = stack.person("ann@example.com");
    stack.person("bob@example.com");
    stack.repository.setPersonRule(ann, ConsentRule::never);

    // Addresses are matched in canonical form.
    EXPECT_EQ(stack.decide("ev-1", attendees({"bob@example.com", " ANN@Example.com", "", "x@y.z"})),
              ConsentDecision::deny(ConsentDenyReason::perPersonNeverRecord));
    const auto rows = stack.audit();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("calendar_event_id"), "ev-1");
    EXPECT_EQ(rows[0].text("decision"), "deny");
    EXPECT_EQ(ConsentAuditWriter::descriptor(rows[0].text("detail"))->message,
              "1 of 4 attendees have a never-record rule.");

    stack.repository.removePersonRule(ann);
    stack.repository.setGlobalDefault(ConsentRule::recordOneOnOneOnly);
    EXPECT_EQ(stack.decide("ev-2", attendees({"a@b.co", "c@d.co"})), askWith(0, 2));
    EXPECT_EQ(stack.decide("ev-3", attendees({"a@b.co"})), ConsentDecision::allow());

    stack.repository.setNeverRecordAudio(true);
    EXPECT_EQ(stack.decide("ev-4", attendees({"a@b.co"})),
              ConsentDecision::deny(ConsentDenyReason::globalNeverRecord));
    EXPECT_EQ(stack.audit().size(), 4u);
}

TEST(LiveConsentGate, AStoredOverrideAppliesOnlyToItsEvent) {
    GateStack stack;
    const auto ann = stack.person("ann@example.com");
    stack.repository.setPersonRule(ann, ConsentRule::never);
    stack.repository.setMeetingOverride("ev-1", ConsentRule::always);

    EXPECT_EQ(stack.decide("ev-1", attendees({"ann@example.com"})), ConsentDecision::allow());
    EXPECT_EQ(stack.decide("ev-2", attendees({"ann@example.com"})),
              ConsentDecision::deny(ConsentDenyReason::perPersonNeverRecord));
    EXPECT_EQ(stack.decide("", attendees({"ann@example.com"})),
              ConsentDecision::deny(ConsentDenyReason::perPersonNeverRecord));
    const auto rows = stack.audit();
    EXPECT_EQ(ConsentAuditWriter::descriptor(rows[0].text("detail"))->scope, "meeting-override");
    EXPECT_TRUE(rows[2].isNull("calendar_event_id"));
}

TEST(LiveConsentGate, MergedOrDeletedPeopleCarryNoRule) {
    GateStack stack;
    const auto merged = stack.person("merged@example.com");
    const auto gone = stack.person("gone@example.com");
    const auto survivor = stack.person("survivor@example.com");
    stack.account.execute("UPDATE persons SET merged_into_person_id = ? WHERE id = ?",
                          {survivor, merged});
    stack.account.execute("UPDATE persons SET deleted_at = 1 WHERE id = ?", {gone});
    stack.repository.setPersonRule(merged, ConsentRule::never);
    stack.repository.setPersonRule(gone, ConsentRule::never);
    stack.repository.setGlobalDefault(ConsentRule::always);

    EXPECT_EQ(stack.decide("ev", attendees({"merged@example.com", "gone@example.com"})),
              ConsentDecision::allow());
}

TEST(LiveConsentGate, UnreadablePoliciesAskAndAreAudited) {
    LogCapture log;
    GateStack stack;
    stack.account.execute("DROP TABLE consent_policies");

    EXPECT_EQ(stack.decide("ev-1", attendees({"a@b.co", "c@d.co", ""})), askWith(0, 3));
    const auto rows = stack.audit();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("decision"), "ask");
    EXPECT_EQ(
        ConsentAuditWriter::descriptor(rows[0].text("detail")),
        (ConsentAuditDescriptor{"system-default", "system-default", 3, "Record this meeting?"}));
    const auto text = log.text();
    const std::string line = "[warn] [consent] consent policy unavailable — failing safe to ask";
    ASSERT_NE(text.find(line), std::string::npos);
    EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos);
}

TEST(LiveConsentGate, AFailingPersonReadNeverTurnsANeverRuleIntoAllow) {
    LogCapture log;
    GateStack stack;
    const auto ann = stack.person("ann@example.com");
    stack.repository.setPersonRule(ann, ConsentRule::never);
    stack.repository.setGlobalDefault(ConsentRule::always);
    stack.account.execute("ALTER TABLE persons RENAME TO persons_unreachable");

    EXPECT_EQ(stack.decide("ev-1", attendees({"ann@example.com", "bob@example.com"})),
              askWith(0, 2));
    EXPECT_EQ(stack.preview("ev-1", attendees({"ann@example.com"})), askWith(0, 1));
    const auto rows = stack.audit();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(ConsentAuditWriter::descriptor(rows[0].text("detail"))->scope, "system-default");
    EXPECT_NE(log.text().find("consent policy unavailable — failing safe to ask"),
              std::string::npos);
    // A meeting without addresses needs no lookup and follows the rules.
    EXPECT_EQ(stack.decide("ev-2", attendees({""})), ConsentDecision::allow());
}

TEST(LiveConsentGate, PreviewWritesNothingAndAnswersAuditTheLastAskOnce) {
    GateStack stack;
    EXPECT_EQ(stack.preview("ev-0", attendees({"a@b.co"})), askWith(0, 1));
    stack.answer(true);
    EXPECT_TRUE(stack.audit().empty());

    stack.decide("ev-1", attendees({"a@b.co"}));
    stack.decide("ev-2", attendees({"a@b.co", "c@d.co"}));
    stack.preview("ev-3", attendees({}));
    stack.answer(true);
    stack.answer(false);

    const auto rows = stack.audit();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].text("event_type"), "prompt_answer");
    EXPECT_EQ(rows[2].text("decision"), "allow");
    EXPECT_EQ(rows[2].text("calendar_event_id"), "ev-2");
    EXPECT_EQ(ConsentAuditWriter::descriptor(rows[2].text("detail")),
              (ConsentAuditDescriptor{"system-default", "user", 2, "You chose to record."}));
}

TEST(LiveConsentGate, AFailedAuditLeavesTheDecisionStanding) {
    GateStack stack;
    stack.failWritesOf("consent_audit");
    EXPECT_EQ(stack.decide("ev", attendees({"a@b.co"})), askWith(0, 1));
    stack.answer(false);
    stack.account.execute("DROP TRIGGER fail_consent_audit_INSERT");
    stack.answer(true);  // the failed answer cleared the pending ask
    EXPECT_TRUE(stack.audit().empty());
}
