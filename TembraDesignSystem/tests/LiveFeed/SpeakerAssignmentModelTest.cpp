#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Executor.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraDesignSystem/LiveFeed/SpeakerAssignmentModel.h"

namespace TembraDesignSystem::speaker_assignment_model_test {

using Prior = UndoableAssignment::Prior;
using Outcome = UndoableAssignment::Outcome;
using Scope = SpeakerAssignmentModel::AssignmentScope;
using std::chrono::milliseconds;

// A SpeakerAssigning that answers at once from maps the test sets, records every call and fails
// the writes it is told to.
struct ScriptedReader final : SpeakerAssigning {
    struct Write {
        std::string subSpeakerId;
        std::optional<std::string> personId;
        bool operator==(const Write&) const = default;
    };

    std::map<std::string, std::string> personIds;  // voice → person
    std::map<std::string, std::string> labels;     // person → label
    std::set<int> failingWrites;                   // 0-based numbers of assign calls that throw
    std::vector<Write> writes;
    std::vector<std::string> searches;
    std::vector<std::vector<std::int64_t>> splits;
    bool splitFails = false;
    std::vector<std::tuple<std::string, std::vector<std::string>>> declines;
    std::vector<TembraCore::ResolvedAttendee> shortlist;
    int personIdReads = 0;

    Async::Task<std::vector<TembraCore::ResolvedAttendee>> attendees(std::string) override {
        co_return shortlist;
    }
    Async::Task<std::vector<TembraCore::Person>> searchPeople(std::string query) override {
        searches.push_back(query);
        TembraCore::Person found;
        found.id = "found-" + query;
        co_return std::vector<TembraCore::Person>{found};
    }
    Async::Task<std::string> createPerson(std::optional<std::string> name,
                                          std::optional<std::string> email) override {
        const std::string id = "new-" + name.value_or("") + "-" + email.value_or("none");
        labels[id] = name.value_or("");
        co_return id;
    }
    Async::Task<void> assign(std::string, std::string subSpeakerId,
                             std::optional<std::string> personId) override {
        const int call = static_cast<int>(writes.size());
        writes.push_back({subSpeakerId, personId});
        if (failingWrites.contains(call))
            throw TembraCore::TembraDatabaseError(
                TembraCore::TembraDatabaseError::Kind::invariantViolation);
        if (personId)
            personIds[subSpeakerId] = *personId;
        else
            personIds.erase(subSpeakerId);
        co_return;
    }
    Async::Task<std::string> splitBlock(std::string, std::vector<std::int64_t> sequences,
                                        std::optional<std::string> personId) override {
        if (splitFails)
            throw TembraCore::TembraDatabaseError(TembraCore::TembraDatabaseError::Kind::notFound);
        splits.push_back(sequences);
        const std::string id = "split-" + std::to_string(splits.size());
        if (personId)
            personIds[id] = *personId;
        co_return id;
    }
    Async::Task<std::map<std::string, std::string>> assignedLabels(std::string) override {
        std::map<std::string, std::string> result;
        for (const auto& entry : personIds) {
            if (labels.contains(entry.second))
                result[entry.first] = labels.at(entry.second);
        }
        co_return result;
    }
    Async::Task<std::map<std::string, std::string>> assignedEmails(std::string) override {
        co_return std::map<std::string, std::string>{};
    }
    Async::Task<std::map<std::string, std::string>> assignedPersonIds(std::string) override {
        ++personIdReads;
        co_return personIds;
    }
    Async::Task<void> declinePerson(std::string, std::string personId,
                                    std::vector<std::string> subSpeakerIds) override {
        declines.emplace_back(personId, subSpeakerIds);
        co_return;
    }
};

struct Rig {
    Async::ManualClock clock;
    std::shared_ptr<ScriptedReader> reader = std::make_shared<ScriptedReader>();
    std::optional<std::string> recording = std::string("rec-1");
    std::shared_ptr<SpeakerAssignmentModel> model = std::make_shared<SpeakerAssignmentModel>(
        reader, [this] { return recording; }, std::nullopt, clock);

