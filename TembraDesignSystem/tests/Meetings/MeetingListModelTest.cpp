#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "TembraDesignSystem/Meetings/MeetingListModel.h"
#include "TembraDesignSystem/Resources/Strings.h"

namespace meeting_list_model_test {

using namespace TembraDesignSystem;
using namespace std::chrono_literals;
using ListKind = MeetingListModel::ListState::Kind;
using DetailKind = MeetingListModel::DetailState::Kind;
using Kind = MeetingEditNotice::Kind;

// 5 March 2026, 12:00 UTC: the model's `now`.
constexpr std::int64_t nowMs = 1772712000000;
constexpr std::int64_t hourMs = 3'600'000;
constexpr std::int64_t dayMs = 24 * hourMs;

MeetingListItem row(std::string id, std::string title, std::int64_t startMs) {
    MeetingListItem item;
    item.id = std::move(id);
    item.title = std::move(title);
    item.startMs = startMs;
    item.attendeeCount = 2;
    return item;
}

MeetingActionItemRow actionItem(std::string id, bool completed = false) {
    MeetingActionItemRow item;
    item.id = std::move(id);
    item.description = "Do " + item.id;
    item.isCompleted = completed;
    return item;
}

MeetingDetail detailOf(std::string id, std::string title) {
    MeetingDetail detail;
    detail.id = std::move(id);
    detail.title = std::move(title);
    detail.actionItems = {actionItem("i1"), actionItem("i2", true)};
    return detail;
}

// Every read and write answers after its delay of virtual time and fails where told to.
class ScriptedMeetings final : public MeetingReading {
  public:
    explicit ScriptedMeetings(Async::ManualClock& clock) : clock_(clock) {}

    std::vector<MeetingListItem> rows;
    std::optional<std::vector<MeetingListItem>> searchRows;  // none: `rows`
    bool listFails = false;
    std::chrono::milliseconds listDelay = 100ms;
    int meetingsCalls = 0;
    std::vector<std::string> searches;

    std::map<std::string, MeetingDetail> details;
    std::map<std::string, std::chrono::milliseconds> detailDelay;  // default 100 ms
    std::set<std::string> failingDetails;
    int detailCalls = 0;

    std::chrono::milliseconds writeDelay = 100ms;
    std::set<std::string> failingWrites;  // by operation name
    std::vector<std::string> writes;      // "name:argument", in call order
    std::optional<MeetingDetail> attachedDetail;
    std::optional<std::int64_t> lastDueMs;
    std::optional<std::string> lastDueText;
    std::vector<MeetingFilterPerson> people;

    Async::Task<std::vector<MeetingListItem>> meetings(MeetingFilter,
                                                       std::optional<std::string>) override {
        ++meetingsCalls;
        co_await Async::sleep(clock_, listDelay);
        if (listFails) {
            throw std::runtime_error("list unavailable");
        }
        co_return rows;
    }
    Async::Task<std::vector<MeetingListItem>> searchMeetings(std::string query, MeetingFilter,
                                                             std::optional<std::string>) override {
        searches.push_back(query);
        co_await Async::sleep(clock_, listDelay);
        if (listFails) {
            throw std::runtime_error("search unavailable");
        }
        co_return searchRows ? *searchRows : rows;
    }
    Async::Task<MeetingDetail> detail(std::string id) override {
        ++detailCalls;
        const auto delay = detailDelay.count(id) != 0 ? detailDelay[id] : 100ms;
        co_await Async::sleep(clock_, delay);
        if (failingDetails.count(id) != 0 || details.count(id) == 0) {
            throw std::runtime_error("no detail");
        }
        co_return details[id];
    }
    Async::Task<void> setActionItemCompleted(std::string id, bool completed) override {
        co_await write("toggle", id + (completed ? "=done" : "=open"));
    }
    Async::Task<void> setActionItemDue(std::string id, std::optional<std::int64_t> dueDateMs,
                                       std::optional<std::string> dueDateText) override {
        lastDueMs = dueDateMs;
        lastDueText = dueDateText;
        co_await write("due", id);
    }
    Async::Task<void> renameMeeting(std::string id, std::string title) override {
        co_await write("rename", id + "=" + title);
    }
    Async::Task<MeetingDetail> attachMeeting(std::string id,
                                             TembraCore::CalendarEventRef to) override {
        co_await write("attach", id + "=" + to.sourceEventId.value_or(""));
        co_return attachedDetail.value_or(details[id]);
    }
    Async::Task<std::vector<AttachableEvent>> attachableEvents(std::string) override {
        co_return std::vector<AttachableEvent>{};
    }
    Async::Task<void> deleteMeeting(std::string id, bool keep) override {
        co_await write("delete", id + (keep ? "+keep" : ""));
    }
    Async::Task<std::int64_t> actionItemCount(std::string) override {
        co_await write("count", "");
        co_return 3;
    }
    Async::Task<void> deleteActionItem(std::string id) override {
        co_await write("deleteItem", id);
    }
    Async::Task<std::int64_t> deleteAllActionItems(std::string meetingId) override {
        co_await write("deleteAll", meetingId);
        co_return 2;
    }
    Async::Task<std::vector<MeetingFilterPerson>> filterPeople(std::string query) override {
        co_await write("people", query);
        co_return people;
    }
    Async::Task<void> createActionItem(std::string meetingId, std::string text) override {
        co_await write("create", meetingId + "=" + text);
    }
    Async::Task<std::optional<CalendarEventTarget>> calendarTarget(std::string,
                                                                   std::string) override {
        co_return std::nullopt;
    }
    Async::Task<std::optional<MeetingPersonGlance>> personGlance(std::string) override {
        co_await write("glance", "");
        co_return MeetingPersonGlance{"ana@example.com", 4};
    }

