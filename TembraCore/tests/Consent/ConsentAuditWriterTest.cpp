#include <gtest/gtest.h>

#include <string>

#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/tests/Consent/ConsentStack.h"
#include "TembraCore/tests/Support/LogCapture.h"

using namespace TembraCore;
using namespace TembraCore::Testing;

namespace consent_audit_writer_test {

MeetingConsentContext meetingOf(std::size_t attendees, std::optional<std::string> eventId,
                                std::optional<std::string> transcriptionId = std::nullopt) {
    MeetingConsentContext context;
    context.sourceEventId = std::move(eventId);
    context.transcriptionId = std::move(transcriptionId);
    context.attendees.resize(attendees);
    return context;
}

}  // namespace consent_audit_writer_test

TEST(ConsentAuditWriter, StoresTheDecisionWithASortedCompactDetail) {
    ConsentStack stack;
    const auto deny = ConsentResolution::deny(
        {ConsentScope::perPersonRule("p-1"), 2, 1, "1 of 2 attendees have a never-record rule."});
    const auto stored =
        stack.auditWriter.recordDecision(deny, consent_audit_writer_test::meetingOf(2, "ev-1"));
    ASSERT_TRUE(stored.id);
    EXPECT_EQ(stored.eventType, "decision");
    EXPECT_EQ(stored.decision, "deny");
    EXPECT_EQ(stored.calendarEventId, "ev-1");
    EXPECT_EQ(stored.createdAtMs, 1'700'000'000'000);
    EXPECT_EQ(stored.detail,
              "{\"attendee_count\":2,\"message\":\"1 of 2 attendees have a never-record "
              "rule.\",\"scope\":\"per-person-rule\",\"source\":\"rule-match\"}");
    const auto rows = stack.account.rows("SELECT * FROM consent_audit");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(ConsentAuditEntry::fromRow(rows[0]), stored);
}

TEST(ConsentAuditWriter, WordsEachKindOfRecord) {
    using consent_audit_writer_test::meetingOf;
    ConsentStack stack;
    const auto& writer = stack.auditWriter;
    const auto adHoc =
        writer.recordDecision(ConsentResolution::allow(ConsentScope::systemDefault()),
                              meetingOf(0, std::nullopt, "rec-1"));
    EXPECT_EQ(adHoc.calendarEventId, "rec-1");
    EXPECT_EQ(
        ConsentAuditWriter::descriptor(adHoc.detail),
        (ConsentAuditDescriptor{"system-default", "system-default", 0, "Recording allowed."}));

    const auto failSafe = writer.recordDecision(
        ConsentResolution::askUser({ConsentScope::systemDefault(), 3, 0, "Record this meeting?"}),
        meetingOf(3, std::nullopt));
    EXPECT_FALSE(failSafe.calendarEventId);
    EXPECT_EQ(failSafe.decision, "ask");
    EXPECT_EQ(ConsentAuditWriter::descriptor(failSafe.detail)->source, "system-default");

    const auto global = writer.recordDecision(
        ConsentResolution::deny({ConsentScope::globalDefault(), 9, 0, "x"}), meetingOf(4, "e"));
    EXPECT_EQ(ConsentAuditWriter::descriptor(global.detail),
              (ConsentAuditDescriptor{"global-default", "rule-match", 4, "x"}));

    const auto answer = writer.recordPromptAnswer(false, meetingOf(2, "ev-2"));
    EXPECT_EQ(answer.eventType, "prompt_answer");
    EXPECT_EQ(answer.decision, "deny");
    EXPECT_EQ(ConsentAuditWriter::descriptor(answer.detail),
              (ConsentAuditDescriptor{"system-default", "user", 2, "You chose not to record."}));
}

TEST(ConsentAuditWriter, RedactsAddressesWhateverTheSwitchSays) {
    LogCapture log;
    ConsentStack stack;
    const auto stored = stack.auditWriter.recordDecision(
        ConsentResolution::askUser(
            {ConsentScope::globalDefault(), 1, 0, " Ask  ann@example.com  now "}),
        consent_audit_writer_test::meetingOf(1, "ev"));
    EXPECT_EQ(ConsentAuditWriter::descriptor(stored.detail)->message, "Ask [redacted] now");
    EXPECT_EQ(stored.detail->find("example"), std::string::npos);
    const auto text = log.text();
    EXPECT_NE(text.find("[warn] [consent] consent audit message contained '@' — redacted before "
                        "persistence"),
              std::string::npos);
    EXPECT_NE(text.find("[debug] [consent] consent audit decision decision=ask source=rule-match"),
              std::string::npos);
}

TEST(ConsentAuditWriter, ReadsTheNewestFirstAndParsesOnlyCompleteDetails) {
    ConsentStack stack;
    stack.clockMs = 5;
    const auto context = consent_audit_writer_test::meetingOf(1, "ev");
    const auto first = stack.auditWriter.recordPromptAnswer(true, context);
    stack.clockMs = 5;  // same millisecond: the later id comes first
    const auto second = stack.auditWriter.recordPromptAnswer(false, context);
    const auto third = stack.auditWriter.recordPromptAnswer(true, context);
    EXPECT_EQ(stack.auditWriter.recent(10), (std::vector<ConsentAuditEntry>{third, second, first}));
    EXPECT_EQ(stack.auditWriter.recent(2).size(), 2u);
    EXPECT_TRUE(stack.auditWriter.recent(0).empty());

    for (const auto* detail :
         {"{}", "not json", "{\"message\":\"m\",\"scope\":\"s\",\"source\":\"u\"}",
          "{\"attendee_count\":\"2\",\"message\":\"m\",\"scope\":\"s\",\"source\":\"u\"}"})
        EXPECT_FALSE(ConsentAuditWriter::descriptor(std::string(detail))) << detail;
    EXPECT_FALSE(ConsentAuditWriter::descriptor(std::nullopt));
}

TEST(ConsentAuditWriter, AFailedInsertIsThrownAndLeavesNoRow) {
    ConsentStack stack;
    stack.failWritesOf("consent_audit");
    EXPECT_THROW(stack.auditWriter.recordPromptAnswer(true, {}), TembraDatabaseError);
    EXPECT_EQ(stack.account.count("SELECT COUNT(*) FROM consent_audit"), 0);
}
