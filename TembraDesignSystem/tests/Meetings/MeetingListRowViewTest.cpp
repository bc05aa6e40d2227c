#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/Meetings/MeetingDayGroup.h"
#include "TembraDesignSystem/Meetings/MeetingListRowView.h"
#include "TembraDesignSystem/Meetings/PreviewMeetingReader.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Rows/RowHover.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Wording/TimeWords.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace meeting_list_row_view_test {

using namespace TembraDesignSystem;
using TembraDesignSystem::Testing::color;

MeetingListRowView rowFor(const MeetingListItem& item, std::string query,
                          std::optional<std::string> hit, bool selected) {
    return MeetingListRowView(item,
                              meetingMetaLine(meetingTimeRangeText(item.startMs, item.endMs),
                                              item.attendeeCount, item.status),
                              std::move(query), std::nullopt, std::move(hit), selected, {}, [] {});
}

// Rows inside a list hover host, with `hovered` the row under the pointer.
UI::View hosted(std::vector<UI::View> rows, std::optional<int> hovered, const Theme& theme,
                std::shared_ptr<ListHoverState> state = std::make_shared<ListHoverState>()) {
    std::vector<UI::View> indexed;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        indexed.push_back(listHoverRow(rows[i], static_cast<int>(i)));
    }
    state->setHovered(hovered);
    return applyTheme(
        listHoverHost(UI::VStack(UI::HorizontalAlignment::leading, 0, indexed), state), theme);
}

std::vector<const UI::LaidOutNode*> marks(const UI::LaidOutNode& node) {
    return node.findAll([](const UI::LaidOutNode& n) { return n.tag == "searchMark"; });
}

TEST(MeetingListRowViewTest, StripeWashAndAccentFollowHueSelectionAndHover) {
    const Theme& theme = Theme::light();
    const Palette& p = theme.palette;
    MeetingListItem plain = PreviewMeetingReader::sampleList()[2];
    plain.hue.reset();
    const MeetingListItem hued = PreviewMeetingReader::sampleList()[0];
    auto host = Testing::host(
        hosted({rowFor(plain, "", std::nullopt, false), rowFor(hued, "", std::nullopt, true),
                rowFor(hued, "", std::nullopt, false)},
               1, theme),
        {360, 240});
    const auto tree = Testing::settled(*host);
    const auto rows =
        tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "meetingListRow"; });
    ASSERT_EQ(rows.size(), 3u);
    // No hue: the stripe is drawn in lineStrong, 3 by 14.
    const auto* stripe = rows[0]->findTag("meetingRowStripe");
    ASSERT_NE(stripe, nullptr);
    EXPECT_EQ(stripe->frame.width, 3);
    EXPECT_EQ(stripe->frame.height, 14);
    const auto* stripeShape =
        stripe->find([](const UI::LaidOutNode& n) { return n.fill.has_value(); });
    ASSERT_NE(stripeShape, nullptr);
    EXPECT_EQ(*stripeShape->fill, color(p.lineStrong));
    const auto* huedStripe =
        rows[1]->findTag("meetingRowStripe")->find([](const UI::LaidOutNode& n) {
            return n.fill.has_value();
        });
    EXPECT_EQ(*huedStripe->fill, color(p.eventColors(*hued.hue).ink));

    // Selected and hovered: the selected wash with its accent bar, never the hover wash.
    const auto washOf = [](const UI::LaidOutNode* row) {
        const auto* wash = row->findTag("meetingRowWash");
        return wash != nullptr ? wash->fill : std::nullopt;
    };
    EXPECT_EQ(washOf(rows[1]), color(p.surfaceSelected));
    const auto* accent = rows[1]->findTag("meetingRowAccent");
    ASSERT_NE(accent, nullptr);
    EXPECT_EQ(accent->frame.width, 2);
    EXPECT_EQ(accent->frame.height, rows[1]->frame.height);
    EXPECT_EQ(accent->frame.x, rows[1]->frame.x);
    EXPECT_EQ(washOf(rows[0]), color(TokenColor::clear()));
    EXPECT_EQ(rows[0]->findTag("meetingRowAccent"), nullptr);
    EXPECT_EQ(rows[2]->findTag("meetingRowAccent"), nullptr);
}

TEST(MeetingListRowViewTest, HoverWashesAnUnselectedRow) {
    const Theme& theme = Theme::light();
    const MeetingListItem item = PreviewMeetingReader::sampleList()[0];
    auto host = Testing::host(
        hosted({rowFor(item, "", std::nullopt, false), rowFor(item, "", std::nullopt, false)}, 0,
               theme),
        {360, 200});
    const auto tree = Testing::settled(*host);
    const auto rows =
        tree.findAll([](const UI::LaidOutNode& n) { return n.tag == "meetingListRow"; });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->findTag("meetingRowWash")->fill, color(theme.palette.surfaceHover));
    EXPECT_EQ(rows[1]->findTag("meetingRowWash")->fill, color(TokenColor::clear()));
}