  private:
    Async::Task<void> write(std::string name, std::string argument) {
        writes.push_back(name + ":" + argument);
        co_await Async::sleep(clock_, writeDelay);
        if (failingWrites.count(name) != 0) {
            throw std::runtime_error(name + " refused");
        }
    }

    Async::ManualClock& clock_;
};

class ScriptedTranscripts final : public TranscriptReading {
  public:
    std::map<std::string, std::int64_t> voices;
    std::map<std::string, TembraCore::TranscriptContentHit> hits;
    bool voicesFail = false;
    int hitCalls = 0;

    Async::Task<TranscriptMetadata> metadata(std::string) override {
        co_return TranscriptMetadata{};
    }
    Async::Task<std::vector<TranscriptTurn>> turns(std::string) override {
        co_return std::vector<TranscriptTurn>{};
    }
    Async::Task<std::map<std::string, std::int64_t>> voiceCounts(
        std::vector<std::string>) override {
        if (voicesFail) {
            throw std::runtime_error("voices unavailable");
        }
        co_return voices;
    }
    Async::Task<std::map<std::string, TembraCore::TranscriptContentHit>> contentHits(
        std::string) override {
        ++hitCalls;
        co_return hits;
    }
};

struct Harness {
    Async::ManualClock clock;
    std::shared_ptr<ScriptedMeetings> reader = std::make_shared<ScriptedMeetings>(clock);
    std::shared_ptr<ScriptedTranscripts> transcripts;
    std::vector<std::string> lines;
    std::shared_ptr<MeetingListModel> model;

    explicit Harness(bool withTranscripts = false, const std::string& pinnedZone = "UTC") {
        if (withTranscripts) {
            transcripts = std::make_shared<ScriptedTranscripts>();
        }
        model = MeetingListModel::make(
            reader, transcripts, nullptr, 250ms,
            TembraDiagnosticsSink{[this](const std::string& line) { lines.push_back(line); }},
            LocalizedCalendar::inTimeZone(pinnedZone), [] { return nowMs; }, &clock);
    }

