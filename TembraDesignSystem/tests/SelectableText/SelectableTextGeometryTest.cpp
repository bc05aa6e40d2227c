#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QWheelEvent>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/UI/HostingWidget.h"
#include "Platform/UI/Painting.h"
#include "Platform/UI/Testing/OffscreenApplication.h"
#include "TembraDesignSystem/SelectableText/SelectableMarkRingView.h"
#include "TembraDesignSystem/SelectableText/SelectableReading.h"
#include "TembraDesignSystem/SelectableText/SelectableTextAccessories.h"
#include "TembraDesignSystem/SelectableText/SelectableTextCoordinator.h"
#include "TembraDesignSystem/SelectableText/SelectableTextLayout.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace selectable_text_geometry_test {

using namespace TembraDesignSystem;
using namespace std::chrono_literals;
using Placement = SelectableScrollPlacement;

// Sixty paragraphs long enough to wrap at the narrower widths the tests use.
SelectableDocument longDocument() {
    std::vector<SelectableDocument::Input> inputs;
    for (int i = 0; i < 60; ++i) {
        inputs.push_back({{"b" + std::to_string(i)},
                          "Paragraph " + std::to_string(i) +
                              " keeps the meeting's thread: who spoke, what was agreed and "
                              "what is still open for the next review.",
                          SelectableBlockStyle::readingLine});
    }
    return SelectableDocument(inputs);
}

Theme motionTheme(bool reduceMotion) {
    Theme theme = Theme::light();
    theme.reduceMotion = reduceMotion;
    return theme;
}

// A scrolling text driven through its coordinator, in a visible offscreen window.
struct Harness {
    Async::ManualClock clock;
    std::shared_ptr<SelectableTextCoordinator> coordinator =
        std::make_shared<SelectableTextCoordinator>();
    SelectableTextInputs inputs;

    explicit Harness(int width = 500, int height = 300) {
        UI::Testing::ensureOffscreenApplication();
        coordinator->setClock(&clock);
        coordinator->install(makeSelectableTextStack(SelectableTextSizing::viewportScrolling));
        root()->resize(width, height);
        root()->show();
        inputs.document = longDocument();
        inputs.style = SelectableTextStyle{motionTheme(true), 0};
        inputs.viewport = SelectableTextViewport{24, 16, 16, std::nullopt};
    }

