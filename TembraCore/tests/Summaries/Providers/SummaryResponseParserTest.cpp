#include <gtest/gtest.h>

#include "TembraCore/Summaries/Providers/SummaryResponseParser.h"

namespace TembraCore {
namespace summary_response_parser_test {

constexpr const char* validObject =
    R"({"summary":"Ship Friday.","sections":[{"heading":"Release","bullets":[{"text":"Friday"}]}],)"
    R"("key_topics":["release"],"action_items":[]})";

std::string complaint(const std::string& reply) {
    try {
        SummaryResponseParser::parse(reply);
    } catch (const SummaryResponseParser::ParseComplaint& error) {
        return error.message();
    }
    return "<parsed>";
}

TEST(SummaryResponseParser, FencesAndTheirLookAlikes) {
    const std::string object = validObject;
    EXPECT_EQ(SummaryResponseParser::parse("```json\n" + object + "\n```").summary, "Ship Friday.");
    EXPECT_EQ(SummaryResponseParser::parse("  \n" + object + "\n ").summary, "Ship Friday.");
    // One line: nothing to cut at the front, so the backticks stay.
    EXPECT_EQ(complaint("```" + object + "```"),
              "the reply was not valid JSON; reply with only the JSON object");
    // CR LF is not the line feed the fence is cut at.
    EXPECT_EQ(complaint("```json\r\n" + object + "\r\n```"),
              "the reply was not valid JSON; reply with only the JSON object");
    EXPECT_EQ(SummaryResponseParser::stripCodeFences("``"), "``");
    EXPECT_EQ(SummaryResponseParser::stripCodeFences("```"), "");
}

TEST(SummaryResponseParser, ComplaintsNameWhatWasWrong) {
    const std::pair<std::string, std::string> cases[] = {
        {" \n\t ", "the reply was empty; reply with only the JSON object"},
        {"Here is your summary.", "the reply was not valid JSON; reply with only the JSON object"},
        {"[1,2]", "field \"a field\" had the wrong type; match the schema exactly"},
        {R"({"summary":5,"key_topics":[],"action_items":[]})",
         "field \"summary\" had the wrong type; match the schema exactly"},
        {R"({"summary":"s","sections":[{"heading":"h","bullets":[{"text":"t","children":[7]}]}],)"
         R"("key_topics":[],"action_items":[]})",
         "field \"children\" had the wrong type; match the schema exactly"},
        {R"({"summary":"s","action_items":[]})",
         "missing required field \"key_topics\"; reply with only the JSON for the schema"},
        {R"({"summary":"s","key_topics":[],"action_items":[{"description":"d"}]})",
         "missing required field \"assignee_type\"; reply with only the JSON for the schema"},
        {R"({"summary":"s","key_topics":[],"action_items":[{"description":"d",)"
         R"("assignee_type":"person"}]})",
         "field \"assignee_type\" had an invalid value; use only the allowed values"},
        {R"({"summary":null,"key_topics":[],"action_items":[]})",
         "the reply did not match the schema; reply with only the JSON object"},
        {"\xFF{}", "the reply was not valid UTF-8"},
    };
    for (const auto& [reply, message] : cases)
        EXPECT_EQ(complaint(reply), message) << reply;
}

TEST(SummaryResponseParser, ABodyNeedsASummaryOrABullet) {
    const std::string noContent =
        R"({"summary":"","sections":[{"heading":"h","bullets":[]}],"key_topics":["k"],)"
        R"("action_items":[{"description":"d","assignee_type":"team"}]})";
    EXPECT_EQ(complaint(noContent),
              "the summary had no content; provide a \"summary\" abstract "
              "and a \"sections\" outline");
    EXPECT_EQ(complaint(R"({"summary":" \n","key_topics":[],"action_items":[]})"),
              "the summary had no content; provide a \"summary\" abstract and a \"sections\" "
              "outline");
    EXPECT_EQ(
        SummaryResponseParser::parse(R"({"summary":"Word","key_topics":[],"action_items":[]})")
            .summary,
        "Word");
    const SummaryBody spaces = SummaryResponseParser::parse(
        R"({"summary":"  ","sections":[{"heading":"h","bullets":[{"text":"b"}]}],)"
        R"("key_topics":[],"action_items":[]})");
    EXPECT_EQ(spaces.summary, "  ");
}

}  // namespace summary_response_parser_test
}  // namespace TembraCore
