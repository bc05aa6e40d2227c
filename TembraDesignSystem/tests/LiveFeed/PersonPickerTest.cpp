#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Executor.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraDesignSystem/LiveFeed/PersonPicker.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/tests/Support/ViewTesting.h"

namespace TembraDesignSystem::person_picker_test {

using namespace TembraDesignSystem::Testing;
using Scope = SpeakerAssignmentModel::AssignmentScope;

TembraCore::Person person(std::string id, std::optional<std::string> name,
                          std::optional<std::string> email) {
    TembraCore::Person p;
    p.id = std::move(id);
    p.displayName = std::move(name);
    p.canonicalEmail = std::move(email);
    return p;
}

// Answers at once from what the test sets; records the people it is asked to create and fails
// every assignment while told to.
struct Directory final : SpeakerAssigning {
    std::vector<TembraCore::ResolvedAttendee> shortlist;
    std::vector<TembraCore::Person> people;
    std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> created;
    std::vector<std::optional<std::string>> assigned;
    std::map<std::string, std::string> labels;  // voice → name
    bool assignFails = false;

    Async::Task<std::vector<TembraCore::ResolvedAttendee>> attendees(std::string) override {
        co_return shortlist;
    }
    Async::Task<std::vector<TembraCore::Person>> searchPeople(std::string) override {
        co_return people;
    }
    Async::Task<std::string> createPerson(std::optional<std::string> name,
                                          std::optional<std::string> email) override {
        created.emplace_back(name, email);
        co_return "person-new";
    }
    Async::Task<void> assign(std::string, std::string, std::optional<std::string> p) override {
        assigned.push_back(p);
        if (assignFails)
            throw TembraCore::TembraDatabaseError(
                TembraCore::TembraDatabaseError::Kind::invariantViolation);
        co_return;
    }
    Async::Task<std::string> splitBlock(std::string, std::vector<std::int64_t>,
                                        std::optional<std::string>) override {
        co_return "split-1";
    }
    Async::Task<std::map<std::string, std::string>> assignedLabels(std::string) override {
        co_return labels;
    }
    Async::Task<std::map<std::string, std::string>> assignedEmails(std::string) override {
        co_return std::map<std::string, std::string>{};
    }
    Async::Task<std::map<std::string, std::string>> assignedPersonIds(std::string) override {
        std::map<std::string, std::string> ids;
        for (const auto& entry : labels)
            ids[entry.first] = "person-" + entry.second;
        co_return ids;
    }
    Async::Task<void> declinePerson(std::string, std::string, std::vector<std::string>) override {
        co_return;
    }
};

// Two labels of one voice over one model, under a panel host, as a screen places them.
struct Rig {
    Async::ManualClock searchClock;
    std::shared_ptr<Directory> directory = std::make_shared<Directory>();
    std::shared_ptr<SpeakerAssignmentModel> model = std::make_shared<SpeakerAssignmentModel>(
        directory, [] { return std::optional<std::string>("rec-1"); },
        std::optional<std::string>("transcript.assign.create.new"), searchClock);
    std::unique_ptr<UI::ViewHost> view;

    Rig() {
        auto roster = speakerAssignAnchor(UI::Text("Roster S1").tag("rosterLabel"), model,
                                          SpeakerAssignAnchor::rosterRow("s1"));
        auto chip = speakerAssignAnchor(UI::Text("Chip S1").tag("chipLabel"), model,
                                        SpeakerAssignAnchor::feedChip("s1", 12));
        view = host(applyTheme(anchoredPanelHost(
                                   UI::VStack(UI::HorizontalAlignment::leading, 40, {roster, chip})
                                       .padding(20)
                                       .frame(420, 760, UI::Alignment::topLeading())),
                               Theme::light()),
                    {420, 760});
    }

