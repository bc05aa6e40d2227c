#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <cstdlib>
#include <filesystem>

#include <functional>
#include <string>
#include <vector>

#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/Meetings/MeetingHonestCard.h"
#include "TembraDesignSystem/Meetings/MeetingOverviewCard.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace meeting_summary_cards_test {

using namespace TembraDesignSystem;
using TembraDesignSystem::Testing::color;

std::string text(const std::string& key) {
    return Strings::localized(LocalizedKey{key, {}});
}

std::vector<const UI::LaidOutNode*> buttons(const UI::LaidOutNode& tree) {
    return tree.findAll([](const UI::LaidOutNode& n) { return n.kind == "TembraButton"; });
}

std::string label(const UI::LaidOutNode& node) {
    const auto* textNode = node.find([](const UI::LaidOutNode& n) { return n.kind == "Text"; });
    return textNode != nullptr ? textNode->text : "";
}

UI::Point centre(const UI::LaidOutNode& node) {
    return {node.frame.x + node.frame.width / 2, node.frame.y + node.frame.height / 2};
}

struct CardCase {
    std::string name;
    std::function<UI::View(std::vector<std::string>&)> make;  // the view records calls by name
    std::string titleKey;
    std::vector<std::pair<std::string, std::string>> buttons;  // label key, call recorded
};

std::function<void()> record(std::vector<std::string>& calls, std::string name) {
    return [&calls, name] { calls.push_back(name); };
}

TEST(SummaryStateCardsTest, EachCardOffersItsButtonsInOrderAndCallsItsCallbacks) {
    const std::vector<CardCase> cases = {
        {"failed",
         [](auto& calls) {
             return UI::View(SummaryFailedView("summary.parseFailed.body", record(calls, "dismiss"),
                                               record(calls, "retry")));
         },
         "summary.failed.title",
         {{"summary.retry", "retry"}, {"summary.dismiss", "dismiss"}}},
        {"modelUnavailable",
         [](auto& calls) {
             return UI::View(
                 SummaryModelUnavailableView(record(calls, "settings"), record(calls, "dismiss")));
         },
         "summary.modelUnavailable.title",
         {{"summary.modelUnavailable.cta", "settings"}, {"summary.dismiss", "dismiss"}}},
        {"tooLong",
         [](auto& calls) { return UI::View(SummaryTooLongView(record(calls, "dismiss"))); },
         "summary.tooLong.title",
         {{"summary.dismiss", "dismiss"}}},
        {"capReached",
         [](auto& calls) { return UI::View(SummaryCapReachedView(record(calls, "dismiss"))); },
         "summary.capReached.title",
         {{"summary.dismiss", "dismiss"}}},
        {"updateWithRoute",
         [](auto& calls) {
             return UI::View(SummaryUpdateRequiredView(
                 SummaryUpdateRoute(SummaryUpdateRoute::updaterLabelKey, record(calls, "update")),
                 record(calls, "dismiss")));
         },
         "summary.updateRequired.title",
         {{"summary.updateRequired.cta.updater", "update"}, {"summary.dismiss", "dismiss"}}},
        {"updateWithoutRoute",
         [](auto& calls) {
             return UI::View(SummaryUpdateRequiredView(std::nullopt, record(calls, "dismiss")));
         },
         "summary.updateRequired.title",
         {{"summary.dismiss", "dismiss"}}},
    };
    for (const CardCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> calls;
        auto host = Testing::host(applyTheme(c.make(calls), Theme::light()), {800, 400});
        const auto tree = Testing::settled(*host);
        const auto* title = tree.findTag("summaryCardTitle");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(label(*title), text(c.titleKey));
        const auto found = buttons(tree);
        ASSERT_EQ(found.size(), c.buttons.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(label(*found[i]), text(c.buttons[i].first));
            if (i > 0)
                EXPECT_LT(found[i - 1]->frame.x, found[i]->frame.x);
            host->click(centre(*found[i]));
            ASSERT_EQ(calls.size(), i + 1);
            EXPECT_EQ(calls.back(), c.buttons[i].second);
        }
    }
}

