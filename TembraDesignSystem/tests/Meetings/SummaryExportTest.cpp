#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Platform/UI/Testing/OffscreenApplication.h"
#include "TembraDesignSystem/Meetings/SummaryClipboard.h"
#include "TembraDesignSystem/Meetings/SummaryEmailDraft.h"
#include "TembraDesignSystem/Meetings/SummaryRendering.h"

namespace summary_export_test {

using namespace TembraDesignSystem;

std::string golden(const std::string& name) {
    const auto path = std::filesystem::path(TEMBRA_SOURCE_DIR) / "TembraDesignSystem" / "tests" /
                      "Meetings" / "golden" / name;
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << "missing golden file " << path;
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

MeetingActionItemRow item(std::string description, std::optional<std::string> name,
                          std::optional<std::string> due, bool completed) {
    MeetingActionItemRow row;
    row.id = description;
    row.description = std::move(description);
    row.assigneeName = std::move(name);
    row.dueText = std::move(due);
    row.isCompleted = completed;
    return row;
}

// Overview, a section with children, a bare section, a headless section, topics and items that
// need escaping and every shape of the item suffix.
MeetingDetail fixtureMeeting() {
    MeetingDetail detail;
    detail.id = "m-1";
    detail.title = "Roadmap review";
    detail.overview = "Where the beta stands & what's next";
    detail.sections = {
        {1,
         "Decisions",
         {{1, "a < b & c", {"web", "desktop <beta>"}}, {2, "Keep &amp; as typed", {}}}},
        {2, "", {}},
        {3, "", {{3, "Quote \"done\"", {}}}},
    };
    detail.keyTopics = {"Beta", "Pricing <draft>"};
    detail.actionItems = {
        item("Send the deck", "Ana", "Fri", true),
        item("Book the room", std::string(), std::nullopt, false),
        item("Review the budget", std::nullopt, "Mon", false),
    };
    return detail;
}

TEST(SummaryExportGolden, PlainTextAndHtmlOfAFullMeeting) {
    const auto detail = fixtureMeeting();
    EXPECT_EQ(SummaryRendering::plainText(detail), golden("summary-export.txt"));
    EXPECT_EQ(SummaryRendering::html(detail), golden("summary-export.html"));
}

TEST(SummaryExportRendering, EdgeCases) {
    MeetingDetail onlyTitle;
    onlyTitle.title = "Standup";
    EXPECT_EQ(SummaryRendering::plainText(onlyTitle), "Standup");
    EXPECT_EQ(SummaryRendering::html(onlyTitle), "<h1>Standup</h1>");

    MeetingDetail untitled;
    EXPECT_EQ(SummaryRendering::plainText(untitled), "");
    EXPECT_EQ(SummaryRendering::html(untitled), "<h1></h1>");

    MeetingDetail spaces;
    spaces.overview = "   ";
    EXPECT_EQ(SummaryRendering::plainText(spaces), "\n\n   ");
    EXPECT_EQ(SummaryRendering::html(spaces), "<h1></h1>\n<p>   </p>");

    MeetingDetail emptyParts;
    emptyParts.title = "T";
    emptyParts.overview = "";
    emptyParts.sections = {{1, "", {}}};
    EXPECT_EQ(SummaryRendering::plainText(emptyParts), "T\n");
    EXPECT_EQ(SummaryRendering::html(emptyParts), "<h1>T</h1>");
}

TEST(SummaryExportRendering, EscapingAndItemSuffix) {
    EXPECT_EQ(SummaryRendering::escape("a < b & c"), "a &lt; b &amp; c");
    EXPECT_EQ(SummaryRendering::escape("&amp;"), "&amp;amp;");
    EXPECT_EQ(SummaryRendering::escape("\"it's\" >"), "&quot;it&#39;s&quot; &gt;");

    struct Case {
        std::optional<std::string> name, due;
        std::string suffix;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"Ana", "Fri", " \u2014 Ana, Fri"},
             {"Ana", std::nullopt, " \u2014 Ana"},
             {std::string(), "Mon", " \u2014 Mon"},
             {std::string(), std::nullopt, ""},
             {std::nullopt, std::string(), ""},
         }) {
        EXPECT_EQ(SummaryRendering::actionItemSuffix(item("x", c.name, c.due, false)), c.suffix);
    }
}

TEST(SummaryExportDraft, CarriesTheTitledSubjectAndBothBodies) {
    const auto detail = fixtureMeeting();
    const auto draft = SummaryEmailDraft::fromDetail(detail);
    EXPECT_EQ(draft.subject, "Meeting summary: Roadmap review");
    EXPECT_EQ(draft.plainTextBody, SummaryRendering::plainText(detail));
    EXPECT_EQ(draft.htmlBody, SummaryRendering::html(detail));
}

TEST(SummaryExportClipboard, CopyReplacesEveryTypeWithThePlainText) {
    UI::Testing::ensureOffscreenApplication();
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto* other = new QMimeData;
    other->setHtml("<b>someone else's</b>");
    other->setText("someone else's");
    clipboard->setMimeData(other);

    const auto detail = fixtureMeeting();
    SummaryClipboard::copy(detail);

    const QMimeData* held = clipboard->mimeData();
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(held->hasHtml());
    EXPECT_EQ(clipboard->text().toStdString(), SummaryRendering::plainText(detail));
}

}  // namespace summary_export_test
