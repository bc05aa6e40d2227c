#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/UI/Animation.h"
#include "Platform/UI/Observable.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/MeetingFlow/StopConfirmModal.h"
#include "TembraDesignSystem/MeetingFlow/StopConfirmPresentation.h"
#include "TembraDesignSystem/Overlays/TembraModalHost.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace stop_confirm_test {

using namespace TembraDesignSystem;
using namespace TembraDesignSystem::Testing;

const UI::KeyPress escapeKey{UI::Key::escape, "", 0};

std::string text(const std::string& key) {
    return Strings::localized(LocalizedKey{key, {}});
}

UI::View window(UI::View content) {
    return tembraModalHost(
        content.frame(UI::FlexFrame{.maxWidth = UI::infinity, .maxHeight = UI::infinity}));
}

UI::Point centre(const UI::LaidOutNode& node) {
    return {node.frame.midX(), node.frame.midY()};
}

TEST(StopConfirmModalTest, TheMessageFollowsRegisterAndSummaryWhileTitleAndAnswersStay) {
    struct Case {
        CaptureRegister captureRegister;
        bool summary;
        const char* key;
    };
    const std::vector<Case> cases = {
        {CaptureRegister::meeting, true, "live.stop.body.summary"},
        {CaptureRegister::meeting, false, "live.stop.body.transcriptOnly"},
        {CaptureRegister::lecture, true, "live.stop.lecture.body.summary"},
        {CaptureRegister::lecture, false, "live.stop.lecture.body.transcriptOnly"},
    };
    for (const Case& c : cases) {
        int kept = 0;
        int stopped = 0;
        auto h = host(window(StopConfirmModal(
                          c.summary, c.captureRegister, [&] { ++kept; }, [&] { ++stopped; })),
                      {600, 400});
        const auto tree = settled(*h);
        EXPECT_NE(tree.findText(text(c.key)), nullptr) << c.key;
        EXPECT_NE(tree.findText(text("live.stop.title")), nullptr);
        const auto* keep = tree.findTag("stopKeepListening");
        const auto* stop = tree.findTag("stopConfirm");
        ASSERT_NE(keep, nullptr);
        ASSERT_NE(stop, nullptr);
        EXPECT_NE(keep->findText(text("live.stop.keep")), nullptr);
        EXPECT_NE(stop->findText(text("live.stop.confirm")), nullptr);
        EXPECT_LT(keep->frame.maxX(), stop->frame.x);

        h->click(centre(*keep));
        h->click(centre(*stop));
        EXPECT_EQ(kept, 1);
        EXPECT_EQ(stopped, 1);
    }
}

TEST(StopConfirmModalTest, RequestsAreEqualOnlyWhenEveryFieldIs) {
    const StopConfirmRequest shown{"t-1", CaptureRegister::meeting, true};
    EXPECT_EQ(shown, (StopConfirmRequest{"t-1", CaptureRegister::meeting, true}));
    EXPECT_NE(shown, (StopConfirmRequest{"t-2", CaptureRegister::meeting, true}));
    EXPECT_NE(shown, (StopConfirmRequest{"t-1", CaptureRegister::lecture, true}));
    EXPECT_NE(shown, (StopConfirmRequest{"t-1", CaptureRegister::meeting, false}));
}

// ---- The presentation over a bound request -----------------------------------------------------

struct Scene {
    UI::Published<std::optional<StopConfirmRequest>> request;
    std::vector<std::string> events;  // "cleared" and "stop", in the order they happened
    std::vector<UI::Transaction> clears;
};

struct SceneView final : UI::CompositeView {
    explicit SceneView(std::shared_ptr<Scene> s) : scene(std::move(s)) {}
    std::shared_ptr<Scene> scene;
    UI::View body(UI::Context&) const override {
        auto s = scene;
        UI::Binding<std::optional<StopConfirmRequest>> binding{
            [s] { return s->request.get(); },
            [s](std::optional<StopConfirmRequest> v) {
                if (!v) {
                    s->events.push_back("cleared");
                    s->clears.push_back(UI::Transaction::current());
                }
                s->request.set(std::move(v));
            }};
        return stopConfirm(UI::Text("live view"), binding, [s] { s->events.push_back("stop"); });
    }
};

struct Presented {
    std::shared_ptr<Scene> scene = std::make_shared<Scene>();
    std::unique_ptr<UI::ViewHost> h;