TEST(MeetingListRowViewTest, QueryMarksTitleAndSnippetAndAHitAddsALine) {
    const Theme& theme = Theme::light();
    const Palette& p = theme.palette;
    MeetingListItem item = PreviewMeetingReader::sampleList()[0];
    item.title = "Roadmap review of the roadmap";
    auto marked = Testing::host(
        hosted({rowFor(item, " roadmap ", "we moved the Roadmap and the launch", false)},
               std::nullopt, theme),
        {420, 120});
    const auto tree = Testing::settled(*marked);
    const auto* title = tree.findTag("meetingRowTitle");
    ASSERT_NE(title, nullptr);
    const auto titleMarks = marks(*title);
    ASSERT_EQ(titleMarks.size(), 2u);
    for (const auto* mark : titleMarks) {
        EXPECT_EQ(mark->find([](const UI::LaidOutNode& n) { return n.kind == "Text"; })->foreground,
                  color(p.searchMarkInk));
    }
    // Marking never changes the characters shown.
    std::string shown;
    for (const auto* piece :
         title->findAll([](const UI::LaidOutNode& n) { return n.kind == "Text"; })) {
        shown += piece->text;
    }
    EXPECT_EQ(shown, item.title);
    const auto* snippet = tree.findTag("meetingRowSnippet");
    ASSERT_NE(snippet, nullptr);
    EXPECT_EQ(marks(*snippet).size(), 1u);
    EXPECT_NE(snippet->findText(
                  Strings::localized(LocalizedKey{"transcripts.row.hit.transcript", {}}) + " "),
              nullptr);
    const auto* meta = tree.findTag("meetingRowMeta");
    ASSERT_NE(meta, nullptr);
    EXPECT_LT(meta->frame.y, snippet->frame.y);
    EXPECT_LT(title->frame.y, meta->frame.y);

    // Blanks mark nothing; without a hit the row has two lines.
    auto blank = Testing::host(
        hosted({rowFor(item, "   ", "we moved the roadmap", false)}, std::nullopt, theme),
        {420, 120});
    const auto blankTree = Testing::settled(*blank);
    EXPECT_TRUE(marks(blankTree).empty());
    auto twoLines = Testing::host(
        hosted({rowFor(item, "roadmap", std::nullopt, false)}, std::nullopt, theme), {420, 120});
    const auto twoTree = Testing::settled(*twoLines);
    EXPECT_EQ(twoTree.findTag("meetingRowSnippet"), nullptr);
    EXPECT_GT(tree.findTag("meetingListRow")->frame.height,
              twoTree.findTag("meetingListRow")->frame.height);
}

TEST(MeetingListRowViewTest, StatusWordColouredOnlyWhenTheLineEndsWithIt) {
    const Theme& theme = Theme::light();
    MeetingListItem item = PreviewMeetingReader::sampleList()[0];
    item.status = MeetingListStatus::recording;
    auto composed = Testing::host(
        hosted({rowFor(item, "", std::nullopt, false)}, std::nullopt, theme), {420, 80});
    const auto tree = Testing::settled(*composed);
    const auto* status = tree.findTag("meetingRowStatus");
    ASSERT_NE(status, nullptr);
    const auto* word = status->find([](const UI::LaidOutNode& n) { return n.kind == "Text"; });
    EXPECT_EQ(word->foreground, color(theme.palette.critical));

    MeetingListRowView elsewhere(item, "Built elsewhere", "", std::nullopt, std::nullopt, false, {},
                                 [] {});
    auto other = Testing::host(hosted({elsewhere}, std::nullopt, theme), {420, 80});
    const auto otherTree = Testing::settled(*other);
    EXPECT_EQ(otherTree.findTag("meetingRowStatus"), nullptr);
    EXPECT_EQ(otherTree.findText("Built elsewhere")->foreground, color(theme.palette.inkTertiary));
}

// The preview reader's rows grouped by day: the first selected, the second hovered, the third
// matched by a search in its transcript.
UI::View previewList(const Theme& theme) {
    const auto& rows = PreviewMeetingReader::sampleList();
    const std::int64_t now = *rows[0].startMs + 3'600'000;
    const auto groups = MeetingDayGroup::groups(rows, now, CachedCalendar::current());
    std::vector<UI::View> lines;
    int index = 0;
    for (const auto& group : groups) {
        lines.push_back(UI::Text(group.label)
                            .font(theme.font(11, TembraWeight::semibold))
                            .foregroundColor(toColor(theme.palette.inkSecondary))
                            .padding(UI::EdgeInsets{12, 18, 4, 16}));
        for (const auto& item : group.items) {
            std::optional<std::string> hit;
            if (item.id == "preview-meeting-3") {
                hit = "…and the roadmap for hiring moves to May…";
            }
            lines.push_back(listHoverRow(rowFor(item, "roadmap", hit, index == 0), index));
            ++index;
        }
    }
    auto state = std::make_shared<ListHoverState>();
    state->setHovered(1);
    auto list = listHoverHost(UI::VStack(UI::HorizontalAlignment::leading, 0, lines), state)
                    .frame(360, 320, UI::Alignment::topLeading())
                    .background(UI::Fill(toColor(theme.palette.surface)));
    return applyTheme(list, theme);
}

TEST(MeetingListRowViewTest, PreviewRowsGroupedByDayInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    const char* keep = std::getenv("TEMBRA_MEETINGS_PNG_DIR");
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        Async::ManualClock clock;
        UI::HostingWidget widget(previewList(*theme), nullptr, &clock);
        widget.resize(360, 320);
        widget.render(1);
        const QImage image = widget.render(1);
        const std::string name = theme == &Theme::light() ? "light" : "dark";
        const auto path = keep != nullptr
                              ? std::filesystem::path(keep) / ("meeting-list-" + name + ".png")
                              : std::filesystem::temp_directory_path() /
                                    ("tembra-meeting-list-" + std::to_string(::getpid()) + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
        EXPECT_GT(std::filesystem::file_size(path), 5000u);
        if (keep == nullptr) {
            std::filesystem::remove(path);
        }
    }
}

}  // namespace meeting_list_row_view_test