TEST(SummaryStateCardsTest, LongTextsWrapAndTheBodyStaysWithinSixtyDigits) {
    UI::Testing::ensureOffscreenApplication();  // text is measured with the application's fonts
    const Theme& theme = Theme::light();
    const double limit = theme.digitColumnWidth(60, 12, TembraWeight::regular);
    // A narrow column and a wide one: the body wraps in both and never passes its own limit.
    for (const double width : {180.0, 1200.0}) {
        SCOPED_TRACE(width);
        auto host = Testing::host(
            applyTheme(UI::View(SummaryModelUnavailableView([] {}, [] {})), theme), {width, 600});
        const auto tree = Testing::settled(*host);
        const auto* body = tree.findTag("summaryCardBody");
        const auto* title = tree.findTag("summaryCardTitle");
        ASSERT_NE(body, nullptr);
        ASSERT_NE(title, nullptr);
        EXPECT_LE(body->frame.width, limit + 0.5);
        const double line =
            body->find([](const UI::LaidOutNode& n) { return n.kind == "Text"; })->font->size;
        EXPECT_GT(body->frame.height, 2 * line) << "the body wraps instead of truncating";
        const auto* card = tree.findTag("meetingHonestCard.summary.modelUnavailable.title");
        ASSERT_NE(card, nullptr);
        EXPECT_LE(card->frame.width, std::min(width, 760.0));
    }
}

TEST(SummaryStateCardsTest, GeneratingCardAlwaysShowsTheFourFixedSteps) {
    const Theme& theme = Theme::dark();
    const Palette& p = theme.palette;
    auto host = Testing::host(applyTheme(UI::View(SummaryGeneratingView()), theme), {800, 400});
    for (int render = 0; render < 2; ++render) {
        host->invalidate();
        const auto tree = Testing::settled(*host);
        const auto rows = tree.findAll(
            [](const UI::LaidOutNode& n) { return n.tag.rfind("summarizingStep.", 0) == 0; });
        ASSERT_EQ(rows.size(), 4u);
        const std::vector<std::pair<std::string, TokenColor>> expected = {
            {"saved", p.inkSecondary},
            {"redacted", p.inkSecondary},
            {"summarizing", p.ink},
            {"extracting", p.inkTertiary}};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i]->tag, "summarizingStep." + expected[i].first);
            EXPECT_GE(rows[i]->frame.height, 20);
            const auto* labelNode = rows[i]->find(
                [](const UI::LaidOutNode& n) { return n.kind == "Text" && !n.text.empty(); });
            ASSERT_NE(labelNode, nullptr);
            EXPECT_EQ(labelNode->foreground, color(expected[i].second));
        }
        const auto dotFill = [](const UI::LaidOutNode* row) {
            const auto* shape =
                row->find([](const UI::LaidOutNode& n) { return n.fill.has_value(); });
            return shape != nullptr ? shape->fill : std::nullopt;
        };
        EXPECT_EQ(dotFill(rows[2]), color(p.accent));
        EXPECT_EQ(dotFill(rows[3]), color(p.lineStrong));
    }
}

MeetingDetail summarised() {
    MeetingDetail detail;
    detail.id = "t1";
    detail.overview = "We agreed on the roadmap.";
    detail.sections = {{1, "Roadmap", {{1, "Roadmap slips a week", {}}}}};
    return detail;
}