    explicit Presented(Theme theme = Theme::light()) {
        h = host(window(UI::View(SceneView(scene))).environment<TembraThemeKey>(theme), {600, 400});
        scene->request.set(StopConfirmRequest{"t-1", CaptureRegister::lecture, false});
    }
    UI::LaidOutNode tree() { return settled(*h); }
    void press(const std::string& tag) {
        const auto shown = tree();
        const auto* button = shown.findTag(tag);
        ASSERT_NE(button, nullptr) << tag;
        h->click(centre(*button));
    }
};

TEST(StopConfirmPresentationTest, StopClearsTheRequestFirstThenStopsOnce) {
    Presented p;
    EXPECT_NE(p.tree().findText(text("live.stop.lecture.body.transcriptOnly")), nullptr);
    p.press("stopConfirm");
    EXPECT_EQ(p.scene->events, (std::vector<std::string>{"cleared", "stop"}));
    EXPECT_EQ(p.tree().findTag("stopConfirmModal"), nullptr);
}

TEST(StopConfirmPresentationTest, KeepListeningAndAHostCloseOnlyClearTheRequest) {
    Presented p;
    p.press("stopKeepListening");
    EXPECT_EQ(p.scene->events, (std::vector<std::string>{"cleared"}));
    EXPECT_FALSE(p.scene->request.peek().has_value());

    p.scene->request.set(StopConfirmRequest{"t-1", CaptureRegister::meeting, true});
    ASSERT_NE(p.tree().findTag("stopConfirmModal"), nullptr);
    EXPECT_TRUE(p.h->keyPressed(escapeKey));
    EXPECT_EQ(p.scene->events, (std::vector<std::string>{"cleared", "cleared"}));
    EXPECT_EQ(p.tree().findTag("stopConfirmModal"), nullptr);
}

TEST(StopConfirmPresentationTest,
     ANewRequestRewordsTheCardInPlaceAndAClearFromOutsideCallsNothing) {
    Presented p;
    ASSERT_NE(p.tree().findText(text("live.stop.lecture.body.transcriptOnly")), nullptr);
    p.scene->request.set(StopConfirmRequest{"t-1", CaptureRegister::meeting, true});
    const auto tree = p.tree();
    EXPECT_NE(tree.findText(text("live.stop.body.summary")), nullptr);
    EXPECT_EQ(tree.findText(text("live.stop.lecture.body.transcriptOnly")), nullptr);

    p.scene->request.set(std::nullopt);
    EXPECT_EQ(p.tree().findTag("stopConfirmModal"), nullptr);
    EXPECT_TRUE(p.scene->events.empty());
}

TEST(StopConfirmPresentationTest, ClearingEasesOutUnlessMotionIsReduced) {
    for (const bool reduce : {false, true}) {
        Theme theme = Theme::light();
        theme.reduceMotion = reduce;
        Presented p(theme);
        p.press("stopKeepListening");
        ASSERT_EQ(p.scene->clears.size(), 1u);
        const UI::Transaction& clear = p.scene->clears.front();
        if (reduce) {
            EXPECT_TRUE(clear.disablesAnimations);
            EXPECT_FALSE(clear.animation.has_value());
        } else {
            ASSERT_TRUE(clear.animation.has_value());
            EXPECT_DOUBLE_EQ(clear.animation->duration, 0.12);
            EXPECT_EQ(clear.animation->curve, (UI::TimingCurve{0.2, 0.6, 0.2, 1.0}));
        }
    }
}

TEST(StoppingOverlayTest, ThePillSitsCentredAtTheBottomAndReadsAsOneElement) {
    auto h = host(UI::View(StoppingOverlay()), {600, 400});
    const auto tree = settled(*h);
    const auto* overlay = tree.findTag("stoppingOverlay");
    const auto* pill = tree.findTag("stoppingPill");
    ASSERT_NE(overlay, nullptr);
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(overlay->frame.width, 600);
    EXPECT_EQ(overlay->frame.height, 400);
    EXPECT_NEAR(pill->frame.maxY(), 400 - StoppingOverlay::bottomSpace, 0.5);
    EXPECT_NEAR(pill->frame.midX(), 300, 0.5);
    EXPECT_NE(pill->findText(text("live.stopping.finishing")), nullptr);
    EXPECT_EQ(overlay->accessibilityLabel, text("live.stopping.finishing"));
}

}  // namespace stop_confirm_test
