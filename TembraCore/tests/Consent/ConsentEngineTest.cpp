#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Consent/ConsentEngine.h"

using namespace TembraCore;

namespace consent_engine_test {

using Policy = ConsentEngineConfig::GroupPolicy;

MeetingConsentContext meeting(std::vector<std::optional<std::string>> personIds,
                              std::optional<ConsentRule> override = std::nullopt,
                              bool adHoc = false) {
    MeetingConsentContext context;
    context.sourceEventId = "event-1";
    for (auto& id : personIds)
        context.attendees.push_back({id, std::nullopt});
    context.perMeetingOverride = override;
    context.isAdHoc = adHoc;
    return context;
}

ConsentPolicySnapshot policies(std::optional<ConsentRule> global,
                               std::unordered_map<std::string, ConsentRule> people = {},
                               bool neverRecordAudio = false) {
    ConsentPolicySnapshot snapshot;
    snapshot.globalDefault = global;
    snapshot.personRules = std::move(people);
    snapshot.neverRecordAudio = neverRecordAudio;
    return snapshot;
}

ConsentResolution allow(ConsentScope scope) {
    return ConsentResolution::allow(std::move(scope));
}
ConsentResolution deny(ConsentScope scope, std::int64_t n, std::int64_t k, std::string message) {
    return ConsentResolution::deny({std::move(scope), n, k, std::move(message)});
}
ConsentResolution ask(ConsentScope scope, std::int64_t n, std::string message) {
    return ConsentResolution::askUser({std::move(scope), n, 0, std::move(message)});
}

const std::string askText = "Record this meeting?";
const std::string neverText = "Not recorded — a never-record rule applies.";
const std::string offText = "Recording is off (never record audio is on).";
const std::string onlyOneText = "Not recorded — your rule only records 1:1s.";
const std::string groupText = "Record this group meeting? Your rule only auto-records 1:1s.";

struct Row {
    std::string name;
    MeetingConsentContext context;
    ConsentPolicySnapshot snapshot;
    Policy policy;
    ConsentResolution expected;
};

using R = ConsentRule;
const auto A = std::optional<std::string>("p-a");
const auto B = std::optional<std::string>("p-b");
const auto C = std::optional<std::string>("p-c");
const auto none = std::optional<std::string>();
const auto perA = ConsentScope::perPersonRule("p-a");
const auto perB = ConsentScope::perPersonRule("p-b");
const auto meetingScope = ConsentScope::perMeetingOverride();
const auto global = ConsentScope::globalDefault();
const auto system = ConsentScope::systemDefault();

std::vector<Row> table() {
    return {
        {"adHocBeatsEverything", meeting({A}, R::never, true),
         policies(R::never, {{"p-a", R::never}}, true), Policy::ask, allow(system)},
        {"neverRecordAudioBeatsOverride", meeting({A, B}, R::always), policies(R::always, {}, true),
         Policy::ask, deny(global, 2, 0, offText)},
        {"overrideAlways", meeting({A}, R::always), policies(R::never, {{"p-a", R::never}}),
         Policy::ask, allow(meetingScope)},
        {"overrideAsk", meeting({A, B}, R::ask), policies(std::nullopt), Policy::ask,
         ask(meetingScope, 2, askText)},
        {"overrideNever", meeting({A}, R::never), policies(R::always), Policy::ask,
         deny(meetingScope, 1, 0, neverText)},
        {"overrideOneOnOneSmall", meeting({A}, R::recordOneOnOneOnly), policies(std::nullopt),
         Policy::deny, allow(meetingScope)},
        {"overrideOneOnOneGroupDeny", meeting({A, B}, R::recordOneOnOneOnly),
         policies(std::nullopt), Policy::deny, deny(meetingScope, 2, 0, onlyOneText)},
        {"overrideOneOnOneGroupAsk", meeting({A, B}, R::recordOneOnOneOnly), policies(std::nullopt),
         Policy::ask, ask(meetingScope, 2, groupText)},
        {"personNeverAfterAlways", meeting({A, B}),
         policies(R::always, {{"p-a", R::always}, {"p-b", R::never}}), Policy::ask,
         deny(perB, 2, 1, "1 of 2 attendees have a never-record rule.")},
        {"samePersonTwiceNever", meeting({B, C, B}), policies(std::nullopt, {{"p-b", R::never}}),
         Policy::ask, deny(perB, 3, 2, "2 of 3 attendees have a never-record rule.")},
        {"singleAttendeeNever", meeting({A}), policies(std::nullopt, {{"p-a", R::never}}),
         Policy::ask, deny(perA, 1, 1, "1 of 1 attendee have a never-record rule.")},
        {"personAskBeatsOneOnOne", meeting({A, B, none}),
         policies(R::always, {{"p-a", R::recordOneOnOneOnly}, {"p-b", R::ask}}), Policy::deny,
         ask(perB, 3, askText)},
        {"personOneOnOneSmall", meeting({A}), policies(R::never, {{"p-a", R::recordOneOnOneOnly}}),
         Policy::deny, allow(perA)},
        {"personOneOnOneGroupDeny", meeting({none, A}),
         policies(R::always, {{"p-a", R::recordOneOnOneOnly}}), Policy::deny,
         deny(perA, 2, 0, onlyOneText)},
        {"personOneOnOneGroupAsk", meeting({none, A}),
         policies(R::always, {{"p-a", R::recordOneOnOneOnly}}), Policy::ask,
         ask(perA, 2, groupText)},
        {"allAlwaysFirstMatch", meeting({none, B, A}),
         policies(R::never, {{"p-a", R::always}, {"p-b", R::always}}), Policy::ask, allow(perB)},
        {"ruleButNoPersonIdFallsToGlobal", meeting({none}), policies(R::ask, {{"p-a", R::never}}),
         Policy::ask, ask(global, 1, askText)},
        {"noAttendeesPersonRuleCannotMatch", meeting({}),
         policies(R::never, {{"p-a", R::recordOneOnOneOnly}}), Policy::ask,
         deny(global, 0, 0, neverText)},
        {"globalAlways", meeting({A}), policies(R::always), Policy::ask, allow(global)},
        {"globalAsk", meeting({A, B}), policies(R::ask), Policy::ask, ask(global, 2, askText)},
        {"globalNever", meeting({A, B}), policies(R::never), Policy::ask,
         deny(global, 2, 0, neverText)},
        {"globalOneOnOneNoAttendees", meeting({}), policies(R::recordOneOnOneOnly), Policy::deny,
         allow(global)},
        {"globalOneOnOneGroupDeny", meeting({A, B}), policies(R::recordOneOnOneOnly), Policy::deny,
         deny(global, 2, 0, onlyOneText)},
        {"globalOneOnOneGroupAsk", meeting({A, B}), policies(R::recordOneOnOneOnly), Policy::ask,
         ask(global, 2, groupText)},
        {"emptySnapshot", meeting({A, B, C}), ConsentPolicySnapshot::defaultSnapshot(), Policy::ask,
         ask(system, 3, askText)},
    };
}

}  // namespace consent_engine_test

