#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TembraCore/Summaries/SummaryBodyCodec.h"

namespace TembraCore {
namespace {

TEST(SummaryBodyCodecTest, EncodesCompactSortedAndEscapesTheSolidus) {
    EXPECT_EQ(SummaryBodyCodec::encode(SummaryBody{"Short", {}, {}, {}}),
              R"({"action_items":[],"key_topics":[],"sections":[],"summary":"Short"})");

    SummaryBody body{"Plan a/b",
                     {{"Next", {{"Ship 1/2", {"child"}}, {"Plain", {}}}}},
                     {"budget", "roadmap"},
                     {{"Send notes", AssigneeType::speaker, std::string("Ana"), std::nullopt},
                      {"Book room", AssigneeType::team, std::nullopt, std::string("Friday")}}};
    const auto text = SummaryBodyCodec::encode(body);
    EXPECT_EQ(text,
              R"({"action_items":[{"assignee_name":"Ana","assignee_type":"speaker",)"
              R"("description":"Send notes"},{"assignee_type":"team","description":"Book room",)"
              R"("due_date":"Friday"}],"key_topics":["budget","roadmap"],"sections":[{"bullets":)"
              R"([{"children":["child"],"text":"Ship 1\/2"},{"children":[],"text":"Plain"}],)"
              R"("heading":"Next"}],"summary":"Plan a\/b"})");
    EXPECT_EQ(SummaryBodyCodec::decode(text), body);
    EXPECT_EQ(SummaryBodyCodec::encode(body), text);
}

TEST(SummaryBodyCodecTest, DecodesOptionalKeysLeniently) {
    const auto body = SummaryBodyCodec::decode(
        R"({"summary":"s","key_topics":["t"],"extra":1,"action_items":[{"description":"d",)"
        R"("assignee_type":"unassigned","assignee_name":null}],"sections":null})");
    EXPECT_TRUE(body.sections.empty());
    ASSERT_EQ(body.actionItems.size(), 1u);
    EXPECT_EQ(body.actionItems[0].assigneeName, std::nullopt);
    EXPECT_EQ(SummaryBodyCodec::encode(body),
              R"({"action_items":[{"assignee_type":"unassigned","description":"d"}],)"
              R"("key_topics":["t"],"sections":[],"summary":"s"})");
    const auto bullets = SummaryBodyCodec::decode(
        R"({"summary":"s","key_topics":[],"action_items":[],"sections":[{"heading":"h",)"
        R"("bullets":[{"text":"x"}]}]})");
    EXPECT_EQ(bullets.sections.at(0).bullets.at(0), (SummaryBullet{"x", {}}));
}

TEST(SummaryBodyCodecTest, RefusesAnythingButAWholeBody) {
    const std::vector<std::string> refused = {
        "",
        "not json",
        "[]",
        R"({"summary":"s","action_items":[]})",
        R"({"summary":"s","key_topics":[]})",
        R"({"summary":null,"key_topics":[],"action_items":[]})",
        R"({"summary":3,"key_topics":[],"action_items":[]})",
        R"({"summary":"s","key_topics":[1],"action_items":[]})",
        R"({"summary":"s","key_topics":[],"action_items":[{"description":"d","assignee_type":"person"}]})",
        R"({"summary":"s","key_topics":[],"action_items":[{"assignee_type":"team"}]})",
        R"({"summary":"s","key_topics":[],"action_items":[],"sections":[{"heading":"h"}]})",
        R"({"summary":"s","key_topics":[],"action_items":[],"sections":[{"heading":"h","bullets":[{"text":"x","children":[2]}]}]})",
    };
    for (const auto& text : refused)
        EXPECT_THROW(SummaryBodyCodec::decode(text), SummaryBodyDecodingError) << text;
}

}  // namespace
}  // namespace TembraCore