    // Runs one operation of the model on the main actor to its end.
    template <class Operation>
    void run(Operation operation) {
        auto handle = Async::spawn(Async::MainActor::executor(),
                                   [model = model, operation] { return operation(*model); });
        Async::MainActor::executor().runUntil([&] { return handle.isFinished(); });
        handle.get();
    }
    void begin(std::string voice, std::optional<std::vector<std::int64_t>> block = std::nullopt) {
        run([voice, block](SpeakerAssignmentModel& m) {
            return m.beginAssignment(voice, SpeakerAssignAnchor::rosterRow(voice), block);
        });
    }
    void reload() {
        run([](SpeakerAssignmentModel& m) { return m.reload(); });
    }
    void assign(std::string person) {
        run([person](SpeakerAssignmentModel& m) { return m.assign(person); });
    }
    void at(std::int64_t ms) {
        clock.advanceTo(milliseconds(ms));
        Async::MainActor::executor().runPending();
    }
};

TEST(SpeakerAssignmentModel, SearchIsDebounced) {
    Rig rig;
    rig.begin("S1");
    rig.model->setQuery("an");
    rig.at(100);
    rig.model->setQuery("ann");
    rig.model->setQuery("ann");
    EXPECT_TRUE(rig.model->isSearchPending());
    rig.at(300);
    EXPECT_TRUE(rig.reader->searches.empty());
    rig.at(350);
    EXPECT_EQ(rig.reader->searches, (std::vector<std::string>{"ann"}));
    ASSERT_EQ(rig.model->results.peek().size(), 1u);
    EXPECT_EQ(rig.model->results.peek()[0].id, "found-ann");

    // A debounce that ends after the assignment was closed changes nothing.
    rig.model->setQuery("bo");
    rig.model->endAssignment();
    rig.at(1000);
    EXPECT_EQ(rig.reader->searches.size(), 1u);
    EXPECT_EQ(rig.model->results.peek()[0].id, "found-ann");
}

TEST(SpeakerAssignmentModel, BeginningNeedsARecordingAndResetsTheScope) {
    Rig rig;
    rig.recording.reset();
    rig.begin("S1", std::vector<std::int64_t>{3});
    EXPECT_FALSE(rig.model->activeSubSpeakerId.peek());

    rig.recording = "rec-1";
    rig.reader->shortlist = {{std::string("p-ana"), "Ana", false}};
    rig.model->setScope(Scope::block);
    rig.begin("S1", std::vector<std::int64_t>{3});
    EXPECT_EQ(rig.model->activeSubSpeakerId.peek(), "S1");
    EXPECT_EQ(rig.model->scope.peek(), Scope::everywhere);
    EXPECT_TRUE(rig.model->offersBlockScope());
    EXPECT_EQ(rig.model->attendees.peek().size(), 1u);
    EXPECT_EQ(rig.model->anchor.peek(), SpeakerAssignAnchor::rosterRow("S1"));
}

TEST(SpeakerAssignmentModel, APersonsVoicesAreWrittenTogetherWithOneUndo) {
    Rig rig;
    rig.reader->personIds = {{"S3", "old"}, {"S1", "old"}, {"S2", "old"}, {"S4", "other"}};
    rig.reader->labels = {{"old", "Old Name"}, {"new", "Nia"}};
    rig.reload();
    rig.begin("S2");
    rig.assign("new");
    using Write = ScriptedReader::Write;
    EXPECT_EQ(rig.reader->writes,
              (std::vector<Write>{{"S2", "new"}, {"S1", "new"}, {"S3", "new"}}));
    const auto& offer = rig.model->undoable.peek();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->token, 1);
    EXPECT_EQ(offer->outcome, Outcome::assigned("Nia"));
    EXPECT_EQ(offer->priors, (std::vector<Prior>{{"S2", "old"}, {"S1", "old"}, {"S3", "old"}}));
    EXPECT_FALSE(rig.model->activeSubSpeakerId.peek());
    EXPECT_EQ(rig.model->assignedLabels.peek().at("S1"), "Nia");

    // Assigning a voice to the person it already has writes again but offers nothing new.
    rig.begin("S4");
    rig.reader->labels["other"] = "Other";
    rig.assign("other");
    EXPECT_EQ(rig.reader->writes.back(), (Write{"S4", "other"}));
    EXPECT_EQ(rig.model->undoable.peek()->token, 1);

