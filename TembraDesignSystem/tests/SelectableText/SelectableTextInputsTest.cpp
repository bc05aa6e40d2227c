#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TembraDesignSystem/SelectableText/SelectableTextInputs.h"
#include "TembraDesignSystem/SelectableText/SelectableTextPositions.h"

namespace selectable_text_inputs_test {

using namespace TembraDesignSystem;

SelectableTextInputs baseInputs() {
    SelectableTextInputs inputs;
    inputs.document = SelectableDocument({{{"a"}, "First line", SelectableBlockStyle::heading},
                                          {{"b"}, "Second line", SelectableBlockStyle::body}});
    inputs.marks = {{0, 5}};
    inputs.dimmedRanges = {{6, 10}};
    inputs.viewport = SelectableTextViewport{24, 8, 8, std::nullopt};
    return inputs;
}

TEST(SelectableTextInputsTest, EveryFieldTakesPartInEquality) {
    const struct {
        const char* what;
        std::function<void(SelectableTextInputs&)> change;
    } cases[] = {
        {"menu policy", [](auto& i) { i.menuPolicy = SelectableTextMenuPolicy::suppressed; }},
        {"one dimmed range", [](auto& i) { i.dimmedRanges[0].upperBound = 9; }},
        {"max width absent against 0", [](auto& i) { i.viewport->textMaxWidth = 0; }},
        {"viewport absent", [](auto& i) { i.viewport.reset(); }},
        {"top inset", [](auto& i) { i.viewport->topInset = 9; }},
        {"emphasised marks",
         [](auto& i) {
             i.emphasizedMarks = {{0, 1}};
         }},
        {"marks", [](auto& i) { i.marks.clear(); }},
        {"selectable", [](auto& i) { i.isSelectable = false; }},
        {"text size", [](auto& i) { i.environment.dynamicTypeSize = DynamicTypeSize::xLarge; }},
        {"direction",
         [](auto& i) {
             i.environment.layoutDirection =
                 SelectableTextEnvironment::LayoutDirection::rightToLeft;
         }},
        {"leading inset", [](auto& i) { i.style.leadingInset = 1; }},
        {"theme", [](auto& i) { i.style.theme = Theme::dark(); }},
        {"block style",
         [](auto& i) {
             i.document = SelectableDocument({{{"a"}, "First line", SelectableBlockStyle::body},
                                              {{"b"}, "Second line", SelectableBlockStyle::body}});
         }},
    };
    EXPECT_EQ(baseInputs(), baseInputs());
    for (const auto& c : cases) {
        auto changed = baseInputs();
        c.change(changed);
        EXPECT_NE(baseInputs(), changed) << c.what;
    }
}

TEST(SelectableTextInputsTest, SelectionsCompareTextAndRectangle) {
    const SelectableTextSelection word{"word", {10, 20, 30, 17}};
    EXPECT_EQ(word, (SelectableTextSelection{"word", {10, 20, 30, 17}}));
    EXPECT_NE(word, (SelectableTextSelection{"word", {10, 40, 30, 17}}));
    EXPECT_NE(word, (SelectableTextSelection{" word", {10, 20, 30, 17}}));
}

TEST(SelectableTextPositionsTest, UTF8OffsetsBecomeUTF16Offsets) {
    // "é" takes two UTF-8 units and one UTF-16 unit; the emoji four and two.
    const std::string text = "a\xC3\xA9z \xF0\x9F\x98\x80!";
    const SelectableTextPositions positions(text);
    EXPECT_EQ(positions.text(),
              QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    const struct {
        std::size_t utf8;
        std::optional<int> utf16;
    } cases[] = {{0, 0}, {1, 1},  {2, std::nullopt}, {3, 2},
                 {4, 3}, {5, 4},  {6, std::nullopt}, {8, std::nullopt},
                 {9, 6}, {10, 7}, {11, std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(positions.utf16Offset(c.utf8), c.utf16) << c.utf8;
    }
    EXPECT_EQ(positions.utf16Range({1, 3}), (SelectableUTF16Range{1, 1}));
    EXPECT_EQ(positions.utf16Range({5, 9}), (SelectableUTF16Range{4, 2}));
    EXPECT_EQ(positions.utf16Range({1, 2}), std::nullopt);   // ends inside "é"
    EXPECT_EQ(positions.utf16Range({4, 12}), std::nullopt);  // past the end
    EXPECT_EQ(positions.utf16Range({4, 3}), std::nullopt);   // reversed
}

TEST(SelectableTextPositionsTest, MalformedBytesStandForOneReplacementEach) {
    // A lone continuation byte, a truncated three-byte sequence and an overlong "/".
    const std::string text =
        "a\x80"
        "b\xE2\x82"
        "c\xC0\xAF";
    const SelectableTextPositions positions(text);
    EXPECT_EQ(positions.text(), QString::fromUtf16(u"a\uFFFDb\uFFFD\uFFFDc\uFFFD\uFFFD"));
    EXPECT_EQ(positions.utf16Offset(2), 2);
    EXPECT_EQ(positions.utf16Offset(5), 5);
    EXPECT_EQ(positions.utf16Offset(text.size()), 8);
    EXPECT_EQ(SelectableTextPositions("").text(), QString());
    EXPECT_EQ(SelectableTextPositions("").utf16Offset(0), 0);
}

}  // namespace selectable_text_inputs_test
