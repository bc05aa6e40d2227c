#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TembraCore/Summaries/Providers/PersonAttributionMap.h"
#include "TembraCore/Summaries/Providers/SummaryPromptBuilder.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace summary_prompt_builder_test {

std::string golden(const std::string& name) {
    std::ifstream file(
        std::string(TEMBRA_SOURCE_DIR) + "/TembraCore/tests/Summaries/Providers/golden/" + name,
        std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

SummaryRequest request(SummaryChunk::Role role, SummaryPromptRegister promptRegister) {
    SummaryRequest request;
    request.chunk = {role,
                     "You: Let's ship the release on Friday.\nSpeaker 2: I'll draft the notes "
                     "\xE2\x80\x94 by 5pm."};
    request.attendees = {{"p1", "Ana Lima", false},
                         {std::nullopt, "", false},
                         {"p2", "Ana Lima", false},
                         {"me", "You", true}};
    request.model = "any-model";
    request.maxOutputTokens = 1200;
    request.register_ = promptRegister;
    // 2025-12-17T10:00:00Z, a Wednesday in Berlin too.
    request.occurrence = CaptureOccurrence{1765965600000, "Europe/Berlin"};
    return request;
}

TEST(SummaryPromptBuilder, EveryRoleAndRegisterMatchesItsGoldenTexts) {
    const std::pair<SummaryChunk::Role, const char*> roles[] = {
        {SummaryChunk::Role::singlePass, "singlePass"},
        {SummaryChunk::Role::map, "map"},
        {SummaryChunk::Role::reduce, "reduce"},
        {SummaryChunk::Role::overview, "overview"}};
    for (const auto promptRegister : allSummaryPromptRegisters) {
        for (const auto& role : roles) {
            const std::string name = std::string(rawValue(promptRegister)) + "-" + role.second;
            const AssembledPrompt prompt =
                SummaryPromptBuilder::build(request(role.first, promptRegister));
            EXPECT_EQ(prompt.system, golden(name + ".system.txt")) << name;
            EXPECT_EQ(prompt.user, golden(name + ".user.txt")) << name;
        }
    }
}

TEST(SummaryPromptBuilder, UserTextHeaderCases) {
    SummaryRequest noAttendees = request(SummaryChunk::Role::map, SummaryPromptRegister::meeting);
    noAttendees.attendees = {{std::nullopt, "", false}};
    noAttendees.occurrence.reset();
    noAttendees.chunk.scrubbedText = "";
    EXPECT_EQ(SummaryPromptBuilder::build(noAttendees).user,
              "Attendees: (none identified)\n\nTranscript:\n");

    SummaryRequest overview = request(SummaryChunk::Role::overview, SummaryPromptRegister::lecture);
    overview.attendees = {};
    overview.chunk.scrubbedText = "Agenda";
    const AssembledPrompt prompt = SummaryPromptBuilder::build(overview);
    EXPECT_EQ(prompt.user, "Attendees: (none identified)\n\nTranscript:\nAgenda");
    EXPECT_EQ(prompt.system.rfind("You are a lecture-notes assistant. Summarize this calendar "
                                  "event description",
                                  0),
              0u);
}

TEST(SummaryPromptBuilder, AnAddressAsLabelIsStrippedFromTheUserTextOnly) {
    Testing::LogCapture capture;
    const std::size_t earlier = capture.text().size();
    SummaryRequest withAddress =
        request(SummaryChunk::Role::singlePass, SummaryPromptRegister::meeting);
    withAddress.attendees = {{"p1", "ana@example.com", false}};
    const AssembledPrompt prompt = SummaryPromptBuilder::build(withAddress);
    EXPECT_EQ(prompt.user.rfind("Attendees: [REDACTED_EMAIL]\n", 0), 0u);
    EXPECT_EQ(prompt.system, golden("meeting-singlePass.system.txt"));
    const std::string log = capture.text();
    EXPECT_NE(log.find("stripped 1 email-shaped token(s) at user", earlier), std::string::npos);
    EXPECT_EQ(log.find("at system", earlier), std::string::npos);
}

TEST(SummaryPromptBuilder, AttendeeLabelRule) {
    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> email;
        const char* label;
    };
    const Case cases[] = {
        {" \n Ana Lima\t", "ana@x.io", "Ana Lima"}, {"   ", "ana.lima@x.io", "ana.lima"},
        {std::nullopt, "@@bo@x.io", "bo"},          {std::nullopt, "@@@", ""},
        {std::nullopt, std::nullopt, ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(SummaryPromptBuilder::attendeeLabel(test.name, test.email), test.label);
}

TEST(PersonAttributionMap, SpeakerLabelsPreferTheAssignedPerson) {
    const PersonAttributionMap map{{{"s1", {"p1", "Ana", std::nullopt}}, {"", {"p9", "X", {}}}}};
    const std::map<std::string, std::int64_t> numbers = {{"s1", 1}, {"s2", 2}, {"", 3}};
    EXPECT_EQ(map.label(std::string("s1"), numbers), "Ana");
    EXPECT_EQ(map.label(std::string("s2"), numbers), "Speaker 2");
    EXPECT_EQ(map.label(std::string("s3"), numbers), std::nullopt);
    EXPECT_EQ(map.label(std::string(""), numbers), std::nullopt);
    EXPECT_EQ(map.label(std::nullopt, numbers), std::nullopt);
}

TEST(PersonAttributionMap, MergedAttendeesAddEachNewPersonOnceUnderTheFirstSpeakersLabel) {
    const PersonAttributionMap map{{{"s2", {"p2", "Bo (late)", std::nullopt}},
                                    {"s1", {"p2", "Bo", std::string("bo@x.io")}},
                                    {"s3", {"p1", "Ana again", std::nullopt}}}};
    const std::vector<ResolvedAttendee> attendees = {{"p1", "Ana", false},
                                                     {std::nullopt, "Guest", false}};
    const std::vector<ResolvedAttendee> expected = {
        {"p1", "Ana", false}, {std::nullopt, "Guest", false}, {"p2", "Bo", false}};
    EXPECT_EQ(map.mergedAttendees(attendees), expected);
    EXPECT_EQ(map.emailsBySpeaker(), (std::map<std::string, std::string>{{"s1", "bo@x.io"}}));
    EXPECT_EQ(map.personIdsBySpeaker().at("s3"), "p1");
}

}  // namespace summary_prompt_builder_test
}  // namespace TembraCore