    void run() { Async::MainActor::executor().runPending(); }
    // Types into the search field; the debounce starts at once, as on the main loop.
    void type(std::string text) {
        model->setSearchText(std::move(text));
        run();
    }
    void advance(std::chrono::milliseconds by) {
        clock.advance(by);
        run();
    }
    template <class Make>
    auto start(Make make) {
        auto handle = Async::spawn(Async::MainActor::executor(), std::move(make));
        run();
        return handle;
    }
    // Runs virtual time on, 50 ms at a step, until the task ends (at most 10 s).
    template <class Handle>
    void finish(const Handle& handle) {
        for (int step = 0; step < 200 && !handle.isFinished(); ++step) {
            advance(50ms);
        }
        ASSERT_TRUE(handle.isFinished());
    }
    void refreshToEnd() {
        finish(start([this] { return model->refresh(); }));
    }
    void selectToEnd(const std::string& id) {
        finish(start([this, id] { return model->select(id); }));
    }
    // Lets every write end; `settle` must return once they have.
    void settleWrites() {
        finish(start([this] { return model->pendingWrites().settle(); }));
        EXPECT_EQ(model->pendingWrites().inFlight(), 0);
    }
    const MeetingDetail& shown() const { return *model->detailState().detail; }
    std::vector<std::string> listedIds() const {
        std::vector<std::string> ids;
        for (const auto& item : model->listState().rows) {
            ids.push_back(item.id);
        }
        return ids;
    }
};

std::vector<MeetingListItem> threeRows() {
    return {row("m1", "Roadmap review", nowMs - hourMs),
            row("m2", "Design critique", nowMs - 2 * hourMs),
            row("m3", "Hiring sync", nowMs - dayMs)};
}

// ---- state, loading and search ----

TEST(MeetingListModelLoading, StatesFollowEachPassAndAreLogged) {
    Harness h;
    EXPECT_EQ(h.model->listState(), MeetingListModel::ListState::of(ListKind::loading));
    EXPECT_TRUE(h.model->grouped().empty());
    EXPECT_TRUE(h.model->switcherContentSnippets().empty());

    h.refreshToEnd();
    EXPECT_EQ(h.model->listState().kind, ListKind::empty);
    EXPECT_TRUE(h.model->grouped().empty());
    ASSERT_EQ(h.lines.size(), 1u);
    EXPECT_EQ(h.lines.back(), "meetings.surface list settled state=empty rows=0");

    h.reader->rows = threeRows();
    h.refreshToEnd();
    EXPECT_EQ(h.model->listState().rows, threeRows());
    EXPECT_EQ(h.lines.back(), "meetings.surface list settled state=loaded rows=3");
    // Today's two meetings and yesterday's one, newest day first.
    ASSERT_EQ(h.model->grouped().size(), 2u);
    EXPECT_EQ(h.model->grouped()[0].items.size(), 2u);

    h.reader->listFails = true;
    h.refreshToEnd();
    EXPECT_EQ(h.model->listState().kind, ListKind::failed);
    EXPECT_TRUE(h.model->grouped().empty());
    EXPECT_EQ(h.lines.back(), "meetings.surface list settled state=failed rows=0");

    // The next pass shows loading until its answer arrives; a loaded list would have stayed.
    h.reader->listFails = false;
    auto pass = h.start([&h] { return h.model->refresh(); });
    EXPECT_EQ(h.model->listState().kind, ListKind::loading);
    h.finish(pass);
    EXPECT_EQ(h.model->listState().kind, ListKind::loaded);
}

TEST(MeetingListModelLoading, RefreshesDuringAPassMakeExactlyOneMorePass) {
    Harness h;
    h.reader->rows = threeRows();
    auto first = h.start([&h] { return h.model->refresh(); });
    EXPECT_TRUE(h.model->isLoading());
    for (int i = 0; i < 3; ++i) {
        auto extra = h.start([&h] { return h.model->refresh(); });
        EXPECT_TRUE(extra.isFinished());
    }
    h.finish(first);
    EXPECT_EQ(h.reader->meetingsCalls, 2);
    EXPECT_FALSE(h.model->isLoading());
    // Rows stay on screen during a pass: a reload of a loaded list never flashes loading.
    auto again = h.start([&h] { return h.model->refresh(); });
    EXPECT_EQ(h.model->listState().kind, ListKind::loaded);
    h.finish(again);
}

TEST(MeetingListModelSearch, TypingStartsOneSearchAQuarterSecondAfterTheLastLetter) {
    Harness h;
    h.reader->rows = threeRows();
    h.refreshToEnd();
    std::string typed;
    for (const char letter : std::string("hello")) {
        typed += letter;
        h.type(typed);
        h.advance(200ms);
    }
    EXPECT_TRUE(h.reader->searches.empty());
    EXPECT_TRUE(h.model->hasQuery());
    h.advance(49ms);
    EXPECT_TRUE(h.reader->searches.empty());
    h.advance(1ms);
    ASSERT_EQ(h.reader->searches, std::vector<std::string>{"hello"});
    h.advance(200ms);
    EXPECT_EQ(h.reader->searches.size(), 1u);
    EXPECT_EQ(h.reader->meetingsCalls, 1);

    // A trailing blank changes nothing and starts no search.
    h.type("hello ");
    h.advance(1s);
    EXPECT_EQ(h.reader->searches.size(), 1u);
    EXPECT_EQ(h.model->searchText(), "hello ");
}

TEST(MeetingListModelSearch, ABlankQueryListsInsteadOfSearching) {
    Harness h;
    h.reader->rows = threeRows();
    h.type("road");
    h.advance(250ms);
    h.advance(200ms);
    ASSERT_EQ(h.reader->searches.size(), 1u);
    h.type(" \n\t ");
    EXPECT_FALSE(h.model->hasQuery());
    h.advance(250ms);
    h.advance(200ms);
    EXPECT_EQ(h.reader->searches.size(), 1u);
    EXPECT_EQ(h.reader->meetingsCalls, 1);
    EXPECT_EQ(h.model->listState().kind, ListKind::loaded);
}

TembraCore::TranscriptContentHit hit(std::string id, std::string snippet) {
    return {std::move(id), std::move(snippet), {}};
}

TEST(MeetingListModelSearch, SnippetsOnlyForRowsMatchedInTheTranscriptAlone) {
    Harness h(true);
    h.reader->rows = threeRows();
    h.transcripts->voices = {{"m1", 2}, {"m2", 3}};
    h.transcripts->hits = {{"m1", hit("m1", "the ROADMAP slipped")},
                           {"m2", hit("m2", "our roadmap for spring")},
                           {"m3", hit("m3", "")}};
    h.type("ROADMAP");
    h.advance(250ms);
    h.advance(200ms);
    // m1's title holds the query (case aside): no snippet; m3's hit has none to show.
    EXPECT_EQ(h.model->switcherContentSnippets(),
              (std::map<std::string, std::string>{{"m2", "our roadmap for spring"}}));
    EXPECT_EQ(h.model->switcherVoices().size(), 2u);

    // Snippets follow the text at once, with the hits of the last search.
    h.type("");
    EXPECT_TRUE(h.model->switcherContentSnippets().empty());
    h.advance(250ms);
    h.advance(200ms);
    EXPECT_TRUE(h.model->switcherContentHits().empty());

    // A failed voice count empties every switcher map and searches no content.
    h.transcripts->voicesFail = true;
    const int hitCalls = h.transcripts->hitCalls;
    h.type("roadmap");
    h.advance(250ms);
    h.advance(200ms);
    EXPECT_EQ(h.transcripts->hitCalls, hitCalls);
    EXPECT_TRUE(h.model->switcherVoices().empty());
    EXPECT_TRUE(h.model->switcherContentSnippets().empty());
}

TEST(MeetingListModelSearch, WithoutATranscriptPortNoSnippets) {
    Harness h;
    h.reader->rows = threeRows();
    h.type("spring");
    h.advance(250ms);
    h.advance(200ms);
    EXPECT_EQ(h.model->listState().kind, ListKind::loaded);
    EXPECT_TRUE(h.model->switcherContentSnippets().empty());
    EXPECT_TRUE(h.model->switcherVoices().empty());
}

TEST(MeetingListModelFilters, PersonFilterAndPassThroughReads) {
    Harness h;
    h.reader->rows = threeRows();
    h.model->filterToPerson({"p1", "  Ana Okafor", "ana@example.com", 2});
    EXPECT_EQ(h.model->selectedPersonName(), "Ana");
    EXPECT_EQ(h.model->filter(), MeetingFilter::withPerson);
    h.advance(200ms);
    EXPECT_EQ(h.reader->meetingsCalls, 1);
    h.model->setFilter(MeetingFilter::withPerson);
    EXPECT_EQ(h.model->selectedPersonId(), "p1");
    h.model->setFilter(MeetingFilter::justMe);
    EXPECT_FALSE(h.model->selectedPersonId());
    EXPECT_FALSE(h.model->selectedPersonName());
    h.advance(200ms);
    EXPECT_EQ(h.reader->meetingsCalls, 1);

    h.reader->people = {{"b", "bea", std::nullopt, 1}, {"a", "Adam", std::nullopt, 0}};
    auto people = h.start([&h] { return h.model->searchPeople(""); });
    h.finish(people);
    ASSERT_EQ(people.get().size(), 2u);
    EXPECT_EQ(people.get()[0].id, "a");
    h.reader->failingWrites = {"people", "count", "glance"};
    auto failedPeople = h.start([&h] { return h.model->searchPeople("x"); });
    auto count = h.start([&h] { return h.model->actionItemCount("m1"); });
    auto glance = h.start([&h] { return h.model->personGlance("p1"); });
    auto candidates = h.start([&h] { return h.model->attachCandidates(); });
    h.finish(failedPeople);
    h.finish(count);
    h.finish(glance);
    EXPECT_TRUE(failedPeople.get().empty());
    EXPECT_EQ(count.get(), 0);
    EXPECT_FALSE(glance.get());
    EXPECT_TRUE(candidates.get().empty());
}

// ---- selection, detail and edits ----

struct Loaded : Harness {
    explicit Loaded(bool withTranscripts = false, const std::string& pinnedZone = "UTC")
        : Harness(withTranscripts, pinnedZone) {
        reader->rows = threeRows();
        reader->details = {{"m1", detailOf("m1", "Roadmap review")},
                           {"m2", detailOf("m2", "Design critique")},
                           {"m3", detailOf("m3", "Quick recording")}};
        refreshToEnd();
        selectToEnd("m1");
    }
};

TEST(MeetingListModelSelection, TheLastSelectionWinsWhateverReadEndsLast) {
    Loaded h;
    h.reader->detailDelay = {{"m2", 300ms}, {"m3", 100ms}};
    auto first = h.start([&h] { return h.model->select("m2"); });
    auto second = h.start([&h] { return h.model->select("m3"); });
    EXPECT_EQ(h.model->detailState().kind, DetailKind::loading);
    h.advance(100ms);
    EXPECT_EQ(h.shown().id, "m3");
    h.finish(first);
    h.finish(second);
    EXPECT_EQ(h.model->selectedId(), "m3");
    EXPECT_EQ(h.shown().id, "m3");
}

TEST(MeetingListModelSelection, DetailReloadsCoalesceAndKeepALoadedDetail) {
    Loaded h;
    const int before = h.reader->detailCalls;
    auto pass = h.start([&h] { return h.model->reloadDetail(); });
    for (int i = 0; i < 3; ++i) {
        h.start([&h] { return h.model->reloadDetail(); });
    }
    h.finish(pass);
    EXPECT_EQ(h.reader->detailCalls - before, 2);
    h.reader->failingDetails = {"m1"};
    h.finish(h.start([&h] { return h.model->reloadDetail(); }));
    EXPECT_EQ(h.model->detailState().kind, DetailKind::loaded);
}

TEST(MeetingListModelEdits, RenameSwapsAtOnceAndAFailureRestoresOnlyThatRowsTitle) {
    Loaded h;
    h.reader->failingWrites = {"rename"};
    h.model->rename("  Roadmap v2 \n");
    EXPECT_EQ(h.shown().title, "Roadmap v2");
    EXPECT_EQ(h.model->listState().rows[0].title, "Roadmap v2");
    EXPECT_EQ(h.lines.back(), "meetings.detail optimistic swap applied");
    EXPECT_EQ(h.model->pendingWrites().inFlight(), 1);

    // A reload lands while the write runs and brings a new meeting.
    auto rows = threeRows();
    rows[0].title = "Roadmap v2";
    rows.push_back(row("m4", "Fresh meeting", nowMs - 3 * dayMs));
    h.reader->rows = rows;
    h.reader->listDelay = 20ms;
    h.refreshToEnd();
    h.settleWrites();

    EXPECT_EQ(h.shown().title, "Roadmap review");
    EXPECT_EQ(h.model->listState().rows[0].title, "Roadmap review");
    EXPECT_EQ(h.listedIds(), (std::vector<std::string>{"m1", "m2", "m3", "m4"}));
    ASSERT_TRUE(h.model->editError());
    EXPECT_EQ(h.model->editError()->kind, Kind::save);
    EXPECT_EQ(h.model->editError()->message,
              Strings::localized(LocalizedKey{"meetings.rename.failed", {}}));
    EXPECT_EQ(h.model->editError()->titleKey(), "meetings.edit.failed.title");
}

TEST(MeetingListModelEdits, BlankOrUnchangedTitlesWriteNothing) {
    Loaded h;
    h.model->rename(" \n ");
    h.model->rename("  Roadmap review  ");
    EXPECT_EQ(h.model->pendingWrites().inFlight(), 0);
    EXPECT_TRUE(h.reader->writes.empty());
}

TEST(MeetingListModelEdits, FailedItemEditsRollBackWithTheirNotice) {
    struct Case {
        const char* write;
        std::function<void(MeetingListModel&)> edit;
        std::function<bool(const MeetingDetail&)> applied;
        const char* key;
    };
    const std::vector<Case> cases = {
        {"toggle", [](MeetingListModel& m) { m.toggleActionItem("i1", true); },
         [](const MeetingDetail& d) { return d.actionItems[0].isCompleted; },
         "meetings.actionItem.toggle.failed"},
        {"deleteItem", [](MeetingListModel& m) { m.removeActionItem("i2"); },
         [](const MeetingDetail& d) { return d.actionItems.size() == 1; },
         "meetings.actionItem.delete.failed"},
        {"deleteAll", [](MeetingListModel& m) { m.removeAllActionItems(); },
         [](const MeetingDetail& d) { return d.actionItems.empty(); },
         "meetings.actionItems.deleteAll.failed"},
    };
    for (const auto& c : cases) {
        Loaded h;
        h.reader->failingWrites = {c.write};
        const MeetingDetail before = h.shown();
        c.edit(*h.model);
        EXPECT_TRUE(c.applied(h.shown())) << c.write;
        h.settleWrites();
        EXPECT_EQ(h.shown(), before) << c.write;
        ASSERT_TRUE(h.model->editError()) << c.write;
        EXPECT_EQ(h.model->editError()->message, Strings::localized(LocalizedKey{c.key, {}}));
    }
}

TEST(MeetingListModelEdits, AFailureUndoesLaterEditsOfTheSameMeetingAndEachNoticeIsNew) {
    Loaded h;
    h.reader->failingWrites = {"toggle"};
    h.model->toggleActionItem("i1", true);
    h.run();
    h.advance(50ms);
    h.model->toggleActionItem("i2", false);
    h.run();
    h.advance(50ms);
    // The first write failed: both toggles are undone.
    EXPECT_FALSE(h.shown().actionItems[0].isCompleted);
    EXPECT_TRUE(h.shown().actionItems[1].isCompleted);
    const auto firstNotice = h.model->editError();
    h.settleWrites();
    ASSERT_TRUE(firstNotice);
    ASSERT_TRUE(h.model->editError());
    EXPECT_NE(*h.model->editError(), *firstNotice);
    EXPECT_EQ(h.model->editError()->message, firstNotice->message);
}

TEST(MeetingListModelEdits, AFailureAfterChoosingAnotherMeetingIsDropped) {
    Loaded h;
    h.reader->failingWrites = {"toggle", "deleteItem"};
    h.model->toggleActionItem("i1", true);
    h.model->removeActionItem("i2");
    auto other = h.start([&h] { return h.model->select("m2"); });
    h.finish(other);
    h.settleWrites();
    EXPECT_EQ(h.shown(), h.reader->details["m2"]);
    EXPECT_FALSE(h.model->editError());
}

TEST(MeetingListModelEdits, EditsWithoutALoadedDetailDoNothing) {
    Harness h;
    h.model->toggleActionItem("i1", true);
    h.model->rename("New");
    h.model->attach({"e1", "Event", {}, {}, Palette::EventHue::sage, "s", "ev"});
    h.model->removeActionItem("i1");
    h.model->removeAllActionItems();
    h.model->setDueDate("i1", nowMs);
    h.model->deleteMeeting(std::nullopt, false);
    EXPECT_EQ(h.model->pendingWrites().inFlight(), 0);
    EXPECT_TRUE(h.reader->writes.empty());
}

TEST(MeetingListModelEdits, AttachRetitlesADefaultTitleAndReloadsAfterSuccess) {
    Loaded h;
    h.selectToEnd("m3");
    MeetingDetail attached = detailOf("m3", "Budget review");
    attached.isStandalone = false;
    h.reader->attachedDetail = attached;
    const int passes = h.reader->meetingsCalls;
    h.model->attach(
        {"e1", "Budget review (event)", {}, {}, Palette::EventHue::sage, "src", "ev-9"});
    EXPECT_EQ(h.shown().title, "Budget review (event)");
    EXPECT_EQ(h.model->listState().rows[2].title, "Budget review (event)");
    h.settleWrites();
    EXPECT_EQ(h.reader->writes.back(), "attach:m3=ev-9");
    EXPECT_EQ(h.shown(), attached);
    EXPECT_EQ(h.reader->meetingsCalls, passes + 1);

    // Another title waits for the write; a failure names the attach.
    h.selectToEnd("m1");
    h.reader->failingWrites = {"attach"};
    h.model->attach({"e2", "Other", {}, {}, Palette::EventHue::sage, "src", "ev-2"});
    EXPECT_EQ(h.shown().title, "Roadmap review");
    h.settleWrites();
    ASSERT_TRUE(h.model->editError());
    EXPECT_EQ(h.model->editError()->kind, Kind::attach);
    EXPECT_EQ(h.model->editError()->titleKey(), "meetings.attach.failed.title");
}

TEST(MeetingListModelEdits, AddedAndExtractedItemsRefreshTheSelectedDetail) {
    Loaded h;
    h.reader->details["m1"].actionItems.push_back(actionItem("i3"));
    h.model->addActionItem("  call Ana ", "m1");
    h.settleWrites();
    EXPECT_EQ(h.reader->writes.back(), "create:m1=  call Ana ");
    EXPECT_EQ(h.shown().actionItems.size(), 3u);

    h.reader->failingWrites = {"create"};
    h.model->addActionItem("x", "m9");
    h.settleWrites();
    ASSERT_TRUE(h.model->editError());
    h.model->setEditError(std::nullopt);

    using Result = std::optional<std::int64_t>;
    auto extract = [](Result result) {
        return [result](std::string) -> Async::Task<Result> { co_return result; };
    };
    const int reads = h.reader->detailCalls;
    auto zero = h.start([&] { return h.model->createActionItems("m1", extract(0)); });
    h.finish(zero);
    EXPECT_EQ(zero.get(), Result(0));
    EXPECT_FALSE(h.model->editError());
    EXPECT_EQ(h.reader->detailCalls, reads);
    auto none = h.start([&] { return h.model->createActionItems("m1", extract(std::nullopt)); });
    h.finish(none);
    EXPECT_FALSE(none.get());
    ASSERT_TRUE(h.model->editError());
    EXPECT_EQ(h.model->editError()->message,
              Strings::localized(LocalizedKey{"meetings.actionItems.create.failed", {}}));
    auto two = h.start([&] { return h.model->createActionItems("m1", extract(2)); });
    h.finish(two);
    EXPECT_EQ(h.reader->detailCalls, reads + 1);
}

// ---- deletion and due dates ----

TEST(MeetingListModelDelete, DeletingTheSelectedMeetingClearsItAtOnce) {
    Loaded h;
    h.model->deleteMeeting(std::nullopt, true);
    EXPECT_EQ(h.listedIds(), (std::vector<std::string>{"m2", "m3"}));
    EXPECT_FALSE(h.model->selectedId());
    EXPECT_EQ(h.model->detailState().kind, DetailKind::none);
    h.settleWrites();
    EXPECT_EQ(h.reader->writes.back(), "delete:m1+keep");
    EXPECT_FALSE(h.model->editError());

    // A meeting not listed is still written; the last row leaves an empty list.
    h.model->deleteMeeting("gone", false);
    EXPECT_EQ(h.listedIds().size(), 2u);
    h.model->removeMeetingLocally("m2");
    h.model->removeMeetingLocally("m3");
    EXPECT_EQ(h.model->listState().kind, ListKind::empty);
    // A reported deletion of a meeting already gone changes nothing.
    const auto before = h.model->listState();
    h.model->removeMeetingLocally("m3");
    EXPECT_EQ(h.model->listState(), before);
    h.settleWrites();
    EXPECT_EQ(h.reader->writes.back(), "delete:gone");
}

TEST(MeetingListModelDelete, AFailedDeleteRestoresTheRowIntoTheCurrentList) {
    Loaded h;
    h.reader->failingWrites = {"delete"};
    h.model->deleteMeeting("m2", false);
    // A reload lands meanwhile with a new meeting and without the deleted one.
    auto rows = threeRows();
    rows.erase(rows.begin() + 1);
    rows.push_back(row("m4", "Fresh meeting", nowMs - 3 * dayMs));
    h.reader->rows = rows;
    h.reader->listDelay = 20ms;
    h.refreshToEnd();
    h.settleWrites();
    EXPECT_EQ(h.listedIds(), (std::vector<std::string>{"m1", "m2", "m3", "m4"}));
    // m1 stayed selected all along.
    EXPECT_EQ(h.model->selectedId(), "m1");
    EXPECT_EQ(h.shown().id, "m1");
    ASSERT_TRUE(h.model->editError());
    EXPECT_EQ(h.model->editError()->message,
              Strings::localized(LocalizedKey{"meetings.delete.failed", {}}));
}

TEST(MeetingListModelDelete, AFailedDeleteGivesBackTheSelectionOnlyToAUserWhoChoseNothing) {
    {
        Loaded h;
        h.reader->failingWrites = {"delete"};
        const MeetingDetail shown = h.shown();
        h.model->deleteMeeting(std::nullopt, false);
        h.settleWrites();
        EXPECT_EQ(h.model->selectedId(), "m1");
        EXPECT_EQ(h.shown(), shown);
        EXPECT_EQ(h.listedIds(), (std::vector<std::string>{"m1", "m2", "m3"}));
        EXPECT_TRUE(h.model->editError());
    }
    {
        Loaded h;
        h.reader->failingWrites = {"delete"};
        h.reader->writeDelay = 500ms;
        h.model->deleteMeeting(std::nullopt, false);
        h.selectToEnd("m2");
        h.settleWrites();
        EXPECT_EQ(h.model->selectedId(), "m2");
        EXPECT_EQ(h.shown().id, "m2");
        EXPECT_EQ(h.listedIds(), (std::vector<std::string>{"m1", "m2", "m3"}));
        EXPECT_TRUE(h.model->editError());
    }
}

TEST(MeetingListModelDue, DueChangesWordTheDateAtOnceInThePinnedCalendar) {
    struct Case {
        std::optional<std::int64_t> dueMs;
        bool completed;
        DueTone tone;
        std::optional<std::string> text;
    };
    const std::string today = Strings::localized(LocalizedKey{"date.word.today", {}});
    const std::string yesterdayDate = "Mar 4";
    const std::string overdue =
        Strings::localized(LocalizedKey{"actionItems.due.overduePrefix %@", {yesterdayDate}});
    const std::vector<Case> cases = {
        {nowMs + 3 * hourMs, false, DueTone::today, today},
        {nowMs - dayMs, false, DueTone::overdue, overdue},
        {nowMs - dayMs, true, DueTone::overdue, yesterdayDate},
        {nowMs + 3 * dayMs, false, DueTone::plain, "Sun"},
        {std::nullopt, false, DueTone::plain, std::nullopt},
    };
    for (const auto& c : cases) {
        Loaded h;
        const std::string item = c.completed ? "i2" : "i1";
        h.model->setDueDate(item, c.dueMs);
        const auto& shown = h.shown().actionItems[c.completed ? 1 : 0];
        EXPECT_EQ(shown.dueTone, c.tone);
        EXPECT_EQ(shown.dueText, c.text);
        EXPECT_EQ(shown.dueDateMs, c.dueMs);
        h.settleWrites();
        EXPECT_EQ(h.reader->lastDueMs, c.dueMs);
        EXPECT_EQ(h.reader->lastDueText.has_value(), c.dueMs.has_value());
    }
}

TEST(MeetingListModelDue, DaysAreThoseOfThePinnedCalendar) {
    // 23:00 UTC is still today in UTC and already tomorrow morning in Tokyo.
    const std::int64_t due = nowMs + 11 * hourMs;
    Loaded utc;
    utc.model->setDueDate("i1", due);
    EXPECT_EQ(utc.shown().actionItems[0].dueTone, DueTone::today);
    Loaded tokyo(false, "Asia/Tokyo");
    tokyo.model->setDueDate("i1", due);
    EXPECT_EQ(tokyo.shown().actionItems[0].dueTone, DueTone::plain);
    EXPECT_EQ(tokyo.shown().actionItems[0].dueText,
              Strings::localized(LocalizedKey{"date.word.tomorrow", {}}));
    utc.settleWrites();
    tokyo.settleWrites();
}

TEST(MeetingListModelDue, AFailedDueWriteRestoresOnlyTheSameMeeting) {
    {
        Loaded h;
        h.reader->failingWrites = {"due"};
        const MeetingDetail before = h.shown();
        h.model->setDueDate("i1", nowMs + dayMs);
        h.model->setDueDate("missing", nowMs);
        h.settleWrites();
        EXPECT_EQ(h.shown(), before);
        ASSERT_TRUE(h.model->editError());
        EXPECT_EQ(h.model->editError()->message,
                  Strings::localized(LocalizedKey{"meetings.actionItem.due.failed", {}}));
        EXPECT_EQ(h.reader->writes.size(), 1u);
    }
    {
        Loaded h;
        h.reader->failingWrites = {"due"};
        h.reader->writeDelay = 500ms;
        h.model->setDueDate("i1", nowMs + dayMs);
        h.selectToEnd("m2");
        h.settleWrites();
        EXPECT_EQ(h.shown(), h.reader->details["m2"]);
        EXPECT_FALSE(h.model->editError());
    }
}

TEST(MeetingListModelWrites, SettleWaitsForEveryWriteAndAReleasedModelEndsNothing) {
    Loaded h;
    h.model->toggleActionItem("i1", true);
    h.model->rename("Renamed");
    h.model->deleteMeeting("m3", false);
    h.model->setDueDate("i2", nowMs);
    EXPECT_EQ(h.model->pendingWrites().inFlight(), 4);
    auto settle = h.start([&h] { return h.model->pendingWrites().settle(); });
    EXPECT_FALSE(settle.isFinished());
    h.finish(settle);
    EXPECT_EQ(h.model->pendingWrites().inFlight(), 0);

    // The write still reaches the port after the model is gone.
    h.model->toggleActionItem("i1", false);
    h.model.reset();
    h.advance(200ms);
    EXPECT_EQ(h.reader->writes.back(), "toggle:i1=open");
}

}  // namespace meeting_list_model_test
