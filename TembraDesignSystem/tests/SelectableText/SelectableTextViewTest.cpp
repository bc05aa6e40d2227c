#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <QTextDocument>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/UI/HostingWidget.h"
#include "Platform/UI/Testing/OffscreenApplication.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/SelectableText/SearchHighlighter.h"
#include "TembraDesignSystem/SelectableText/SelectableTextLayout.h"
#include "TembraDesignSystem/SelectableText/SelectableTextView.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace selectable_text_view_test {

using namespace TembraDesignSystem;
using Style = SelectableBlockStyle;

std::filesystem::path speechFixtures() {
    return std::filesystem::path(TEMBRA_SOURCE_DIR) / ".." / "shared" / "fixtures" / "speech";
}

std::string firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The reading's utterances without their markers and ids.
std::vector<std::string> utterances() {
    std::ifstream in(speechFixtures() / "librivox" / "transcription");
    const std::regex marked(R"(<s> (.*) </s>.*)");
    std::vector<std::string> lines;
    std::string line;
    std::smatch match;
    while (std::getline(in, line)) {
        if (std::regex_match(line, match, marked)) {
            std::string text = match[1];
            text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
            lines.push_back(text + ".");
        }
    }
    return lines;
}

// Heading, abstract, bullets and nested bullets, as a meeting summary reads.
SelectableDocument summaryDocument() {
    const auto lines = utterances();
    std::vector<SelectableDocument::Input> blocks{
        {{"title"}, "Summary", Style::heading},
        {{"abstract"}, firstLine(speechFixtures() / "jfk.txt"), Style::body},
        {{"points"}, "Discussion", Style::heading}};
    const char* bullet = "\xE2\x80\xA2\t";
    const char* nestedBullet = "\xE2\x97\xA6\t";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool nested = i % 2 == 1;
        blocks.push_back({{"point" + std::to_string(i)},
                          (nested ? nestedBullet : bullet) + lines[i],
                          nested ? Style::nestedListItem : Style::listItem});
    }
    return SelectableDocument(blocks);
}

SelectableTextView readingText(SelectableTextSizing sizing) {
    SelectableTextView view;
    view.document = summaryDocument();
    view.sizing = sizing;
    view.marks = SearchHighlighter::wordRanges("amiable country", view.document.text);
    view.dimmedRanges = {*view.document.range(SelectableBlockID{"point2"})};
    return view;
}

std::vector<SelectableTextBody*> bodies(QWidget& window) {
    std::vector<SelectableTextBody*> found;
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (auto* body = dynamic_cast<SelectableTextBody*>(child)) {
            found.push_back(body);
        }
    }
    return found;
}

UI::View scene(const Theme& theme, bool enabled) {
    auto caption = [&](const char* text) {
        return UI::Text(text)
            .font(theme.font(11, TembraWeight::semibold))
            .foregroundColor(toColor(theme.palette.inkTertiary));
    };
    auto scrolling = UI::VStack(UI::HorizontalAlignment::leading, 8,
                                {caption("Scrolling in its own area"),
                                 UI::View(readingText(SelectableTextSizing::viewportScrolling))
                                     .frame(380, 340)
                                     .tag("scrollingText")});
    auto sized = UI::VStack(
        UI::HorizontalAlignment::leading, 8,
        {caption("As tall as its text"), UI::View(readingText(SelectableTextSizing::contentSized))
                                             .frame(380, std::nullopt)
                                             .tag("sizedText")});
    auto content = UI::HStack(UI::VerticalAlignment::top, 32, {scrolling, sized})
                       .padding(24)
                       .frame(884, 640, UI::Alignment::topLeading())
                       .background(UI::Fill(toColor(theme.palette.canvas)))
                       .disabled(!enabled);
    return applyTheme(content, theme);
}

TEST(SelectableTextViewTest, HostedTextsSizeThemselvesAndFollowTheEnabledState) {
    UI::Testing::ensureOffscreenApplication();
    Async::ManualClock clock;
    UI::HostingWidget widget(scene(Theme::light(), true), nullptr, &clock);
    widget.resize(884, 640);
    widget.render(1);
    const auto found = bodies(widget);
    ASSERT_EQ(found.size(), 2u);
    const auto tree = widget.host().inspect();
    const auto* sized = tree.find([](const UI::LaidOutNode& n) { return n.tag == "sizedText"; });
    ASSERT_NE(sized, nullptr);
    SelectableTextBody* sizedBody = found[0]->syncsContainerWidthToFrame ? found[0] : found[1];
    const double textHeight = sizedBody->textLayout()->documentSize().height();
    EXPECT_GT(textHeight, 200);
    EXPECT_EQ(sized->frame.height, std::ceil(textHeight));
    EXPECT_EQ(sizedBody->document()->textWidth(), 380);
    for (auto* body : found) {
        EXPECT_TRUE(body->claimsPointer());
    }

    UI::HostingWidget disabled(scene(Theme::light(), false), nullptr, &clock);
    disabled.resize(884, 640);
    disabled.render(1);
    for (auto* body : bodies(disabled)) {
        EXPECT_FALSE(body->claimsPointer());
    }
}

TEST(SelectableTextViewTest, PicturesOfASummaryInBothAppearancesAndSizings) {
    UI::Testing::ensureOffscreenApplication();
    const char* keep = std::getenv("TEMBRA_SELECTABLE_PNG_DIR");
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        Async::ManualClock clock;
        UI::HostingWidget widget(scene(*theme, true), nullptr, &clock);
        widget.resize(884, 640);
        widget.render(1);
        const auto found = bodies(widget);
        ASSERT_EQ(found.size(), 2u);
        // A selection across a marked word and into the next line in each text.
        const QString plain = found[0]->document()->toPlainText();
        const int start = static_cast<int>(plain.indexOf("ask not"));
        ASSERT_GE(start, 0);
        for (auto* body : found) {
            body->setSelection(start, start + 40);
            EXPECT_EQ(body->selectedText(), plain.mid(start, 40));
        }
        const QImage image = widget.render(1);
        ASSERT_FALSE(image.isNull());
        const std::string name = theme == &Theme::light() ? "light" : "dark";
        const auto path =
            keep != nullptr ? std::filesystem::path(keep) / ("selectable-text-" + name + ".png")
                            : std::filesystem::temp_directory_path() /
                                  ("tembra-selectable-text-" + std::to_string(::getpid()) + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
        EXPECT_GT(std::filesystem::file_size(path), 10000u);
        if (keep == nullptr) {
            std::filesystem::remove(path);
        }
    }
}

}  // namespace selectable_text_view_test
