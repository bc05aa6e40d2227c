#include <gtest/gtest.h>

#include <unistd.h>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Executor.h"
#include "Platform/UI/HostingWidget.h"
#include "TembraDesignSystem/LiveFeed/SpeakerAssignmentModel.h"
#include "TembraDesignSystem/LiveFeed/SpeakerAssignmentUndo.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace TembraDesignSystem::speaker_assignment_undo_test {

using Outcome = UndoableAssignment::Outcome;
using std::chrono::milliseconds;

// Answers nothing; the undo window only reads the model's offer.
struct SilentReader final : SpeakerAssigning {
    Async::Task<std::vector<TembraCore::ResolvedAttendee>> attendees(std::string) override {
        co_return std::vector<TembraCore::ResolvedAttendee>{};
    }
    Async::Task<std::vector<TembraCore::Person>> searchPeople(std::string) override {
        co_return std::vector<TembraCore::Person>{};
    }
    Async::Task<std::string> createPerson(std::optional<std::string>,
                                          std::optional<std::string>) override {
        co_return std::string();
    }
    Async::Task<void> assign(std::string, std::string, std::optional<std::string>) override {
        co_return;
    }
    Async::Task<std::string> splitBlock(std::string, std::vector<std::int64_t>,
                                        std::optional<std::string>) override {
        co_return std::string();
    }
    Async::Task<std::map<std::string, std::string>> assignedLabels(std::string) override {
        co_return std::map<std::string, std::string>{};
    }
    Async::Task<std::map<std::string, std::string>> assignedEmails(std::string) override {
        co_return std::map<std::string, std::string>{};
    }
    Async::Task<std::map<std::string, std::string>> assignedPersonIds(std::string) override {
        co_return std::map<std::string, std::string>{};
    }
    Async::Task<void> declinePerson(std::string, std::string, std::vector<std::string>) override {
        co_return;
    }
};

std::shared_ptr<SpeakerAssignmentModel> model() {
    return std::make_shared<SpeakerAssignmentModel>(
        std::make_shared<SilentReader>(), [] { return std::optional<std::string>("rec-1"); });
}

UndoableAssignment offer(std::int64_t token, Outcome outcome = Outcome::assigned("Ana Lima")) {
    return {token, std::move(outcome), "rec-1", {{"S1", std::nullopt}}};
}

UI::View screen(std::shared_ptr<SpeakerAssignmentModel> owner) {
    return speakerAssignmentUndo(UI::Fill(UI::Color{0.9, 0.9, 0.9, 1}).frame(480, 220),
                                 std::move(owner));
}

void runMain() {
    Async::MainActor::executor().runPending();
}