    // Undo writes every prior back, then reloads.
    const int reads = rig.reader->personIdReads;
    rig.run([](SpeakerAssignmentModel& m) { return m.undo(); });
    EXPECT_FALSE(rig.model->undoable.peek());
    EXPECT_EQ(rig.reader->personIds.at("S1"), "old");
    EXPECT_EQ(rig.reader->personIdReads, reads + 1);
    // A second press finds nothing to undo and does not reload.
    rig.run([](SpeakerAssignmentModel& m) { return m.undo(); });
    EXPECT_EQ(rig.reader->personIdReads, reads + 1);
}

TEST(SpeakerAssignmentModel, AFailedWriteRollsBackAndOffersOnlyWhatCouldNotBeRestored) {
    using Write = ScriptedReader::Write;
    Rig rig;
    rig.reader->personIds = {{"S1", "old"}, {"S2", "old"}, {"S3", "old"}};
    rig.reader->labels = {{"old", "Old"}};
    rig.reload();
    rig.begin("S1");
    rig.reader->failingWrites = {1};
    rig.assign("new");
    EXPECT_EQ(rig.reader->writes,
              (std::vector<Write>{{"S1", "new"}, {"S2", "new"}, {"S1", "old"}}));
    EXPECT_TRUE(rig.model->failed.peek());
    EXPECT_EQ(rig.model->activeSubSpeakerId.peek(), "S1");
    EXPECT_FALSE(rig.model->undoable.peek());
    EXPECT_EQ(rig.reader->personIds.at("S1"), "old");

    // When the restore fails too, that voice is offered for undo.
    rig.reader->writes.clear();
    rig.reader->failingWrites = {1, 2};
    rig.assign("new");
    EXPECT_TRUE(rig.model->failed.peek());
    ASSERT_TRUE(rig.model->undoable.peek());
    EXPECT_EQ(rig.model->undoable.peek()->priors, (std::vector<Prior>{{"S1", "old"}}));
}

TEST(SpeakerAssignmentModel, BlocksSplitOffAndSplitVoicesLoseTheirName) {
    Rig rig;
    rig.reader->personIds = {{"S1", "ana"}, {"split-old", "bo"}};
    rig.reader->labels = {{"ana", "Ana"}, {"bo", "Bo"}};
    std::vector<std::pair<std::vector<std::int64_t>, std::string>> reclustered;
    rig.model->setOnRecluster(
        [&](const std::vector<std::int64_t>& sequences, const std::string& id) {
            reclustered.emplace_back(sequences, id);
        });
    rig.reload();

    rig.begin("S1", std::vector<std::int64_t>{4, 5});
    rig.model->setScope(Scope::block);
    EXPECT_FALSE(rig.model->offersRemoveName());
    // Removing a name needs the everywhere scope.
    rig.run([](SpeakerAssignmentModel& m) { return m.removeName(); });
    EXPECT_TRUE(rig.reader->writes.empty());
    rig.assign("bo");
    ASSERT_EQ(reclustered.size(), 1u);
    EXPECT_EQ(reclustered[0].first, (std::vector<std::int64_t>{4, 5}));
    EXPECT_EQ(reclustered[0].second, "split-1");
    EXPECT_FALSE(rig.model->undoable.peek());
    EXPECT_FALSE(rig.model->activeSubSpeakerId.peek());
    EXPECT_EQ(rig.model->assignedLabels.peek().at("split-1"), "Bo");

    // Not that speaker on an earlier split: its name goes, nothing is split again or declined.
    rig.begin("split-old", std::vector<std::int64_t>{7});
    rig.run([](SpeakerAssignmentModel& m) { return m.notThatSpeaker(); });
    EXPECT_EQ(rig.reader->splits.size(), 1u);
    EXPECT_FALSE(rig.reader->personIds.contains("split-old"));
    ASSERT_TRUE(rig.model->undoable.peek());
    EXPECT_EQ(rig.model->undoable.peek()->outcome, Outcome::nameRemoved("Bo"));
    EXPECT_TRUE(rig.reader->declines.empty());

    // On a diarized voice it splits the block off unnamed; a failed split sets `failed`.
    rig.begin("S1", std::vector<std::int64_t>{8});
    rig.run([](SpeakerAssignmentModel& m) { return m.notThatSpeaker(); });
    EXPECT_EQ(rig.reader->splits.size(), 2u);
    EXPECT_EQ(reclustered.back().second, "split-2");
    rig.begin("S1", std::vector<std::int64_t>{9});
    rig.reader->splitFails = true;
    rig.run([](SpeakerAssignmentModel& m) { return m.notThatSpeaker(); });
    EXPECT_TRUE(rig.model->failed.peek());
}

