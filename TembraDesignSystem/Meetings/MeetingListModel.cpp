#include "TembraDesignSystem/Meetings/MeetingListModel.h"

#include <algorithm>
#include <exception>

#include "Platform/Async/Actor.h"
#include "TembraCore/MeetingFlow/MeetingEditor.h"

namespace TembraDesignSystem {

MeetingListModel::ListState MeetingListModel::ListState::loaded(std::vector<MeetingListItem> rows) {
    if (rows.empty()) {
        return of(Kind::empty);
    }
    return {Kind::loaded, std::move(rows)};
}

std::string MeetingListModel::ListState::logText() const {
    switch (kind) {
        case Kind::loaded:
            return "state=loaded rows=" + std::to_string(rows.size());
        case Kind::loading:
            return "state=loading rows=0";
        case Kind::empty:
            return "state=empty rows=0";
        case Kind::failed:
            break;
    }
    return "state=failed rows=0";
}

std::shared_ptr<MeetingListModel> MeetingListModel::make(
    std::shared_ptr<MeetingReading> reader, std::shared_ptr<TranscriptReading> transcripts,
    std::shared_ptr<RecordingTrashModel> trash, std::chrono::milliseconds searchDebounce,
    TembraDiagnosticsSink diagnostics, std::optional<LocalizedCalendar> pinnedCalendar,
    std::function<std::int64_t()> now, Async::Clock* clock) {
    if (!now) {
        now = [] { return TembraCore::UTCClock::nowMillis(); };
    }
    Async::Clock& debounceClock = clock != nullptr ? *clock : Async::ContinuousClock::shared();
    return std::shared_ptr<MeetingListModel>(new MeetingListModel(
        std::move(reader), std::move(transcripts), std::move(trash), searchDebounce,
        std::move(diagnostics), std::move(pinnedCalendar), std::move(now), debounceClock));
}

MeetingListModel::MeetingListModel(std::shared_ptr<MeetingReading> reader,
                                   std::shared_ptr<TranscriptReading> transcripts,
                                   std::shared_ptr<RecordingTrashModel> trash,
                                   std::chrono::milliseconds searchDebounce,
                                   TembraDiagnosticsSink diagnostics,
                                   std::optional<LocalizedCalendar> pinnedCalendar,
                                   std::function<std::int64_t()> now, Async::Clock& clock)
    : trash_(std::move(trash)),
      transcripts_(std::move(transcripts)),
      reader_(std::move(reader)),
      searchDebounce_(searchDebounce),
      diagnostics_(std::move(diagnostics)),
      pinnedCalendar_(std::move(pinnedCalendar)),
      now_(std::move(now)),
      clock_(&clock) {}

void MeetingListModel::log(const std::string& line) const {
    if (diagnostics_.sink) {
        diagnostics_.sink(line);
    }
}

// ---- list state and its followers ----

void MeetingListModel::setListState(ListState state) {
    if (!listState_.set(std::move(state))) {
        return;
    }
    regroup();
    rebuildContentSnippets();
}

void MeetingListModel::regroup() {
    const ListState& state = listState_.peek();
    static const std::vector<MeetingListItem> none;
    const auto& rows = state.kind == ListState::Kind::loaded ? state.rows : none;
    grouped_.set(MeetingDayGroup::groups(rows, now_(), CachedCalendar::current()));
}

void MeetingListModel::rebuildContentSnippets() {
    std::map<std::string, std::string> snippets;
    const ListState& state = listState_.peek();
    const std::string query = MeetingText::trimmed(searchText_.peek());
    if (transcripts_ && state.kind == ListState::Kind::loaded && !query.empty()) {
        const auto& hits = switcherContentHits_.peek();
        for (const auto& row : state.rows) {
            if (MeetingText::containsIgnoringCase(row.title, query)) {
                continue;
            }
            const auto hit = hits.find(row.id);
            if (hit != hits.end() && !hit->second.cleanSnippet.empty()) {
                snippets.emplace(row.id, hit->second.cleanSnippet);
            }
        }
    }
    switcherContentSnippets_.set(std::move(snippets));
}

// ---- loading ----

Async::Task<void> MeetingListModel::refresh() {
    co_await Async::enterMainActor();
    if (isLoading_) {
        reloadRequested_ = true;
        co_return;
    }
    isLoading_ = true;
    do {
        reloadRequested_ = false;
        co_await reload();
    } while (reloadRequested_);
    isLoading_ = false;
}

Async::Task<void> MeetingListModel::reload() {
    co_await Async::enterMainActor();
    if (listState_.peek().kind == ListState::Kind::failed) {
        setListState(ListState::of(ListState::Kind::loading));
    }
    const std::string query = MeetingText::trimmed(searchText_.peek());
    const MeetingFilter filter = filter_.peek();
    const std::optional<std::string> personId = selectedPersonId_.peek();
    const std::shared_ptr<MeetingReading> reader = reader_;
    std::vector<MeetingListItem> rows;
    bool failed = false;
    try {
        if (query.empty()) {
            rows = co_await reader->meetings(filter, personId);
        } else {
            rows = co_await reader->searchMeetings(query, filter, personId);
        }
    } catch (...) {
        failed = true;
    }
    co_await Async::enterMainActor();
    if (failed) {
        setListState(ListState::of(ListState::Kind::failed));
        log("meetings.surface list settled " + listState_.peek().logText());
        co_return;
    }
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (const auto& row : rows) {
        ids.push_back(row.id);
    }
    setListState(ListState::loaded(std::move(rows)));
    co_await refreshSwitcher(std::move(ids), query);
    log("meetings.surface list settled " + listState_.peek().logText());
}

Async::Task<void> MeetingListModel::refreshSwitcher(std::vector<std::string> ids,
                                                    std::string query) {
    if (!transcripts_) {
        co_return;
    }
    const std::shared_ptr<TranscriptReading> transcripts = transcripts_;
    std::map<std::string, std::int64_t> voices;
    bool failed = false;
    try {
        voices = co_await transcripts->voiceCounts(std::move(ids));
    } catch (...) {
        failed = true;
    }
    co_await Async::enterMainActor();
    if (failed) {
        switcherVoices_.set({});
        switcherContentHits_.set({});
        rebuildContentSnippets();
        co_return;
    }
    switcherVoices_.set(std::move(voices));
    if (query.empty()) {
        switcherContentHits_.set({});
        rebuildContentSnippets();
        co_return;
    }
    std::map<std::string, TembraCore::TranscriptContentHit> hits;
    try {
        hits = co_await transcripts->contentHits(query);
    } catch (...) {
        failed = true;
    }
    co_await Async::enterMainActor();
    if (failed) {
        switcherVoices_.set({});
        switcherContentHits_.set({});
    } else {
        switcherContentHits_.set(std::move(hits));
    }
    rebuildContentSnippets();
}

// ---- search and filters ----

void MeetingListModel::setSearchText(std::string text) {
    const std::string before = MeetingText::trimmed(searchText_.peek());
    const std::string after = MeetingText::trimmed(text);
    searchText_.set(std::move(text));
    if (after == before) {
        return;
    }
    hasQuery_.set(!after.empty());
    scheduleSearch();
    rebuildContentSnippets();
}

void MeetingListModel::scheduleSearch() {
    if (searchTask_) {
        searchTask_->cancel();
    }
    searchTask_ =
        Async::spawn(Async::MainActor::executor(),
                     [weak = weak_from_this(), clock = clock_, debounce = searchDebounce_] {
                         return debouncedSearch(weak, clock, debounce);
                     });
}

namespace meeting_list_model_detail {

Async::Task<void> refreshWeakly(std::weak_ptr<MeetingListModel> weak) {
    const auto model = weak.lock();
    if (!model) {
        co_return;
    }
    co_await model->refresh();
}

void spawnRefresh(std::weak_ptr<MeetingListModel> weak) {
    Async::spawn(Async::MainActor::executor(),
                 [weak = std::move(weak)] { return refreshWeakly(weak); });
}

}  // namespace meeting_list_model_detail

Async::Task<void> MeetingListModel::debouncedSearch(std::weak_ptr<MeetingListModel> weak,
                                                    Async::Clock* clock,
                                                    std::chrono::milliseconds debounce) {
    bool cancelled = false;
    try {
        co_await Async::sleep(*clock, debounce);
    } catch (const Async::CancellationError&) {
        cancelled = true;
    }
    if (cancelled) {
        co_return;
    }
    const bool cancelledAtWake = co_await Async::isCancelled();
    if (cancelledAtWake) {
        co_return;
    }
    // The pass runs in a task of its own: a later keystroke cancels only a sleeping search,
    // never the reads of one already under way.
    meeting_list_model_detail::spawnRefresh(std::move(weak));
}

void MeetingListModel::setFilter(MeetingFilter filter) {
    if (filter != MeetingFilter::withPerson) {
        selectedPersonId_.set(std::nullopt);
        selectedPersonName_.set(std::nullopt);
    }
    closeTrash();
    filter_.set(filter);
}

void MeetingListModel::filterToPerson(const MeetingFilterPerson& person) {
    selectedPersonId_.set(person.id);
    selectedPersonName_.set(person.firstName());
    filter_.set(MeetingFilter::withPerson);
    meeting_list_model_detail::spawnRefresh(weak_from_this());
}

Async::Task<void> MeetingListModel::openTrash() {
    co_await Async::enterMainActor();
    // The recordings trash is not part of this build: without a trash model the switch stays off.
    if (!trash_) {
        co_return;
    }
    trashSelected_.set(true);
}

void MeetingListModel::closeTrash() {
    if (!trashSelected_.peek()) {
        return;
    }
    trashSelected_.set(false);
}

// ---- pass-through reads ----

Async::Task<std::vector<MeetingFilterPerson>> MeetingListModel::searchPeople(std::string query) {
    const std::shared_ptr<MeetingReading> reader = reader_;
    std::vector<MeetingFilterPerson> people;
    try {
        people = co_await reader->filterPeople(std::move(query));
    } catch (...) {
        people.clear();
    }
    std::stable_sort(people.begin(), people.end(), &MeetingFilterPerson::byDisplayName);
    co_return people;
}

Async::Task<std::optional<MeetingPersonGlance>> MeetingListModel::personGlance(
    std::string personId) {
    const std::shared_ptr<MeetingReading> reader = reader_;
    std::optional<MeetingPersonGlance> glance;
    try {
        glance = co_await reader->personGlance(std::move(personId));
    } catch (...) {
        glance.reset();
    }
    co_return glance;
}

Async::Task<std::optional<CalendarEventTarget>> MeetingListModel::eventTarget(
    std::string sourceSub, std::string sourceEventId) {
    const std::shared_ptr<MeetingReading> reader = reader_;
    std::optional<CalendarEventTarget> target;
    try {
        target = co_await reader->calendarTarget(std::move(sourceSub), std::move(sourceEventId));
    } catch (...) {
        target.reset();
    }
    co_return target;
}

Async::Task<std::vector<AttachableEvent>> MeetingListModel::attachCandidates() {
    co_await Async::enterMainActor();
    const std::optional<std::string> id = selectedId_.peek();
    std::vector<AttachableEvent> events;
    if (!id) {
        co_return events;
    }
    const std::shared_ptr<MeetingReading> reader = reader_;
    try {
        events = co_await reader->attachableEvents(*id);
    } catch (...) {
        events.clear();
    }
    co_return events;
}

Async::Task<std::int64_t> MeetingListModel::actionItemCount(std::string meetingId) {
    const std::shared_ptr<MeetingReading> reader = reader_;
    std::int64_t count = 0;
    try {
        count = co_await reader->actionItemCount(std::move(meetingId));
    } catch (...) {
        count = 0;
    }
    co_return count;
}

// ---- selection and detail ----

void MeetingListModel::setSelectedId(std::optional<std::string> id) {
    ++selectionEpoch_;
    selectedId_.set(std::move(id));
}

Async::Task<void> MeetingListModel::select(std::string id) {
    co_await Async::enterMainActor();
    ++selectionEpoch_;
    selectedId_.set(id);
    detailState_.set(DetailState::of(DetailState::Kind::loading));
    const std::shared_ptr<MeetingReading> reader = reader_;
    std::optional<MeetingDetail> detail;
    try {
        detail = co_await reader->detail(id);
    } catch (...) {
        detail.reset();
    }
    co_await Async::enterMainActor();
    if (selectedId_.peek() != id) {
        co_return;
    }
    detailState_.set(detail ? DetailState::loaded(std::move(*detail))
                            : DetailState::of(DetailState::Kind::failed));
}

Async::Task<void> MeetingListModel::reloadDetail() {
    co_await Async::enterMainActor();
    if (!selectedId_.peek()) {
        co_return;
    }
    if (isReloadingDetail_) {
        detailReloadRequested_ = true;
        co_return;
    }
    isReloadingDetail_ = true;
    while (true) {
        detailReloadRequested_ = false;
        const std::string id = *selectedId_.peek();
        if (detailState_.peek().kind != DetailState::Kind::loaded) {
            detailState_.set(DetailState::of(DetailState::Kind::loading));
        }
        const std::shared_ptr<MeetingReading> reader = reader_;
        std::optional<MeetingDetail> detail;
        try {
            detail = co_await reader->detail(id);
        } catch (...) {
            detail.reset();
        }
        co_await Async::enterMainActor();
        const bool sameSelection = selectedId_.peek() == id;
        if (detail) {
            if (!sameSelection) {
                break;
            }
            detailState_.set(DetailState::loaded(std::move(*detail)));
        } else if (sameSelection && detailState_.peek().kind == DetailState::Kind::loading) {
            detailState_.set(DetailState::of(DetailState::Kind::failed));
        }
        if (!detailReloadRequested_ || !selectedId_.peek()) {
            break;
        }
    }
    detailReloadRequested_ = false;
    isReloadingDetail_ = false;
}

Async::Task<void> MeetingListModel::refreshDetailIfSelected(std::string id) {
    co_await Async::enterMainActor();
    if (selectedId_.peek() != id) {
        co_return;
    }
    const std::shared_ptr<MeetingReading> reader = reader_;
    std::optional<MeetingDetail> detail;
    try {
        detail = co_await reader->detail(id);
    } catch (...) {
        detail.reset();
    }
    co_await Async::enterMainActor();
    if (detail && selectedId_.peek() == id) {
        detailState_.set(DetailState::loaded(std::move(*detail)));
    }
}

// ---- optimistic edits ----

bool MeetingListModel::showsDetailOf(const std::string& meetingId) const {
    const DetailState& state = detailState_.peek();
    return state.isLoaded() && state.detail->id == meetingId;
}

std::optional<std::string> MeetingListModel::listedTitle(const std::string& id) const {
    const ListState& state = listState_.peek();
    if (state.kind != ListState::Kind::loaded) {
        return std::nullopt;
    }
    for (const auto& row : state.rows) {
        if (row.id == id) {
            return row.title;
        }
    }
    return std::nullopt;
}

void MeetingListModel::startEdit(Write write, Rollback rollback) {
    pendingWrites_.begin();
    Async::spawn(Async::MainActor::executor(),
                 [weak = weak_from_this(), write = std::move(write),
                  rollback = std::move(rollback)] { return runEdit(weak, write, rollback); });
}

void MeetingListModel::failEdit(const Rollback& rollback) {
    // Only while the edited meeting is the one shown: a late failure never touches another
    // meeting's detail.
    if (!showsDetailOf(rollback.meetingId)) {
        return;
    }
    detailState_.set(DetailState::loaded(rollback.snapshot));
    if (rollback.rowTitle) {
        // Only that row's title: rows a reload brought in meanwhile stay.
        renameListRow(rollback.meetingId, *rollback.rowTitle);
    }
    editError_.set(MeetingEditNotice::failure(rollback.kind, rollback.noticeKey));
}

Async::Task<void> MeetingListModel::runEdit(std::weak_ptr<MeetingListModel> weak, Write write,
                                            Rollback rollback) {
    bool failed = false;
    try {
        co_await write();
    } catch (...) {
        failed = true;
    }
    co_await Async::enterMainActor();
    const auto model = weak.lock();
    if (!model) {
        co_return;
    }
    if (failed) {
        model->failEdit(rollback);
    }
    model->pendingWrites_.end();
}

void MeetingListModel::toggleActionItem(const std::string& itemId, bool completed) {
    const DetailState& state = detailState_.peek();
    if (!state.isLoaded()) {
        return;
    }
    Rollback rollback{state.detail->id, *state.detail, std::nullopt, MeetingEditNotice::Kind::save,
                      "meetings.actionItem.toggle.failed"};
    detailState_.set(DetailState::loaded(state.detail->settingItemCompleted(itemId, completed)));
    startEdit([reader = reader_, itemId,
               completed] { return reader->setActionItemCompleted(itemId, completed); },
              std::move(rollback));
}

void MeetingListModel::rename(const std::string& title) {
    const std::string trimmed = MeetingText::trimmed(title);
    const DetailState& state = detailState_.peek();
    if (trimmed.empty() || !state.isLoaded() || trimmed == state.detail->title) {
        return;
    }
    const std::string meetingId = state.detail->id;
    Rollback rollback{meetingId, *state.detail, listedTitle(meetingId),
                      MeetingEditNotice::Kind::save, "meetings.rename.failed"};
    detailState_.set(DetailState::loaded(state.detail->withTitle(trimmed)));
    renameListRow(meetingId, trimmed);
    log("meetings.detail optimistic swap applied");
    startEdit([reader = reader_, meetingId,
               trimmed] { return reader->renameMeeting(meetingId, trimmed); },
              std::move(rollback));
}

void MeetingListModel::attach(const AttachableEvent& event) {
    const DetailState& state = detailState_.peek();
    if (!state.isLoaded()) {
        return;
    }
    const std::string meetingId = state.detail->id;
    Rollback rollback{meetingId, *state.detail, listedTitle(meetingId),
                      MeetingEditNotice::Kind::attach, "meetings.attach.failed"};
    if (TembraCore::MeetingDefaultTitle::isDefault(state.detail->title)) {
        detailState_.set(DetailState::loaded(state.detail->withTitle(event.title)));
        renameListRow(meetingId, event.title);
    }
    pendingWrites_.begin();
    TembraCore::CalendarEventRef ref{std::nullopt, event.sourceSub, event.sourceEventId};
    Async::spawn(Async::MainActor::executor(),
                 [weak = weak_from_this(), reader = reader_, ref, rollback = std::move(rollback)] {
                     return runAttach(weak, reader, ref, rollback);
                 });
}

Async::Task<void> MeetingListModel::runAttach(std::weak_ptr<MeetingListModel> weak,
                                              std::shared_ptr<MeetingReading> reader,
                                              TembraCore::CalendarEventRef ref, Rollback rollback) {
    std::optional<MeetingDetail> attached;
    try {
        attached = co_await reader->attachMeeting(rollback.meetingId, ref);
    } catch (...) {
        attached.reset();
    }
    co_await Async::enterMainActor();
    const auto model = weak.lock();
    if (!model) {
        co_return;
    }
    if (!attached) {
        model->failEdit(rollback);
    } else if (model->showsDetailOf(rollback.meetingId)) {
        const std::string title = attached->title;
        model->detailState_.set(DetailState::loaded(std::move(*attached)));
        model->renameListRow(rollback.meetingId, title);
        co_await model->refresh();
    }
    model->pendingWrites_.end();
}

void MeetingListModel::removeActionItem(const std::string& itemId) {
    const DetailState& state = detailState_.peek();
    if (!state.isLoaded() || !state.detail->hasItem(itemId)) {
        return;
    }
    Rollback rollback{state.detail->id, *state.detail, std::nullopt, MeetingEditNotice::Kind::save,
                      "meetings.actionItem.delete.failed"};
    detailState_.set(DetailState::loaded(state.detail->removingItem(itemId)));
    startEdit([reader = reader_, itemId] { return reader->deleteActionItem(itemId); },
              std::move(rollback));
}

namespace meeting_list_model_detail {

Async::Task<void> deleteAll(std::shared_ptr<MeetingReading> reader, std::string meetingId) {
    co_await reader->deleteAllActionItems(std::move(meetingId));
}

}  // namespace meeting_list_model_detail

void MeetingListModel::removeAllActionItems() {
    const DetailState& state = detailState_.peek();
    if (!state.isLoaded() || state.detail->actionItems.empty()) {
        return;
    }
    const std::string meetingId = state.detail->id;
    Rollback rollback{meetingId, *state.detail, std::nullopt, MeetingEditNotice::Kind::save,
                      "meetings.actionItems.deleteAll.failed"};
    detailState_.set(DetailState::loaded(state.detail->removingAllItems()));
    startEdit([reader = reader_,
               meetingId] { return meeting_list_model_detail::deleteAll(reader, meetingId); },
              std::move(rollback));
}

void MeetingListModel::addActionItem(std::string text, std::string meetingId) {
    pendingWrites_.begin();
    Async::spawn(Async::MainActor::executor(),
                 [weak = weak_from_this(), reader = reader_, meetingId = std::move(meetingId),
                  text = std::move(text)] { return runAdd(weak, reader, meetingId, text); });
}

Async::Task<void> MeetingListModel::runAdd(std::weak_ptr<MeetingListModel> weak,
                                           std::shared_ptr<MeetingReading> reader,
                                           std::string meetingId, std::string text) {
    bool failed = false;
    try {
        co_await reader->createActionItem(meetingId, std::move(text));
    } catch (...) {
        failed = true;
    }
    co_await Async::enterMainActor();
    const auto model = weak.lock();
    if (!model) {
        co_return;
    }
    if (failed) {
        model->editError_.set(MeetingEditNotice::failure(MeetingEditNotice::Kind::save,
                                                         "meetings.actionItems.create.failed"));
    } else {
        co_await model->refreshDetailIfSelected(meetingId);
    }
    model->pendingWrites_.end();
}

Async::Task<std::optional<std::int64_t>> MeetingListModel::createActionItems(
    std::string meetingId, Extraction extraction) {
    co_await Async::enterMainActor();
    const std::optional<std::int64_t> created = co_await extraction(meetingId);
    co_await Async::enterMainActor();
    if (!created) {
        editError_.set(MeetingEditNotice::failure(MeetingEditNotice::Kind::save,
                                                  "meetings.actionItems.create.failed"));
        co_return std::nullopt;
    }
    if (*created > 0) {
        co_await refreshDetailIfSelected(meetingId);
    }
    co_return created;
}

void MeetingListModel::renameListRow(const std::string& id, const std::string& title) {
    const ListState& state = listState_.peek();
    if (state.kind != ListState::Kind::loaded) {
        return;
    }
    auto rows = state.rows;
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const MeetingListItem& item) { return item.id == id; });
    if (row == rows.end() || row->title == title) {
        return;
    }
    *row = row->retitled(title);
    setListState(ListState::loaded(std::move(rows)));
}

}  // namespace TembraDesignSystem