TEST(MeetingOverviewCardTest, RegenerateControlFollowsCallbackGenerationAndGate) {
    struct Case {
        std::string name;
        bool hasRegenerate;
        bool generating;
        bool eligible;
        std::string expectedTag;  // empty: no control
    };
    const std::vector<Case> cases = {
        {"absentEvenWhileGenerating", false, true, true, ""},
        {"absent", false, false, false, ""},
        {"generatingEligible", true, true, true, "overviewRegenerateSpinner"},
        {"generatingIneligible", true, true, false, "overviewRegenerateSpinner"},
        {"eligible", true, false, true, "overviewRegenerate"},
        {"ineligible", true, false, false, "overviewRegenerateEnable"},
    };
    const std::vector<std::string> controls = {"overviewRegenerateSpinner", "overviewRegenerate",
                                               "overviewRegenerateEnable"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingDetail detail = summarised();
        detail.summaryGateEligible = c.eligible;
        std::vector<std::string> calls;
        MeetingOverviewCard card(
            detail, "", c.generating,
            c.hasRegenerate ? record(calls, "regenerate") : std::function<void()>(),
            record(calls, "settings"));
        auto host = Testing::host(applyTheme(UI::View(card), Theme::light()), {800, 400});
        const auto tree = Testing::settled(*host);
        for (const std::string& tag : controls) {
            EXPECT_EQ(tree.findTag(tag) != nullptr, tag == c.expectedTag) << tag;
        }
        if (c.expectedTag == "overviewRegenerate" || c.expectedTag == "overviewRegenerateEnable") {
            const auto* control = tree.findTag(c.expectedTag);
            host->click(centre(*control));
            EXPECT_EQ(calls, std::vector<std::string>{c.eligible ? "regenerate" : "settings"});
            EXPECT_EQ(control->help.has_value(), c.eligible);
        }
    }
}

TEST(MeetingOverviewCardTest, EmptySummaryShowsTheHeaderAlone) {
    MeetingDetail blank = summarised();
    blank.overview = " \n ";
    blank.sections = {{2, "", {}}};
    for (const auto& [detail, hasText] :
         std::vector<std::pair<MeetingDetail, bool>>{{blank, false}, {summarised(), true}}) {
        auto host = Testing::host(applyTheme(UI::View(MeetingOverviewCard(
                                                 detail, "road", false, [] {}, [] {})),
                                             Theme::light()),
                                  {800, 400});
        const auto tree = Testing::settled(*host);
        ASSERT_NE(tree.findTag("meetingOverviewCard"), nullptr);
        EXPECT_EQ(tree.findTag("overviewSummaryText") != nullptr, hasText);
        EXPECT_LE(tree.findTag("meetingOverviewCard")->frame.width, 800);
    }
}

// Every summary-state card and the overview with marks, drawn in both appearances; kept as PNGs
// where TEMBRA_MEETINGS_PNG_DIR names a folder, to be looked at.
TEST(MeetingOverviewCardTest, SummaryPicturesInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    const char* keep = std::getenv("TEMBRA_MEETINGS_PNG_DIR");
    MeetingDetail detail = summarised();
    detail.sections.push_back(
        {2, "Next steps", {{1, "Share the roadmap with design", {"by Friday", "with dates"}}}});
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        const auto page =
            UI::VStack(UI::HorizontalAlignment::leading, 16,
                       {UI::View(MeetingOverviewCard(
                            detail, "roadmap", false, [] {}, [] {})),
                        UI::View(SummaryGeneratingView()),
                        UI::View(SummaryFailedView(
                            "summary.parseFailed.body", [] {}, [] {})),
                        UI::View(SummaryModelUnavailableView([] {}, [] {})),
                        UI::View(SummaryTooLongView([] {})),
                        UI::View(SummaryUpdateRequiredView(
                            SummaryUpdateRoute(SummaryUpdateRoute::storeLabelKey, [] {}), [] {})),
                        UI::View(SummaryCapReachedView([] {}))})
                .padding(24)
                .frame(820, 1500, UI::Alignment::topLeading())
                .background(UI::Fill(toColor(theme->palette.surface)));
        UI::HostingWidget widget(applyTheme(page, *theme), nullptr, &Testing::clock());
        widget.resize(820, 1500);
        widget.render(1);
        const QImage image = widget.render(1);
        const std::string name = theme == &Theme::light() ? "light" : "dark";
        const auto path =
            keep != nullptr ? std::filesystem::path(keep) / ("meeting-summary-" + name + ".png")
                            : std::filesystem::temp_directory_path() /
                                  ("tembra-meeting-summary-" + std::to_string(::getpid()) + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
        EXPECT_GT(std::filesystem::file_size(path), 5000u);
        if (keep == nullptr)
            std::filesystem::remove(path);
    }
}

}  // namespace meeting_summary_cards_test
