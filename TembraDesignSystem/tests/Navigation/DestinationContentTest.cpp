#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "TembraDesignSystem/Meetings/PreviewMeetingReader.h"
#include "TembraDesignSystem/Navigation/DestinationContent.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace destination_content_test {

using namespace TembraDesignSystem;
using D = Destination;

struct Meetings final : PreviewMeetingReader {
    Meetings()
        : PreviewMeetingReader(PreviewMeetingReader::sampleList(),
                               PreviewMeetingReader::sampleDetail()) {}
};
struct ActionItems final : ActionItemReading {};
struct Dashboard final : DashboardReading {};
struct Courses final : CourseReadingWriting {};
struct Notes final : NotesOrganizingReading {};

// A composition whose readers the test holds, so it can tell whether an evaluation kept any.
struct Readers {
    std::shared_ptr<Meetings> meetings = std::make_shared<Meetings>();
    std::shared_ptr<ActionItems> actionItems = std::make_shared<ActionItems>();
    std::shared_ptr<Dashboard> dashboard = std::make_shared<Dashboard>();
    std::shared_ptr<Courses> courses = std::make_shared<Courses>();
    std::shared_ptr<Notes> notes = std::make_shared<Notes>();

    ScreenComposition composition(AppMode mode) const {
        ScreenComposition composition;
        composition.meetings = meetings;
        composition.actionItems = actionItems;
        composition.dashboard = dashboard;
        composition.courses = courses;
        composition.notes = notes;
        composition.activeMode = mode;
        composition.enabledModes = {AppMode::meetings, AppMode::student, AppMode::notes};
        return composition;
    }
    std::vector<long> useCounts() const {
        return {meetings.use_count(), actionItems.use_count(), dashboard.use_count(),
                courses.use_count(), notes.use_count()};
    }
};

std::vector<const UI::LaidOutNode*> placeholders(const UI::LaidOutNode& tree) {
    return tree.findAll(
        [](const UI::LaidOutNode& n) { return n.tag.rfind("placeholder.", 0) == 0; });
}

// The branch the router must take: only the student mode switches home and the daily brief;
// transcripts read a single lecture transcript everywhere but in the meetings mode.
std::string expectedTag(D destination, AppMode mode) {
    if (destination == D::meetings)
        return "meetingsScreen";
    std::string tag = "placeholder." + std::string(rawValue(destination));
    if ((destination == D::home || destination == D::dailyBrief) && mode == AppMode::student)
        return tag + ".student";
    if (destination == D::transcripts && mode != AppMode::meetings)
        return tag + ".lecture";
    return tag;
}

TEST(DestinationContentRouting, EachDestinationShowsExactlyItsOwnScreenAndKeepsNoReader) {
    const Readers readers;
    const auto before = readers.useCounts();
    for (AppMode mode : canonicalModeOrder()) {
        for (D destination : allDestinations()) {
            SCOPED_TRACE(std::string(rawValue(destination)) + " in " + std::string(rawValue(mode)));
            {
                auto host = Testing::host(
                    UI::View(DestinationContent(destination, readers.composition(mode))),
                    {800, 600});
                const auto tree = Testing::settled(*host);
                if (destination == D::meetings) {
                    EXPECT_NE(tree.findTag(expectedTag(destination, mode)), nullptr);
                } else {
                    const auto shown = placeholders(tree);
                    ASSERT_EQ(shown.size(), 1U);
                    EXPECT_EQ(shown[0]->tag, expectedTag(destination, mode));
                    EXPECT_NE(tree.findText(Strings::localized(title(destination))), nullptr);
                }
            }
            // The meetings screen's load runs on the main actor; let it finish.
            Async::MainActor::executor().runPending();
            // Nothing the evaluation built holds a reader once the screen is gone.
            EXPECT_EQ(readers.useCounts(), before);
        }
    }
}

TEST(DestinationContentRouting, DestinationsOfOtherModesStillShow) {
    const Readers readers;
    for (D destination : {D::wiki, D::notesTrash, D::courses, D::live}) {
        const AppMode mode = destination == D::live ? AppMode::notes : AppMode::meetings;
        auto host = Testing::host(
            UI::View(DestinationContent(destination, readers.composition(mode))), {800, 600});
        const auto tree = Testing::settled(*host);
        ASSERT_EQ(placeholders(tree).size(), 1U);
        EXPECT_EQ(placeholders(tree)[0]->tag, "placeholder." + std::string(rawValue(destination)));
    }
}

TEST(DestinationContentRouting, PlaceholderFillsTheContentArea) {
    const Readers readers;
    auto host = Testing::host(
        UI::View(DestinationContent(D::people, readers.composition(AppMode::meetings))),
        {900, 640});
    const auto tree = Testing::settled(*host);
    const auto* shown = placeholders(tree).at(0);
    EXPECT_DOUBLE_EQ(shown->frame.width, 900);
    EXPECT_DOUBLE_EQ(shown->frame.height, 640);
}

struct Detection final : DetectionSettingsReading {};

TEST(DestinationContentSettings, SectionFlagsFollowTheEnabledModes) {
    struct Case {
        std::vector<AppMode> enabled;
        bool detectionReader;
        bool student, notes, detection;
    };
    const Case cases[] = {
        {{AppMode::meetings}, true, false, false, true},
        {{AppMode::student, AppMode::notes}, true, true, true, false},
        {{AppMode::meetings}, false, false, false, false},
        {{}, true, false, false, false},
    };
    for (const Case& c : cases) {
        ScreenComposition composition;
        composition.enabledModes = c.enabled;
        if (c.detectionReader)
            composition.settings.detection = std::make_shared<Detection>();
        // Stale flags in the composition never survive the recomputation.
        composition.settings.showsStudentSection = !c.student;
        composition.settings.showsNotesSection = !c.notes;
        composition.settings.showsMeetingDetectionSection = !c.detection;
        const auto settings = DestinationContent::settingsComposition(composition);
        EXPECT_EQ(settings.showsStudentSection, c.student);
        EXPECT_EQ(settings.showsNotesSection, c.notes);
        EXPECT_EQ(settings.showsMeetingDetectionSection, c.detection);
    }
}

TEST(DestinationContentSettings, PendingTargetAndItsConsumePassThrough) {
    ScreenComposition composition;
    int consumed = 0;
    composition.settings.pendingTarget = SettingsTarget{SettingsSection::privacy, "rules", {}};
    composition.settings.onConsumePendingTarget = [&] { ++consumed; };
    const auto settings = DestinationContent::settingsComposition(composition);
    EXPECT_EQ(settings.pendingTarget, composition.settings.pendingTarget);
    settings.onConsumePendingTarget();
    EXPECT_EQ(consumed, 1);
}

TEST(DestinationContentActions,
     SummarySettingsAsksForSummariesOnlyWithTheCompositionItWasMadeFrom) {
    std::vector<SettingsSection> asked;
    ScreenComposition composition;
    composition.onOpenLiveSettingsRoute = [&](SettingsSection section) {
        asked.push_back(section);
    };
    const auto open = DestinationContent::openSummarySettings(composition);
    composition.onOpenLiveSettingsRoute = nullptr;
    open();
    EXPECT_EQ(asked, std::vector<SettingsSection>{SettingsSection::summaries});

    const auto withoutRoute = DestinationContent::openSummarySettings(composition);
    withoutRoute();
    EXPECT_EQ(asked.size(), 1U);
}

}  // namespace destination_content_test
