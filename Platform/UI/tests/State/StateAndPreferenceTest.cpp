#include <gtest/gtest.h>

#include <set>

#include "Platform/Async/Clock.h"
#include "Platform/UI/Testing/OffscreenApplication.h"
#include "Platform/UI/View.h"

namespace {

using namespace UI;

struct IndexSetKey {
    using Value = std::set<int>;
    static Value defaultValue() { return {}; }
    static void reduce(Value& value, Value next) { value.insert(next.begin(), next.end()); }
};

struct Model {
    Published<int> count;
};

struct Counter final : CompositeView {
    explicit Counter(std::shared_ptr<Model> m) : model(std::move(m)) {}
    std::shared_ptr<Model> model;
    View body(Context&) const override {
        return Text(std::to_string(model->count.get())).tag("count");
    }
};

struct Toggle final : CompositeView {
    View body(Context& context) const override {
        auto on = context.state<bool>("on", false);
        return Fill(on.get() ? Color{0, 1, 0, 1} : Color{1, 0, 0, 1})
            .tag("toggle")
            .frame(50, 50)
            .onTapGesture([on] { on.set(!on.get()); });
    }
};

class StateAndPreferenceTest : public ::testing::Test {
  protected:
    void SetUp() override { Testing::ensureOffscreenApplication(); }
};

TEST_F(StateAndPreferenceTest, ObservableReEvaluatesOnlyOnARealChange) {
    auto model = std::make_shared<Model>();
    ViewHost host(Counter(model), {200, 100});
    host.update();
    const auto before = host.evaluationCount();
    model->count.set(0);
    host.update();
    EXPECT_EQ(host.evaluationCount(), before);
    model->count.set(3);
    host.update();
    EXPECT_EQ(host.evaluationCount(), before + 1);
    EXPECT_EQ(host.inspect().findTag("count")->text, "3");
}

TEST_F(StateAndPreferenceTest, StateIsBoundToIdentityAndSurvivesReEvaluation) {
    ViewHost host(VStack(HorizontalAlignment::center, 0, {Toggle{}}), {200, 100});
    EXPECT_EQ(host.inspect().findTag("toggle")->fill, (Color{1, 0, 0, 1}));
    host.click({100, 50});
    EXPECT_EQ(host.inspect().findTag("toggle")->fill, (Color{0, 1, 0, 1}));
    host.setRoot(VStack(HorizontalAlignment::center, 0, {Toggle{}}));
    EXPECT_EQ(host.inspect().findTag("toggle")->fill, (Color{0, 1, 0, 1}));
}

TEST_F(StateAndPreferenceTest, PreferencesGatherInViewOrderAndStopAtATransform) {
    std::vector<std::set<int>> seen;
    auto inner = VStack(HorizontalAlignment::center, 0, {Fill({}).preference<IndexSetKey>({7})})
                     .transformPreference<IndexSetKey>([](std::set<int>& v) { v.clear(); });
    auto tree = VStack(HorizontalAlignment::center, 0,
                       {Fill({}).preference<IndexSetKey>({2}),
                        Fill({}).preference<IndexSetKey>({3}), inner})
                    .onPreferenceChange<IndexSetKey>(
                        [&](const std::set<int>& value) { seen.push_back(value); });
    ViewHost host(tree, {100, 100});
    host.update();
    host.update();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.front(), (std::set<int>{2, 3}));
}

TEST_F(StateAndPreferenceTest, EnvironmentReachesTheSubtreeOnly) {
    auto tree = VStack(HorizontalAlignment::center, 0,
                       {Text("a").tag("a"), Text("b").foregroundColor({0, 0, 1, 1}).tag("b")});
    ViewHost host(tree, {100, 100});
    const auto inspected = host.inspect();
    EXPECT_EQ(inspected.findTag("a")->foreground, (Color{0, 0, 0, 1}));
    EXPECT_EQ(inspected.findTag("b")->foreground, (Color{0, 0, 1, 1}));
}

TEST_F(StateAndPreferenceTest, ColourAnimatesOnTheClockAndATransactionCanSwitchItOff) {
    Async::ManualClock clock;
    auto model = std::make_shared<Model>();
    struct Swatch final : CompositeView {
        explicit Swatch(std::shared_ptr<Model> m) : model(std::move(m)) {}
        std::shared_ptr<Model> model;
        View body(Context&) const override {
            const Color c = model->count.get() == 0 ? Color{0, 0, 0, 1} : Color{1, 1, 1, 1};
            return Fill(c).tag("swatch").animation(Animation{{0, 0, 1, 1}, 1.0},
                                                   static_cast<std::uint64_t>(model->count.get()));
        }
    };
    ViewHost host(Swatch(model), {10, 10}, &clock);
    host.update();
    model->count.set(1);
    host.update();
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_NEAR(host.inspect().findTag("swatch")->fill->red, 0.5, 1e-6);
    EXPECT_TRUE(host.isAnimating());
    clock.advance(std::chrono::milliseconds(600));
    EXPECT_EQ(host.inspect().findTag("swatch")->fill->red, 1);
    EXPECT_FALSE(host.isAnimating());

    withTransaction(Transaction{true, std::nullopt}, [&] { model->count.set(0); });
    EXPECT_EQ(host.inspect().findTag("swatch")->fill->red, 0);
}

TEST_F(StateAndPreferenceTest, AppearDisappearAndChangeHooks) {
    auto model = std::make_shared<Model>();
    std::vector<std::string> log;
    struct Hooks final : CompositeView {
        Hooks(std::shared_ptr<Model> m, std::vector<std::string>* l)
            : model(std::move(m)), log(l) {}
        std::shared_ptr<Model> model;
        std::vector<std::string>* log;
        View body(Context&) const override {
            const int n = model->count.get();
            auto child = n < 2 ? Fill({})
                                     .onAppear([l = log] { l->push_back("appear"); })
                                     .onDisappear([l = log] { l->push_back("disappear"); })
                               : EmptyView();
            return VStack(HorizontalAlignment::center, 0, {child})
                .onChange(static_cast<std::uint64_t>(n), [l = log] { l->push_back("change"); });
        }
    };
    ViewHost host(Hooks(model, &log), {10, 10});
    host.update();
    model->count.set(1);
    host.update();
    model->count.set(2);
    host.update();
    EXPECT_EQ(log, (std::vector<std::string>{"appear", "change", "disappear", "change"}));
}

}  // namespace
