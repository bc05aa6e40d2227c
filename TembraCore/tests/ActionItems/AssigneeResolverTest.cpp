#include <gtest/gtest.h>

#include "TembraCore/ActionItems/AssigneeResolver.h"

namespace TembraCore {
namespace assignee_resolver_test {

struct ResolveCase {
    const char* name;
    std::optional<std::string> assignee;
    AssigneeType type;
    std::vector<ResolvedAttendee> pool;
    AssigneeResolution expected;
};

const std::vector<ResolvedAttendee> team = {
    {"p-ana", "Ana Souza", false},
    {"p-self", "Jordan Lee", true},
    {"p-ben", "Ben", false},
};

TEST(AssigneeResolverTest, MatchesNamesAgainstThePool) {
    using Type = AssigneeType;
    const std::vector<ResolveCase> cases = {
        {"team ignores the name", "Ana Souza", Type::team, team, {std::nullopt, Type::team}},
        {"unassigned ignores the name",
         "Ana",
         Type::unassigned,
         team,
         {std::nullopt, Type::unassigned}},
        {"missing name", std::nullopt, Type::speaker, team, {std::nullopt, Type::unassigned}},
        {"blank name", " \n\t", Type::speaker, team, {std::nullopt, Type::unassigned}},
        {"self alias Me picks the self entry",
         "Me",
         Type::speaker,
         team,
         {"p-self", Type::speaker}},
        {"one alias word among others is enough",
         "me and Ana",
         Type::speaker,
         team,
         {"p-self", Type::speaker}},
        {"self entry without a person",
         "myself",
         Type::speaker,
         {{std::nullopt, "Jordan", true}},
         {std::nullopt, Type::speaker}},
        {"alias without a self entry falls through to scoring",
         "you",
         Type::speaker,
         {{"p-ben", "Ben", false}},
         {std::nullopt, Type::unassigned}},
        {"accents and case do not matter",
         "ANA SOUZÁ",
         Type::speaker,
         {{"p-ana", "Ána Souza", false}, {"p-ben", "Ben", false}},
         {"p-ana", Type::speaker}},
        {"first and family name match a first-name label",
         "Ben Okafor",
         Type::speaker,
         team,
         {"p-ben", Type::speaker}},
        {"a first name alone does not match both names",
         "Ana",
         Type::speaker,
         team,
         {std::nullopt, Type::unassigned}},
        {"hyphenated labels are two words",
         "Mary Jane",
         Type::speaker,
         {{"p-mj", "Mary-Jane", false}},
         {"p-mj", Type::speaker}},
        {"two full labels in one name are ambiguous",
         "Ana Souza Lima",
         Type::speaker,
         {{"p-1", "Ana Souza", false}, {"p-2", "Ana Lima", false}},
         {std::nullopt, Type::unassigned}},
        // 20 of 21 label words is 0.952..., within 0.05 of a full match.
        {"a runner-up within 0.05 is ambiguous",
         "a b c d e f g h i j k l m n o p q r s t",
         Type::speaker,
         {{"p-1", "a b c d e f g h i j k l m n o p q r s t", false},
          {"p-2", "a b c d e f g h i j k l m n o p q r s t u", false}},
         {std::nullopt, Type::unassigned}},
        {"a runner-up at 0.75 is not ambiguous",
         "Ana Bea Cid",
         Type::speaker,
         {{"p-1", "Ana Bea Cid", false}, {"p-2", "Ana Bea Cid Dan", false}},
         {"p-1", Type::speaker}},
        {"the first of equal scores is not preferred",
         "Ana",
         Type::speaker,
         {{"p-1", "Ana", false}, {"p-2", "ana", false}},
         {std::nullopt, Type::unassigned}},
        {"a label without words scores nothing",
         "Ana",
         Type::speaker,
         {{"p-1", "--", false}},
         {std::nullopt, Type::unassigned}},
        {"an empty pool", "Ana", Type::speaker, {}, {std::nullopt, Type::unassigned}},
        {"the best entry without a person",
         "Ben",
         Type::speaker,
         {{std::nullopt, "Ben", false}},
         {std::nullopt, Type::speaker}},
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(AssigneeResolver::resolve(testCase.assignee, testCase.type, testCase.pool),
                  testCase.expected)
            << testCase.name;
}

TEST(AssigneeResolverTest, WordTokensFoldCaseAndAccentsAndCutAtPunctuation) {
    EXPECT_EQ(actionItemWordTokens("Zoë  O'Brien-Smith, 2nd ZOE"),
              (std::set<std::string>{"zoe", "o", "brien", "smith", "2nd"}));
    EXPECT_TRUE(actionItemWordTokens(" -- !? ").empty());
}

TEST(ActionItemResemblanceTest, JaccardOfWordSetsAboveTheThreshold) {
    EXPECT_DOUBLE_EQ(ActionItemResemblance::similarity("Send the deck", "send  THE déck"), 1.0);
    EXPECT_DOUBLE_EQ(ActionItemResemblance::similarity("...", "..."), 0.0);
    EXPECT_DOUBLE_EQ(ActionItemResemblance::similarity(std::nullopt, "a"), 0.0);
    EXPECT_DOUBLE_EQ(ActionItemResemblance::similarity("a b c d", "a b c d e"), 0.8);

    // Two candidates at exactly 0.8: the first wins; a strictly better later one replaces it.
    EXPECT_EQ(ActionItemResemblance::bestMatch("a b c d", {"a b c d e", "a b c d f"}), "a b c d e");
    EXPECT_EQ(ActionItemResemblance::bestMatch("a b c d", {"a b c d e", "d c b a"}), "d c b a");
    // 15 of 19 words shared is 0.789..., just below the threshold.
    EXPECT_EQ(ActionItemResemblance::bestMatch("a b c d e f g h i j k l m n o",
                                               {"a b c d e f g h i j k l m n o p q r s"}),
              std::nullopt);
    EXPECT_EQ(ActionItemResemblance::bestMatch(std::nullopt, {"a"}), std::nullopt);
    EXPECT_EQ(ActionItemResemblance::bestMatch("a", {}), std::nullopt);
}

TEST(ActionReviewPolicyTest, DecidesNowLaterOrNever) {
    using Decision = ActionReviewPresentationDecision;
    struct Case {
        bool hasItems, isEnabled, isBusy, isBlocked, ready;
        Decision expected;
        bool asksReady;
    };
    const std::vector<Case> cases = {
        {false, true, false, false, true, Decision::none, false},
        {true, false, false, false, true, Decision::none, false},
        {true, true, true, false, true, Decision::deferred, false},
        {true, true, false, true, true, Decision::deferred, false},
        {true, true, false, false, true, Decision::present, true},
        {true, true, false, false, false, Decision::deferred, true},
    };
    for (const auto& testCase : cases) {
        bool asked = false;
        const auto decision = ActionReviewPolicy::decide(testCase.hasItems, testCase.isEnabled,
                                                         testCase.isBusy, testCase.isBlocked, [&] {
                                                             asked = true;
                                                             return testCase.ready;
                                                         });
        EXPECT_EQ(decision, testCase.expected);
        EXPECT_EQ(asked, testCase.asksReady);
    }
    for (auto decision : allActionReviewPresentationDecisions)
        EXPECT_EQ(actionReviewPresentationDecisionFromRawValue(rawValue(decision)), decision);
    EXPECT_EQ(actionReviewPresentationDecisionFromRawValue("Present"), std::nullopt);
}

}  // namespace assignee_resolver_test
}  // namespace TembraCore