TEST(ConsentEngine, ResolvesEveryRowOfTheRuleTable) {
    for (const auto& row : consent_engine_test::table()) {
        const ConsentEngine engine{{row.policy}};
        EXPECT_EQ(engine.resolve(row.context, row.snapshot), row.expected) << row.name;
    }
}

TEST(ConsentEngine, NeverRuleMessageFallsBackWithoutCounts) {
    EXPECT_EQ(ConsentEngine::neverRuleMessage(0, 3), "Not recorded — a never-record rule applies.");
    EXPECT_EQ(ConsentEngine::neverRuleMessage(1, 0), "Not recorded — a never-record rule applies.");
    EXPECT_EQ(ConsentEngine::neverRuleMessage(2, 5), "2 of 5 attendees have a never-record rule.");
}

TEST(ConsentModel, RawValuesParseExactlyAndScopesCompareByPerson) {
    for (const auto* text : {"Always", "ALWAYS", " ask", ""})
        EXPECT_FALSE(consentRuleFromRawValue(text)) << text;
    EXPECT_EQ(consentRuleFromRawValue("record_one_on_one_only"), ConsentRule::recordOneOnOneOnly);
    for (auto rule : allConsentRules)
        EXPECT_EQ(consentRuleFromRawValue(rawValue(rule)), rule);
    for (auto field : allDataHandlingFields)
        EXPECT_EQ(dataHandlingFieldFromRawValue(rawValue(field)), field);
    EXPECT_EQ(rawValue(ConsentPolicyScope::dataHandling), "data_handling");
    EXPECT_EQ(rawValue(ConsentAuditEventType::promptAnswer), "prompt_answer");
    EXPECT_EQ(rawValue(ConsentAuditSource::ruleMatch), "rule-match");

    EXPECT_NE(ConsentScope::perPersonRule("a"), ConsentScope::perPersonRule("b"));
    EXPECT_NE(ConsentScope::perPersonRule("a"), ConsentScope::globalDefault());
    EXPECT_EQ(ConsentResolution::allow(ConsentScope::globalDefault()),
              ConsentResolution::allow(ConsentScope::globalDefault()));

    auto snapshot = ConsentPolicySnapshot::defaultSnapshot();
    EXPECT_TRUE(snapshot.redactPersonalEmails);
    EXPECT_EQ(snapshot.trashAutoDeleteAfterDays, 30);
    snapshot.notifyAttendees = true;
    EXPECT_NE(snapshot, ConsentPolicySnapshot::defaultSnapshot());
}