    QWidget* root() const { return coordinator->stack()->root.data(); }
    SelectableTextBody* body() const { return coordinator->stack()->body; }
    QTextDocument* document() const { return coordinator->stack()->document; }
    void apply() { coordinator->apply(inputs, {}); }
    double origin() const { return coordinator->scrollMetrics().origin; }
    // The top of a block's first line in the text's own coordinates.
    double blockTop(int number) const {
        const QTextBlock block = document()->findBlockByNumber(number);
        return coordinator->stack()->layout->firstLineRect(block.position())->y();
    }
    void wheel() {
        QWidget* viewport = coordinator->stack()->scrollArea->viewport();
        QWheelEvent event(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(0, 0),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
    }
};

SelectableTextLeading timesColumn(std::int64_t revision, int* builds = nullptr) {
    return SelectableTextLeading{
        44, revision, [builds](const std::vector<SelectableTextPlacement>& placements) {
            if (builds != nullptr) {
                ++*builds;
            }
            std::vector<UI::View> marks;
            for (const auto& placement : placements) {
                marks.push_back(UI::Text("0:00").offset(0, placement.frame.y));
            }
            return UI::ZStack(UI::Alignment::topLeading(), std::move(marks));
        }};
}

TEST(SelectableTextGeometryTest, ContainerWidthIsCappedAndFollowsTheViewWithinHalfAPoint) {
    Harness h;
    h.inputs.viewport = SelectableTextViewport{24, 0, 0, 600};
    h.apply();
    EXPECT_EQ(h.document()->textWidth(), 452);
    EXPECT_EQ(h.body()->textOrigin, QPointF(24, 0));
    const int settles = h.coordinator->settleGeneration();

    // Widget widths are whole points here: an inset 0.15 narrower on each side stands for a view
    // 0.3 wider (500.3), and changes nothing.
    h.inputs.viewport = SelectableTextViewport{23.85, 0, 0, 600};
    h.apply();
    EXPECT_EQ(h.document()->textWidth(), 452);
    EXPECT_EQ(h.coordinator->settleGeneration(), settles);

    h.root()->resize(700, 300);
    h.inputs.viewport = SelectableTextViewport{24, 0, 0, 600};
    h.apply();
    EXPECT_EQ(h.document()->textWidth(), 600);
    EXPECT_GT(h.coordinator->settleGeneration(), settles);

    // Narrower than twice the inset: the width stays.
    h.root()->resize(40, 300);
    h.coordinator->syncContainerWidth();
    EXPECT_EQ(h.document()->textWidth(), 600);

    // No viewport: no insets, and the container tracks the view again.
    h.root()->resize(500, 300);
    h.inputs.viewport.reset();
    h.apply();
    EXPECT_EQ(h.body()->textOrigin, QPointF(0, 0));
    EXPECT_EQ(h.document()->textWidth(), 500);
}

TEST(SelectableTextGeometryTest, ASettleWalksTheTextInTurnsAndANewTextRestartsIt) {
    Harness h;
    h.apply();
    EXPECT_TRUE(h.coordinator->isSettling());
    const int first = h.coordinator->settleGeneration();
    h.inputs.document =
        SelectableDocument({{{"only"}, "A short text.", SelectableBlockStyle::body}});
    h.apply();
    EXPECT_GT(h.coordinator->settleGeneration(), first);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(h.coordinator->isSettling());
}

TEST(SelectableTextGeometryTest, ScrollTargetsPlaceTheBlockAndClampAtTheEnds) {
    Harness h;
    auto commands = std::make_shared<SelectableTextCommandBus>();
    h.coordinator->connect(commands);
    h.apply();
    ASSERT_TRUE(commands->scroller);

    commands->scroller({"b30"}, Placement::start);
    EXPECT_EQ(h.origin(), std::round(h.blockTop(30)) - 16);
    commands->scroller({"b0"}, Placement::start);
    EXPECT_EQ(h.origin(), -16);

    const auto metrics = h.coordinator->scrollMetrics();
    commands->scroller({"b59"}, Placement::centred);
    EXPECT_EQ(h.origin(), std::round(metrics.textHeight + 16 - metrics.clipHeight));

    // A target no block has does nothing; neither does a content-sized text.
    commands->scroller({"missing"}, Placement::start);
    EXPECT_EQ(h.origin(), std::round(metrics.textHeight + 16 - metrics.clipHeight));

    // A text shorter than the view: every target is minus the top inset.
    h.inputs.document = SelectableDocument({{{"x"}, "Short.", SelectableBlockStyle::body},
                                            {{"y"}, "Text.", SelectableBlockStyle::body}});
    h.apply();
    for (const auto placement : {Placement::start, Placement::centred}) {
        commands->scroller({"y"}, placement);
        EXPECT_EQ(h.origin(), -16);
    }
}

TEST(SelectableTextGeometryTest, AnAnimatedScrollEasesOverItsDurationOnTheHostClock) {
    Harness h;
    h.inputs.style.theme = motionTheme(false);
    h.apply();
    h.coordinator->scroll({"b30"}, Placement::start);
    EXPECT_TRUE(h.coordinator->isScrollAnimating());
    EXPECT_EQ(h.origin(), -16);
    const double target = h.coordinator->pendingScroll->aimedOrigin;
    h.clock.advance(90ms);
    h.coordinator->stepScrollAnimation();
    EXPECT_GT(h.origin(), -16);
    EXPECT_LT(h.origin(), target - 1);
    h.clock.advance(90ms);
    h.coordinator->stepScrollAnimation();
    EXPECT_FALSE(h.coordinator->isScrollAnimating());
    EXPECT_NEAR(h.origin(), target, 0.5);
}

TEST(SelectableTextGeometryTest, ABlockThatMovesIsFollowedUntilTheUserScrolls) {
    Harness h;
    h.coordinator->setLeading(timesColumn(1));
    h.apply();
    h.coordinator->scroll({"b40"}, Placement::start);
    ASSERT_TRUE(h.coordinator->pendingScroll);
    const double before = h.origin();

    // Narrower: every paragraph above wraps onto more lines and the block moves down.
    h.root()->resize(300, 300);
    const double moved = h.blockTop(40) - 16;
    ASSERT_GT(moved, before + 10);
    EXPECT_NEAR(h.origin(), moved, 0.5);
    // Seen twice in place: the scroll is done.
    h.coordinator->refreshAccessory();
    h.coordinator->refreshAccessory();
    EXPECT_FALSE(h.coordinator->pendingScroll);

    h.coordinator->scroll({"b10"}, Placement::start);
    ASSERT_TRUE(h.coordinator->pendingScroll);
    h.wheel();
    EXPECT_FALSE(h.coordinator->pendingScroll);
    const double userOrigin = h.origin();
    h.root()->resize(500, 300);
    EXPECT_EQ(h.origin(), userOrigin);
    EXPECT_GT(std::abs(h.origin() - (h.blockTop(10) - 16)), 10);
}

TEST(SelectableTextGeometryTest, AfterEightCorrectionsTheScrollGivesUp) {
    Harness h;
    h.coordinator->setLeading(timesColumn(1));
    h.apply();
    h.coordinator->scroll({"b50"}, Placement::start);
    for (int i = 0; i < 9; ++i) {
        h.root()->resize(i % 2 == 0 ? 300 : 500, 300);
    }
    EXPECT_FALSE(h.coordinator->pendingScroll);
}

TEST(SelectableTextGeometryTest, TheMarkRingOutlinesEachLineOfAnEmphasisedRange) {
    Harness h;
    const auto& blocks = h.inputs.document.blocks;
    // The last word of one paragraph, the line feed and the first word of the next.
    h.inputs.emphasizedMarks = {{blocks[1].range.upperBound - 7, blocks[2].range.lowerBound + 9}};
    h.apply();
    SelectableMarkRingView* ring = h.coordinator->ringView();
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(ring->rects().size(), 2u);
    EXPECT_LT(ring->rects()[0].bottom(), ring->rects()[1].top());
    EXPECT_TRUE(ring->testAttribute(Qt::WA_TransparentForMouseEvents));
    const auto lines = h.coordinator->stack()->layout->lineSegments(0, 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_LE(ring->rects()[0].height(), lines[0].rect.height());
    EXPECT_EQ(ring->color(), UI::toQColor(toColor(Theme::light().palette.searchMarkInk)));

    // Cleared: the ring stays, empty.
    h.inputs.emphasizedMarks.clear();
    h.apply();
    EXPECT_EQ(h.coordinator->ringView(), ring);
    EXPECT_TRUE(ring->rects().empty());
}

TEST(SelectableTextGeometryTest, TheLeadingColumnIsHostedOnlyWhileGivenAndReportsTheTopBlock) {
    Harness h;
    std::vector<std::string> tops;
    h.coordinator->setOnVisibleTopBlock(
        [&tops](const SelectableBlockID& id) { tops.push_back(id.rawValue); });
    h.apply();
    EXPECT_EQ(h.coordinator->hosting(), nullptr);

    int builds = 0;
    h.coordinator->setLeading(timesColumn(1, &builds));
    h.inputs.style.leadingInset = 44;
    h.apply();
    ASSERT_NE(h.coordinator->hosting(), nullptr);
    EXPECT_EQ(h.coordinator->hosting()->geometry(), h.body()->rect());
    const auto model = h.coordinator->accessoryModel();
    ASSERT_TRUE(model);
    const auto& placements = model->placements.peek();
    ASSERT_FALSE(placements.empty());
    EXPECT_EQ(placements.front().id.rawValue, "b0");
    EXPECT_EQ(placements.front().frame.y, 16);  // the first line, below the top inset
    EXPECT_LT(placements.size(), 60u);          // only what is in view
    EXPECT_EQ(tops, (std::vector<std::string>{"b0"}));

    const auto revision = model->columnRevision.peek();
    h.coordinator->setLeading(timesColumn(2, &builds));
    h.coordinator->refreshAccessory();
    EXPECT_EQ(model->columnRevision.peek(), revision + 1);
    h.coordinator->refreshAccessory();
    EXPECT_EQ(model->columnRevision.peek(), revision + 1);

    h.coordinator->scroll({"b20"}, Placement::start);
    EXPECT_EQ(tops.back(), "b20");
    EXPECT_EQ(h.coordinator->accessoryModel()->placements.peek().front().id.rawValue, "b19");

    h.coordinator->setLeading(std::nullopt);
    h.inputs.style.leadingInset = 0;
    h.apply();
    EXPECT_EQ(h.coordinator->hosting(), nullptr);
}

TEST(SelectableTextGeometryTest, TheReadingViewScrollsOnlyWhenItsTargetChanges) {
    UI::Testing::ensureOffscreenApplication();
    Async::ManualClock clock;
    auto reading = [](std::optional<SelectableBlockID> target) {
        return applyTheme(
            UI::View(SelectableReading(longDocument(), SelectableReading::Sizing::viewportScrolling,
                                       true, {}, std::move(target)))
                .frame(500, 300),
            motionTheme(true));
    };
    UI::HostingWidget widget(reading(SelectableBlockID{"b40"}), nullptr, &clock);
    widget.resize(500, 300);
    widget.render(1);
    SelectableTextScrollArea* area = nullptr;
    for (QWidget* child : widget.findChildren<QWidget*>()) {
        if (auto* found = dynamic_cast<SelectableTextScrollArea*>(child)) {
            area = found;
        }
    }
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);
    // Without a leading column no accessory host is made inside the text.
    for (QWidget* child : area->findChildren<QWidget*>()) {
        EXPECT_EQ(dynamic_cast<UI::HostingWidget*>(child), nullptr);
    }

    widget.host().setRoot(reading(SelectableBlockID{"b30"}));
    widget.render(1);
    const int scrolled = area->verticalScrollBar()->value();
    EXPECT_GT(scrolled, 0);

    widget.host().setRoot(reading(std::nullopt));
    widget.render(1);
    EXPECT_EQ(area->verticalScrollBar()->value(), scrolled);
}

}  // namespace selectable_text_geometry_test