    template <class Operation>
    void run(Operation operation) {
        auto handle = Async::spawn(Async::MainActor::executor(),
                                   [m = model, operation] { return operation(*m); });
        Async::MainActor::executor().runUntil([&] { return handle.isFinished(); });
        handle.get();
    }
    void open(SpeakerAssignAnchor anchor,
              std::optional<std::vector<std::int64_t>> block = std::nullopt) {
        run([anchor, block](SpeakerAssignmentModel& m) {
            return m.beginAssignment("s1", anchor, block);
        });
    }
    UI::LaidOutNode tree() { return settled(*view); }
    std::size_t count(const std::string& tag) {
        const auto t = tree();
        return t.findAll([&](const UI::LaidOutNode& n) { return n.tag == tag; }).size();
    }
    bool shows(const std::string& tag) { return count(tag) > 0; }
    void click(const std::string& tag) {
        const auto t = tree();
        const auto* node = t.findTag(tag);
        ASSERT_NE(node, nullptr) << tag;
        view->click({node->frame.midX(), node->frame.midY()});
        Async::MainActor::executor().runPending();
        view->update();
    }
};

TEST(PersonPickerTest, OpensOnlyUnderTheLabelWhoseAnchorTheModelHolds) {
    Rig rig;
    EXPECT_FALSE(rig.shows("personPicker"));

    rig.open(SpeakerAssignAnchor::feedChip("s1", 12));
    auto tree = rig.tree();
    const auto* picker = tree.findTag("personPicker");
    const auto* chip = tree.findTag("chipLabel");
    ASSERT_NE(picker, nullptr);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(rig.count("personPicker"), 1u);
    EXPECT_NEAR(picker->frame.y, chip->frame.maxY() + 4, 0.5) << "hangs 4 points under the chip";
    EXPECT_NEAR(picker->frame.width, PersonPicker::width, 0.5);

    // Same voice, another sequence: a different anchor, so no label shows it.
    rig.open(SpeakerAssignAnchor::feedChip("s1", 13));
    EXPECT_FALSE(rig.shows("personPicker"));

    rig.open(SpeakerAssignAnchor::rosterRow("s1"));
    tree = rig.tree();
    picker = tree.findTag("personPicker");
    const auto* roster = tree.findTag("rosterLabel");
    ASSERT_NE(picker, nullptr);
    EXPECT_NEAR(picker->frame.y, roster->frame.maxY() + 4, 0.5);

    // The host's dismissal (Escape) ends the assignment.
    ASSERT_TRUE(rig.view->keyPressed({UI::Key::escape, "", 0}));
    EXPECT_FALSE(rig.model->anchor.peek().has_value());
    EXPECT_FALSE(rig.model->activeSubSpeakerId.peek().has_value());
    EXPECT_FALSE(rig.shows("personPicker"));
}

TEST(PersonPickerTest, AttendeesWithoutPersonGetNoRowAndAQueryHidesThem) {
    Rig rig;
    rig.directory->shortlist = {{std::string("p-ana"), "Ana Lima", false},
                                {std::nullopt, "Guest without record", false},
                                {std::string("p-bo"), "Bo Chen", false}};
    rig.directory->people = {person("p-cy", "Cy Park", "cy@example.com"),
                             person("p-dee", std::nullopt, "dee@example.com")};
    rig.open(SpeakerAssignAnchor::rosterRow("s1"));

    auto tree = rig.tree();
    EXPECT_EQ(rig.count("personPickerAttendee"), 2u);
    EXPECT_NE(tree.findText("Ana Lima"), nullptr);
    EXPECT_EQ(tree.findText("Guest without record"), nullptr);
    EXPECT_FALSE(rig.shows("personPickerAbsence")) << "attendees are there";

    rig.model->setQuery("c");
    EXPECT_FALSE(rig.shows("personPickerAttendees")) << "a query hides the shortlist";
    EXPECT_TRUE(rig.shows("personPickerNoMatches")) << "no answer yet: the earlier empty results";

    rig.searchClock.advance(std::chrono::milliseconds(250));
    Async::MainActor::executor().runUntil([&] { return !rig.model->isSearchPending(); });
    tree = rig.tree();
    EXPECT_EQ(rig.count("personPickerResult"), 2u);
    EXPECT_NE(tree.findText("cy@example.com"), nullptr) << "a named result's address below it";
    EXPECT_NE(tree.findText("dee@example.com"), nullptr) << "an unnamed result titled by address";
    EXPECT_FALSE(rig.shows("personPickerNoMatches"));

    rig.model->setQuery("");
    EXPECT_EQ(rig.count("personPickerAttendee"), 2u) << "clearing the query brings them back";
}

TEST(PersonPickerTest, AbsenceNoteShowsOnlyWithoutAttendees) {
    Rig rig;
    rig.open(SpeakerAssignAnchor::rosterRow("s1"));
    EXPECT_TRUE(rig.shows("personPickerAbsence"));
    EXPECT_FALSE(rig.shows("personPickerAttendees"));
    rig.model->setQuery("zz");
    EXPECT_TRUE(rig.shows("personPickerAbsence")) << "stays during a search";
}

TEST(PersonPickerTest, CreateNeedsANameOrAnAddress) {
    struct Case {
        std::string name, email;
        bool enabled;
    };
    const std::vector<Case> cases = {{"", "", false},          {"  \n ", "\t ", false},
                                     {"Ana", "", true},        {"", "ana@example.com", true},
                                     {" Ana ", " a@b ", true}, {"", " \n", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(PersonPicker::canCreate(c.name, c.email), c.enabled)
            << "'" << c.name << "' '" << c.email << "'";
    }
    EXPECT_EQ(PersonPicker::initialName("  Ana Lima \n"), "Ana Lima");
    EXPECT_EQ(PersonPicker::initialName("   "), "");
}

TEST(PersonPickerTest, CreateFormStartsFromTheQueryAndConfirmSendsIt) {
    Rig rig;
    rig.open(SpeakerAssignAnchor::rosterRow("s1"));

    // With nothing typed the form cannot be confirmed.
    ASSERT_NO_FATAL_FAILURE(rig.click("personPickerCreateNew"));
    ASSERT_TRUE(rig.shows("personPickerCreateForm"));
    ASSERT_NO_FATAL_FAILURE(rig.click("personPickerCreateConfirm"));
    Async::MainActor::executor().runPending();
    EXPECT_TRUE(rig.directory->created.empty());

    // Cancel, search for a name, and open the form again: it starts from the trimmed query.
    ASSERT_NO_FATAL_FAILURE(rig.click("personPickerCreateCancel"));
    EXPECT_TRUE(rig.shows("personPickerCreateNew"));
    rig.model->setQuery("  Ana Lima ");
    ASSERT_NO_FATAL_FAILURE(rig.click("personPickerCreateNew"));
    ASSERT_NO_FATAL_FAILURE(rig.click("personPickerCreateConfirm"));
    Async::MainActor::executor().runUntil([&] { return !rig.model->anchor.peek().has_value(); });
    ASSERT_EQ(rig.directory->created.size(), 1u);
    EXPECT_EQ(rig.directory->created[0].first, std::optional<std::string>("Ana Lima"));
    EXPECT_EQ(rig.directory->created[0].second, std::nullopt) << "a blank address is dropped";
    ASSERT_EQ(rig.directory->assigned.size(), 1u);
    EXPECT_EQ(rig.directory->assigned[0], std::optional<std::string>("person-new"));
    EXPECT_FALSE(rig.shows("personPicker")) << "success closes the picker";
}

TEST(PersonPickerTest, AFailedChangeShowsTheFailureLineAndStaysOpen) {
    Rig rig;
    rig.directory->shortlist = {{std::string("p-ana"), "Ana Lima", false}};
    rig.directory->assignFails = true;
    rig.open(SpeakerAssignAnchor::rosterRow("s1"));
    EXPECT_FALSE(rig.shows("personPickerFailed"));

    ASSERT_NO_FATAL_FAILURE(rig.click("personPickerAttendee"));
    Async::MainActor::executor().runUntil([&] { return rig.model->failed.peek(); });
    const auto tree = rig.tree();
    EXPECT_NE(tree.findTag("personPicker"), nullptr) << "stays open";
    const auto* line = tree.findTag("personPickerFailed");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->find([](const UI::LaidOutNode& n) { return n.kind == "Text"; })->text,
              Strings::localized({"transcript.assign.failed", {}}));
    EXPECT_EQ(rig.directory->assigned.size(), 1u);

    rig.model->setQuery("x");
    EXPECT_TRUE(rig.shows("personPickerFailed")) << "typing does not clear it";
    rig.open(SpeakerAssignAnchor::rosterRow("s1"));
    EXPECT_FALSE(rig.shows("personPickerFailed")) << "the next opening does";
}

TEST(PersonPickerTest, VoiceActionsFollowTheNameAndTheBlockScope) {
    Rig rig;
    // An unnamed voice opened without a block: no voice actions at all.
    rig.open(SpeakerAssignAnchor::rosterRow("s1"));
    EXPECT_FALSE(rig.shows("personPickerVoiceDivider"));
    EXPECT_FALSE(rig.shows("personPickerScopeBlock"));

    // A named voice opened from a chip with its block.
    rig.directory->labels = {{"s1", "Ana"}};
    rig.run([](SpeakerAssignmentModel& m) { return m.reload(); });
    rig.open(SpeakerAssignAnchor::feedChip("s1", 12), std::vector<std::int64_t>{12, 13});
    EXPECT_TRUE(rig.shows("personPickerRemoveName"));
    EXPECT_TRUE(rig.shows("personPickerNotThatSpeaker"));
    EXPECT_TRUE(rig.shows("personPickerScopeBlock"));
    EXPECT_NE(rig.tree().findText(Strings::localized({"transcript.assign.body", {}})), nullptr);

    // Limiting to the block hides the remove-name row and rewords the body.
    rig.model->setScope(Scope::block);
    EXPECT_FALSE(rig.shows("personPickerRemoveName"));
    EXPECT_TRUE(rig.shows("personPickerNotThatSpeaker"));
    const auto tree = rig.tree();
    EXPECT_NE(tree.findText(Strings::localized({"transcript.assign.body.block", {}})), nullptr);
}

}  // namespace TembraDesignSystem::person_picker_test