TEST(SpeakerAssignmentUndo, MessagesPickTheirKeyByOutcomeAndLabel) {
    struct Case {
        Outcome outcome;
        LocalizedKey key;
    };
    const Case cases[] = {
        {Outcome::assigned("Ana"), {"transcript.assign.undo.assigned %@", {"Ana"}}},
        {Outcome::assigned(std::nullopt), {"transcript.assign.undo.assigned.unnamed", {}}},
        {Outcome::nameRemoved("Ana"), {"transcript.assign.undo.nameRemoved %@", {"Ana"}}},
        {Outcome::nameRemoved(std::nullopt), {"transcript.assign.undo.nameRemoved.unnamed", {}}},
        // A present but empty label still takes the formatted key.
        {Outcome::assigned(std::string()), {"transcript.assign.undo.assigned %@", {""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.key);
        EXPECT_TRUE(Strings::contains(c.key.key));
        EXPECT_EQ(undoToastMessage(c.outcome), Strings::localized(c.key));
    }
    EXPECT_NE(undoToastMessage(Outcome::assigned("Ana")).find("Ana"), std::string::npos);
}

TEST(SpeakerAssignmentUndo, NothingShowsWithoutAModelOrAnOffer) {
    Async::ManualClock clock;
    const auto bare = Testing::host(screen(nullptr), {480, 220}, &clock);
    bare->update();
    EXPECT_EQ(bare->inspect().findTag("undoToast"), nullptr);

    const auto owner = model();
    const auto idle = Testing::host(screen(owner), {480, 220}, &clock);
    idle->update();
    EXPECT_EQ(idle->inspect().findTag("undoToast"), nullptr);
    runMain();
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(SpeakerAssignmentUndo, TheToastLeavesAfterSixSecondsOfVirtualTime) {
    Async::ManualClock clock;
    const auto owner = model();
    owner->undoable.set(offer(1));
    const auto host = Testing::host(screen(owner), {480, 220}, &clock);
    host->update();
    runMain();
    const auto shown = host->inspect();
    ASSERT_NE(shown.findTag("undoToast"), nullptr);
    EXPECT_NE(shown.findText(undoToastMessage(Outcome::assigned("Ana Lima"))), nullptr);
    EXPECT_NE(shown.findTag("toastAction"), nullptr);

    clock.advanceTo(milliseconds(5999));
    runMain();
    EXPECT_TRUE(owner->undoable.peek());
    clock.advanceTo(milliseconds(6000));
    runMain();
    EXPECT_FALSE(owner->undoable.peek());
    host->update();
    clock.advance(std::chrono::seconds(1));
    host->update();
    runMain();
    EXPECT_EQ(host->inspect().findTag("undoToast"), nullptr);
}

TEST(SpeakerAssignmentUndo, ANewerOfferStaysUpForItsOwnSixSeconds) {
    Async::ManualClock clock;
    const auto owner = model();
    owner->undoable.set(offer(1));
    const auto host = Testing::host(screen(owner), {480, 220}, &clock);
    host->update();
    runMain();

    // Three seconds in, a newer offer replaces the shown one. The first toast's timer is
    // cancelled and expires at once, but the offer it was started for is gone: the newer one
    // stays.
    clock.advanceTo(milliseconds(3000));
    owner->undoable.set(offer(2, Outcome::nameRemoved("Bo")));
    host->update();
    runMain();
    ASSERT_TRUE(owner->undoable.peek());
    EXPECT_EQ(owner->undoable.peek()->token, 2);
    clock.advanceTo(milliseconds(6000));
    runMain();
    ASSERT_TRUE(owner->undoable.peek());
    EXPECT_EQ(owner->undoable.peek()->token, 2);
    clock.advanceTo(milliseconds(9000));
    runMain();
    EXPECT_FALSE(owner->undoable.peek());
}

TEST(SpeakerAssignmentUndo, TheActionRunsTheModelsUndo) {
    Async::ManualClock clock;
    const auto owner = model();
    owner->undoable.set(offer(1));
    const auto host = Testing::host(screen(owner), {480, 220}, &clock);
    host->update();
    runMain();
    const auto* action = host->inspect().findTag("toastAction");
    ASSERT_NE(action, nullptr);
    host->click(
        {action->frame.x + action->frame.width / 2, action->frame.y + action->frame.height / 2});
    Async::MainActor::executor().runUntil([&] { return !owner->undoable.peek(); });
    EXPECT_EQ(owner->loadedTranscriptionId.peek(), "rec-1");
}

TEST(SpeakerAssignmentUndo, PicturesInBothAppearances) {
    UI::Testing::ensureOffscreenApplication();
    const char* keep = std::getenv("TEMBRA_LIVEFEED_PNG_DIR");
    for (const auto* theme : {&Theme::light(), &Theme::dark()}) {
        {
            Async::ManualClock clock;
            const auto owner = model();
            owner->undoable.set(offer(1));
            UI::HostingWidget widget(
                applyTheme(speakerAssignmentUndo(UI::Fill(toColor(theme->palette.canvas)), owner),
                           *theme),
                nullptr, &clock);
            widget.resize(480, 200);
            widget.render(1);
            clock.advance(std::chrono::milliseconds(500));
            const QImage image = widget.render(1);
            ASSERT_FALSE(image.isNull());
            const auto toast = widget.host().inspect().findTag("toast");
            ASSERT_NE(toast, nullptr);
            // Centred, 24 points above the bottom edge.
            EXPECT_NEAR(toast->frame.x + toast->frame.width / 2, 240, 1);
            EXPECT_NEAR(toast->frame.y + toast->frame.height, 200 - 24, 1);
            const std::string name = theme == &Theme::light() ? "light" : "dark";
            const auto path =
                keep != nullptr ? std::filesystem::path(keep) / ("undo-toast-" + name + ".png")
                                : std::filesystem::temp_directory_path() /
                                      ("tembra-undo-toast-" + std::to_string(::getpid()) + ".png");
            ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
            EXPECT_GT(std::filesystem::file_size(path), 2000u);
            if (keep == nullptr)
                std::filesystem::remove(path);
        }
        runMain();
    }
}

}  // namespace TembraDesignSystem::speaker_assignment_undo_test
