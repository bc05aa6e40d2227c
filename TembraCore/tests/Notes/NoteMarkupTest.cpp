#include <gtest/gtest.h>

#include "TembraCore/Notes/NoteMarkup.h"
#include "TembraCore/Notes/NoteMarkupParser.h"

using namespace TembraCore;

namespace note_markup_test {

std::vector<NoteBlock> parsed(std::string_view markdown) {
    return NoteMarkupParser::parse(markdown).blocks;
}

TEST(NoteMarkupScheme, IdsFollowTheExactPrefix) {
    struct Case {
        std::string url;
        std::optional<std::string> noteId;
        std::optional<std::string> attachmentId;
    };
    const std::vector<Case> cases = {
        {"tembra-note://", std::nullopt, std::nullopt},
        {"tembra-note://abc", "abc", std::nullopt},
        {"TEMBRA-NOTE://abc", std::nullopt, std::nullopt},
        {"tembra-attachment://a/b?c=1", std::nullopt, "a/b?c=1"},
        {"tembra-attachment://", std::nullopt, std::nullopt},
        {"https://example.com", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NoteMarkupScheme::noteId(c.url), c.noteId) << c.url;
        EXPECT_EQ(NoteMarkupScheme::attachmentId(c.url), c.attachmentId) << c.url;
    }
}

TEST(NoteMarkupTargets, ListsNoteLinksInOrderAndDropsLaterRepeats) {
    const auto blocks =
        parsed("[a](tembra-note://A) [b](tembra-note://B)\n\n[again](tembra-note://A)");
    EXPECT_EQ(noteLinkTargets(blocks), (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_EQ(uniqueNoteLinkTargets(blocks), (std::vector<std::string>{"A", "B"}));
}

TEST(NoteMarkupTargets, WalksNestedBlocksButNotCode) {
    const auto blocks = parsed(
        "- item\n"
        "  > quoted **bold [deep](tembra-note://deep) ![pic](tembra-attachment://att)**\n"
        "\n"
        "- [ ] task [t](tembra-note://task)\n"
        "\n"
        "# head [h](tembra-note://head)\n"
        "\n"
        "```\n"
        "[code](tembra-note://code) ![c](tembra-attachment://code)\n"
        "```");
    EXPECT_EQ(noteLinkTargets(blocks), (std::vector<std::string>{"deep", "task", "head"}));
    EXPECT_EQ(attachmentTargets(blocks), (std::vector<std::string>{"att"}));
    EXPECT_EQ(
        uniqueAttachmentTargets(parsed("![a](tembra-attachment://x) ![b](tembra-attachment://x)")),
        (std::vector<std::string>{"x"}));
}

TEST(NoteMarkupEquality, TextComparesByCanonicalEquivalence) {
    const NoteInline composed{NoteInline::Text{"caf\u00e9"}};
    const NoteInline decomposed{NoteInline::Text{"cafe\u0301"}};
    EXPECT_EQ(composed, decomposed);
    EXPECT_NE(composed, (NoteInline{NoteInline::Text{"cafe"}}));
    EXPECT_NE(composed, (NoteInline{NoteInline::Code{"caf\u00e9"}}));
    EXPECT_EQ(parsed("# caf\u00e9"), parsed("# cafe\u0301"));
}

TEST(NoteMarkupEquality, NodesDifferingOnlyInCloseMarkAreUnequal) {
    NoteInlineNode a;
    a.kind.value = NoteInlineNode::Kind::Escape{"*"};
    a.range = {0, 2};
    a.openMark = {0, 1};
    a.content = {1, 2};
    a.closeMark = {2, 2};
    NoteInlineNode b = a;
    EXPECT_EQ(a, b);
    b.closeMark = {1, 2};
    EXPECT_NE(a, b);
}

}  // namespace note_markup_test