TEST(SpeakerAssignmentModel, RemovingANameDeclinesThePerson) {
    Rig rig;
    rig.reader->personIds = {{"S1", "ana"}, {"S2", "ana"}};
    rig.reader->labels = {{"ana", "Ana"}};
    rig.reload();
    rig.begin("S2");
    EXPECT_TRUE(rig.model->offersRemoveName());
    rig.run([](SpeakerAssignmentModel& m) { return m.removeName(); });
    EXPECT_TRUE(rig.reader->personIds.empty());
    ASSERT_EQ(rig.reader->declines.size(), 1u);
    EXPECT_EQ(std::get<0>(rig.reader->declines[0]), "ana");
    EXPECT_EQ(std::get<1>(rig.reader->declines[0]), (std::vector<std::string>{"S2", "S1"}));
    EXPECT_EQ(rig.model->undoable.peek()->outcome, Outcome::nameRemoved("Ana"));
}

TEST(SpeakerAssignmentModel, AFailedUndoOffersTheRestUnderTheSameToken) {
    using Write = ScriptedReader::Write;
    Rig rig;
    rig.reader->personIds = {{"S1", "old"}, {"S2", "old"}, {"S3", "old"}};
    rig.reader->labels = {{"old", "Old"}, {"new", "New"}};
    rig.reload();
    rig.begin("S1");
    rig.assign("new");
    const auto token = rig.model->undoable.peek()->token;
    rig.reader->writes.clear();
    rig.reader->failingWrites = {1};
    const int reads = rig.reader->personIdReads;
    rig.run([](SpeakerAssignmentModel& m) { return m.undo(); });
    EXPECT_EQ(rig.reader->writes, (std::vector<Write>{{"S1", "old"}, {"S2", "old"}}));
    ASSERT_TRUE(rig.model->undoable.peek());
    EXPECT_EQ(rig.model->undoable.peek()->token, token);
    EXPECT_EQ(rig.model->undoable.peek()->priors,
              (std::vector<Prior>{{"S2", "old"}, {"S3", "old"}}));
    EXPECT_EQ(rig.reader->personIdReads, reads + 1);

    // A reload for another recording drops the offer.
    rig.recording = "rec-2";
    rig.run([](SpeakerAssignmentModel& m) { return m.reloadIfTranscriptionChanged(); });
    EXPECT_FALSE(rig.model->undoable.peek());
    EXPECT_EQ(rig.model->loadedTranscriptionId.peek(), "rec-2");
}

TEST(SpeakerAssignmentModel, CreatingAPersonTrimsTheAddressThenAssigns) {
    Rig rig;
    rig.begin("S1");
    rig.run([](SpeakerAssignmentModel& m) {
        return m.createPersonAndAssign(std::string("Ana"), std::string("  \n"));
    });
    EXPECT_EQ(rig.reader->personIds.at("S1"), "new-Ana-none");
    EXPECT_EQ(rig.model->undoable.peek()->outcome, Outcome::assigned("Ana"));
}

TEST(UndoableAssignment, Equality) {
    EXPECT_NE(
        (UndoableAssignment{1, Outcome::assigned(std::nullopt), "t", {{"S1", std::nullopt}}}),
        (UndoableAssignment{2, Outcome::assigned(std::nullopt), "t", {{"S1", std::nullopt}}}));
    EXPECT_EQ(Outcome::assigned(std::nullopt), Outcome::assigned(std::nullopt));
    EXPECT_NE(Outcome::assigned(std::nullopt), Outcome::assigned(std::string()));
    EXPECT_NE(Outcome::assigned(std::nullopt), Outcome::nameRemoved(std::nullopt));
    EXPECT_EQ((Prior{"S1", std::nullopt}), (Prior{"S1", std::nullopt}));
    EXPECT_NE((Prior{"S1", std::nullopt}), (Prior{"S1", std::string()}));
}

}  // namespace TembraDesignSystem::speaker_assignment_model_test
