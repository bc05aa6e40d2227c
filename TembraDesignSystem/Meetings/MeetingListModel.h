#pragma once

// The model behind the meetings screen and the transcripts screen: the meetings under the current
// filter and search, grouped by day, the transcript snippets a search matched, the person filter,
// the trash switch, and the selected meeting's detail with its optimistic edits, deletion and due
// dates. Reads and writes only through `MeetingReading` (and `TranscriptReading` for the
// transcript side of a search).
//
// Main actor only. Observed properties notify only when an assignment changes the value. Reloads
// are coalesced: a call while a pass runs only asks for one more pass. Writes apply their change
// at once, count on `pendingWrites`, and run in a main-actor task that holds the model weakly; a
// failure rolls back and raises `editError`. Build it with `make`: its tasks need a shared owner.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Clock.h"
#include "Platform/Async/Spawn.h"
#include "Platform/UI/Observable.h"
#include "TembraDesignSystem/Components/PendingWriteLedger.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Meetings/MeetingDayGroup.h"
#include "TembraDesignSystem/Meetings/MeetingNotices.h"
#include "TembraDesignSystem/Meetings/MeetingPorts.h"
#include "TembraDesignSystem/Transcript/TranscriptTypes.h"

namespace TembraDesignSystem {

// The recordings trash reachable from the meetings list; the trash screen's work defines it.
class RecordingTrashModel;

class MeetingListModel final : public PendingWriteSettling,
                               public std::enable_shared_from_this<MeetingListModel> {
  public:
    struct ListState {
        enum class Kind { loaded, loading, empty, failed };
        Kind kind = Kind::loading;
        std::vector<MeetingListItem> rows;  // only `loaded` has rows, never an empty list

        // Empty rows make `empty`.
        static ListState loaded(std::vector<MeetingListItem> rows);
        static ListState of(Kind kind) { return {kind, {}}; }
        // "state=loaded rows=12", "state=empty rows=0", ...
        std::string logText() const;
        friend bool operator==(const ListState&, const ListState&) = default;
    };

    struct DetailState {
        enum class Kind { loaded, none, loading, failed };
        Kind kind = Kind::none;
        std::optional<MeetingDetail> detail;  // only with `loaded`

        static DetailState loaded(MeetingDetail detail) {
            return {Kind::loaded, std::move(detail)};
        }
        static DetailState of(Kind kind) { return {kind, std::nullopt}; }
        bool isLoaded() const { return kind == Kind::loaded && detail.has_value(); }
        friend bool operator==(const DetailState&, const DetailState&) = default;
    };

    // The extraction behind "create items from the summary": the number of items created, or
    // none when the extraction failed.
    using Extraction = std::function<Async::Task<std::optional<std::int64_t>>(std::string)>;

    // `now` gives epoch ms for due wording and day labels; `clock` times the search debounce.
    static std::shared_ptr<MeetingListModel> make(
        std::shared_ptr<MeetingReading> reader, std::shared_ptr<TranscriptReading> transcripts,
        std::shared_ptr<RecordingTrashModel> trash,
        std::chrono::milliseconds searchDebounce = std::chrono::milliseconds(250),
        TembraDiagnosticsSink diagnostics = {},
        std::optional<LocalizedCalendar> pinnedCalendar = std::nullopt,
        std::function<std::int64_t()> now = {}, Async::Clock* clock = nullptr);

    MeetingListModel(const MeetingListModel&) = delete;
    MeetingListModel& operator=(const MeetingListModel&) = delete;

    // Observed state (reading inside a view subscribes it).
    const ListState& listState() const { return listState_.get(); }
    const DetailState& detailState() const { return detailState_.get(); }
    MeetingFilter filter() const { return filter_.get(); }
    const std::optional<std::string>& selectedPersonId() const { return selectedPersonId_.get(); }
    const std::optional<std::string>& selectedPersonName() const {
        return selectedPersonName_.get();
    }
    const std::string& searchText() const { return searchText_.get(); }
    bool hasQuery() const { return hasQuery_.get(); }
    const std::vector<MeetingDayGroup>& grouped() const { return grouped_.get(); }
    const std::map<std::string, std::string>& switcherContentSnippets() const {
        return switcherContentSnippets_.get();
    }
    const std::optional<std::string>& selectedId() const { return selectedId_.get(); }
    const std::optional<MeetingEditNotice>& editError() const { return editError_.get(); }
    bool trashSelected() const { return trashSelected_.get(); }
    const std::map<std::string, std::int64_t>& switcherVoices() const {
        return switcherVoices_.get();
    }
    const std::map<std::string, TembraCore::TranscriptContentHit>& switcherContentHits() const {
        return switcherContentHits_.get();
    }
    const std::shared_ptr<RecordingTrashModel>& trash() const { return trash_; }
    bool isLoading() const { return isLoading_; }

    // Bindings of the screens.
    void setSearchText(std::string text);
    void setSelectedId(std::optional<std::string> id);
    void setTrashSelected(bool selected) { trashSelected_.set(selected); }
    void setEditError(std::optional<MeetingEditNotice> notice) {
        editError_.set(std::move(notice));
    }

    // List side.
    Async::Task<void> refresh();
    // One pass of reading the list; the screens call `refresh`, never this.
    Async::Task<void> reload();
    void setFilter(MeetingFilter filter);
    void filterToPerson(const MeetingFilterPerson& person);
    Async::Task<void> openTrash();
    void closeTrash();
    Async::Task<std::vector<MeetingFilterPerson>> searchPeople(std::string query);
    Async::Task<std::optional<MeetingPersonGlance>> personGlance(std::string personId);
    Async::Task<std::optional<CalendarEventTarget>> eventTarget(std::string sourceSub,
                                                                std::string sourceEventId);
    Async::Task<std::vector<AttachableEvent>> attachCandidates();
    Async::Task<std::int64_t> actionItemCount(std::string meetingId);

    // Selection and detail.
    Async::Task<void> select(std::string id);
    Async::Task<void> reloadDetail();
    Async::Task<void> refreshDetailIfSelected(std::string id);

    // Edits of the loaded detail; each returns at once, before its write.
    void toggleActionItem(const std::string& itemId, bool completed);
    void rename(const std::string& title);
    void attach(const AttachableEvent& event);
    void removeActionItem(const std::string& itemId);
    void removeAllActionItems();
    void addActionItem(std::string text, std::string meetingId);
    Async::Task<std::optional<std::int64_t>> createActionItems(std::string meetingId,
                                                               Extraction extraction);
    void renameListRow(const std::string& id, const std::string& title);

    // Deletion and due dates. No id: the meeting of the loaded detail.
    void deleteMeeting(std::optional<std::string> id, bool keepActionItems);
    void removeMeetingLocally(const std::string& id);
    void setDueDate(const std::string& itemId, std::optional<std::int64_t> dueDateMs);

    PendingWriteLedger& pendingWrites() override { return pendingWrites_; }

  private:
    MeetingListModel(std::shared_ptr<MeetingReading> reader,
                     std::shared_ptr<TranscriptReading> transcripts,
                     std::shared_ptr<RecordingTrashModel> trash,
                     std::chrono::milliseconds searchDebounce, TembraDiagnosticsSink diagnostics,
                     std::optional<LocalizedCalendar> pinnedCalendar,
                     std::function<std::int64_t()> now, Async::Clock& clock);

    // How a failed optimistic edit of the loaded detail is undone.
    struct Rollback {
        std::string meetingId;
        MeetingDetail snapshot;
        // The list row's title before the edit, for edits that retitle the row.
        std::optional<std::string> rowTitle;
        MeetingEditNotice::Kind kind = MeetingEditNotice::Kind::save;
        std::string noticeKey;
    };
    using Write = std::function<Async::Task<void>()>;

    void setListState(ListState state);
    void regroup();
    void rebuildContentSnippets();
    Async::Task<void> refreshSwitcher(std::vector<std::string> ids, std::string query);
    void scheduleSearch();
    void log(const std::string& line) const;
    std::optional<std::string> listedTitle(const std::string& id) const;
    bool showsDetailOf(const std::string& meetingId) const;
    void startEdit(Write write, Rollback rollback);
    void failEdit(const Rollback& rollback);
    void restoreDeleted(const ListState& listSnapshot, const std::string& id);

    static Async::Task<void> debouncedSearch(std::weak_ptr<MeetingListModel> weak,
                                             Async::Clock* clock,
                                             std::chrono::milliseconds debounce);
    static Async::Task<void> runEdit(std::weak_ptr<MeetingListModel> weak, Write write,
                                     Rollback rollback);
    static Async::Task<void> runAttach(std::weak_ptr<MeetingListModel> weak,
                                       std::shared_ptr<MeetingReading> reader,
                                       TembraCore::CalendarEventRef ref, Rollback rollback);
    static Async::Task<void> runAdd(std::weak_ptr<MeetingListModel> weak,
                                    std::shared_ptr<MeetingReading> reader, std::string meetingId,
                                    std::string text);
    static Async::Task<void> runDelete(std::weak_ptr<MeetingListModel> weak,
                                       std::shared_ptr<MeetingReading> reader, std::string id,
                                       bool keepActionItems, ListState listSnapshot,
                                       DetailState detailSnapshot, std::uint64_t selectionEpoch);

    UI::Published<ListState> listState_;
    UI::Published<DetailState> detailState_;
    UI::Published<MeetingFilter> filter_{MeetingFilter::all};
    UI::Published<std::optional<std::string>> selectedPersonId_;
    UI::Published<std::optional<std::string>> selectedPersonName_;
    UI::Published<std::string> searchText_;
    UI::Published<bool> hasQuery_{false};
    UI::Published<std::vector<MeetingDayGroup>> grouped_;
    UI::Published<std::map<std::string, std::string>> switcherContentSnippets_;
    UI::Published<std::optional<std::string>> selectedId_;
    UI::Published<std::optional<MeetingEditNotice>> editError_;
    std::shared_ptr<RecordingTrashModel> trash_;  // absent until the trash screen provides one
    UI::Published<bool> trashSelected_{false};
    UI::Published<std::map<std::string, std::int64_t>> switcherVoices_;
    UI::Published<std::map<std::string, TembraCore::TranscriptContentHit>> switcherContentHits_;
    std::shared_ptr<TranscriptReading> transcripts_;
    std::shared_ptr<MeetingReading> reader_;
    bool isLoading_ = false;
    bool reloadRequested_ = false;
    bool isReloadingDetail_ = false;
    bool detailReloadRequested_ = false;
    std::chrono::milliseconds searchDebounce_;
    std::optional<Async::TaskHandle<void>> searchTask_;
    TembraDiagnosticsSink diagnostics_;
    PendingWriteLedger pendingWrites_;
    std::optional<LocalizedCalendar> pinnedCalendar_;
    std::function<std::int64_t()> now_;
    Async::Clock* clock_;  // not owned; outlives the model
    // Counts the user's selections, so a failed delete can tell whether one happened since.
    std::uint64_t selectionEpoch_ = 0;
};

}  // namespace TembraDesignSystem
