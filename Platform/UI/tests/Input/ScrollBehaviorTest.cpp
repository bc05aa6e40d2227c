#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/UI/Testing/OffscreenApplication.h"
#include "Platform/UI/View.h"

namespace scroll_behavior_test {

using namespace UI;
using namespace std::chrono_literals;

constexpr double rowHeight = 20;  // points

// A column of rows in a scroll view that keeps its own offset; records what the view reports.
struct Recorder {
    Published<int> rows{10};
    Published<ScrollPosition> position;
    std::optional<ScrollEdge> sizeChangeAnchor = ScrollEdge::bottom;
    std::optional<ScrollEdge> defaultAnchor = ScrollEdge::bottom;
    std::vector<ScrollGeometry> geometries;
    std::vector<ScrollPhase> phases;

    ScrollGeometry last() const {
        return geometries.empty() ? ScrollGeometry{} : geometries.back();
    }
};

struct Column final : CompositeView {
    Recorder* recorder;
    View body(Context&) const override {
        Recorder* r = recorder;
        std::vector<View> rows;
        for (int i = 0; i < r->rows.get(); ++i) {
            rows.push_back(Fill({}).frame(std::nullopt, rowHeight).tag("row" + std::to_string(i)));
        }
        r->position.get();
        ScrollBehavior behavior;
        behavior.defaultAnchor = r->defaultAnchor;
        behavior.sizeChangeAnchor = r->sizeChangeAnchor;
        behavior.position = Binding<ScrollPosition>{[r] { return r->position.peek(); },
                                                    [r](ScrollPosition p) { r->position.set(p); }};
        behavior.onGeometryChange = [r](const ScrollGeometry& g) { r->geometries.push_back(g); };
        behavior.onPhaseChange = [r](ScrollPhase p) { r->phases.push_back(p); };
        return ScrollView(VStack(HorizontalAlignment::center, 0, std::move(rows)), behavior);
    }
};

class ScrollBehaviorTest : public ::testing::Test {
  protected:
    void SetUp() override { Testing::ensureOffscreenApplication(); }
    std::unique_ptr<ViewHost> makeHost(Recorder& recorder, Size size = {100, 100}) {
        Column column;
        column.recorder = &recorder;
        auto host = std::make_unique<ViewHost>(column, size, &clock);
        host->update();
        return host;
    }
    Async::ManualClock clock;
};

TEST_F(ScrollBehaviorTest, OpensAtTheBottomAndKeepsTheBottomOnlyWithTheSizeChangeAnchor) {
    for (const auto anchor :
         {std::optional<ScrollEdge>(ScrollEdge::bottom), std::optional<ScrollEdge>()}) {
        Recorder recorder;
        recorder.sizeChangeAnchor = anchor;
        auto host = makeHost(recorder);
        EXPECT_EQ(recorder.last(), (ScrollGeometry{100, 100, 200}));
        recorder.rows.set(13);
        host->update();
        const double expected = anchor ? 160 : 100;
        EXPECT_EQ(recorder.last(), (ScrollGeometry{expected, 100, 260}));
        EXPECT_TRUE(recorder.phases.empty());
    }
    Recorder top;
    top.defaultAnchor.reset();
    top.sizeChangeAnchor.reset();
    auto host = makeHost(top);
    EXPECT_EQ(top.last(), (ScrollGeometry{0, 100, 200}));
}

TEST_F(ScrollBehaviorTest, AnEdgePositionHoldsThroughResizesUntilTheUserScrolls) {
    Recorder recorder;
    recorder.sizeChangeAnchor.reset();
    recorder.position.set({ScrollEdge::bottom});
    auto host = makeHost(recorder);
    recorder.rows.set(20);
    host->update();
    EXPECT_EQ(recorder.last(), (ScrollGeometry{300, 100, 400}));
    host->setSize({100, 150});
    host->update();
    EXPECT_EQ(recorder.last(), (ScrollGeometry{250, 150, 400}));

    host->scroll({50, 50}, -40);
    EXPECT_EQ(recorder.position.peek(), ScrollPosition{});
    EXPECT_EQ(recorder.last(), (ScrollGeometry{210, 150, 400}));
    EXPECT_EQ(recorder.phases, std::vector<ScrollPhase>{ScrollPhase::interacting});

    // Without the edge a container resize keeps the offset from the top.
    host->setSize({100, 100});
    host->update();
    EXPECT_EQ(recorder.last(), (ScrollGeometry{210, 100, 400}));
}

TEST_F(ScrollBehaviorTest, AWheelScrollIsTheUsersUntilItHasBeenStill) {
    Recorder recorder;
    auto host = makeHost(recorder);
    host->scroll({50, 50}, -30);
    host->scroll({50, 50}, -30);
    EXPECT_EQ(recorder.last().contentOffsetY, 40);
    clock.advance(150ms);
    host->update();
    EXPECT_EQ(recorder.phases, std::vector<ScrollPhase>{ScrollPhase::interacting});
    clock.advance(100ms);
    host->update();
    EXPECT_EQ(recorder.phases,
              (std::vector<ScrollPhase>{ScrollPhase::interacting, ScrollPhase::idle}));

    // A device that reports its glide and the gesture's end.
    host->scroll({50, 50}, -10, ScrollPhase::decelerating);
    host->scroll({50, 50}, 0, ScrollPhase::idle);
    EXPECT_EQ(recorder.phases,
              (std::vector<ScrollPhase>{ScrollPhase::interacting, ScrollPhase::idle,
                                        ScrollPhase::decelerating, ScrollPhase::idle}));
    // Scrolling stops at the ends.
    host->scroll({50, 50}, -500);
    EXPECT_EQ(recorder.last().contentOffsetY, 0);
}

TEST_F(ScrollBehaviorTest, AMoveToAnEdgeGlidesUnderAnAnimationAndJumpsWithout) {
    Recorder recorder;
    recorder.rows.set(50);
    auto host = makeHost(recorder);
    host->scroll({50, 50}, -600);
    clock.advance(1s);
    host->update();
    ASSERT_EQ(recorder.last().contentOffsetY, 300);
    recorder.phases.clear();

    withAnimation(Animation{TimingCurve{}, 0.2},
                  [&] { recorder.position.set({ScrollEdge::bottom}); });
    host->update();
    EXPECT_EQ(recorder.phases, std::vector<ScrollPhase>{ScrollPhase::animating});
    clock.advance(100ms);
    host->update();
    EXPECT_NEAR(recorder.last().contentOffsetY, 600, 0.5);
    clock.advance(100ms);
    host->update();
    EXPECT_EQ(recorder.last().contentOffsetY, 900);
    EXPECT_EQ(recorder.phases,
              (std::vector<ScrollPhase>{ScrollPhase::animating, ScrollPhase::idle}));

    host->scroll({50, 50}, -600);
    clock.advance(1s);
    host->update();
    recorder.phases.clear();
    withTransaction(Transaction{true, std::nullopt},
                    [&] { recorder.position.set({ScrollEdge::top}); });
    host->update();
    EXPECT_EQ(recorder.last().contentOffsetY, 0);
    EXPECT_TRUE(recorder.phases.empty());
}

}  // namespace scroll_behavior_test
