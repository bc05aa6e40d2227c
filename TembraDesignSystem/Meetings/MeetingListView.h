#pragma once

// The list column of the meetings and transcripts screens: a spinner while the list loads, a
// failure notice, an empty state, or a header (search field and filter chips) above the meetings
// grouped by day. It loads and selects nothing itself: it reads the list model and hands every
// user action to its screen. Also the named layout sizes of the meetings area.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Task.h"
#include "Platform/UI/View.h"
#include "TembraDesignSystem/Meetings/MeetingListValues.h"
#include "TembraDesignSystem/TranscriptImport/TranscriptImportSeam.h"

namespace TembraDesignSystem {

class MeetingListModel;
struct MeetingDetail;

// Layout sizes of the meetings area, in points.
struct MeetingMetrics {
    MeetingMetrics() = delete;
    static constexpr double listColumnWidth = 320;
    static constexpr double readingMaxWidth = 760;
    static constexpr double rowStripeWidth = 3;
    static constexpr double rowStripeHeight = 14;
    static constexpr double rowStripeGap = 8;
    static constexpr double rowLineSpacing = 2;
    static constexpr double rowInsetH = 16;
    static constexpr double rowInsetV = 8;
    static constexpr double rowMetaIndent = 11;
    static constexpr double selectionRuleWidth = 2;
    static constexpr double dueColumnWidth = 148;
    static constexpr double infoLabelWidth = 76;
    static constexpr double statusDotSize = 7;
    static constexpr double topicChipMinHeight = 22;
    // Narrower windows float the list column over the meeting instead of docking it beside.
    static constexpr double dockedListMinWindowWidth = 853;
};

enum class MeetingListSurfaceKind { meetings, transcripts };

using MeetingPeopleSearch =
    std::function<Async::Task<std::vector<MeetingFilterPerson>>(std::string query)>;

struct MeetingListView final : UI::CompositeView {
    std::shared_ptr<MeetingListModel> model;
    MeetingListSurfaceKind kind = MeetingListSurfaceKind::meetings;
    // Behind the person filter chip; the default finds nobody.
    MeetingPeopleSearch filterPersons =
        [](std::string) -> Async::Task<std::vector<MeetingFilterPerson>> {
        co_return std::vector<MeetingFilterPerson>{};
    };
    std::function<void(const MeetingFilterPerson&)> onPickPerson = [](const MeetingFilterPerson&) {
    };
    std::function<void(const std::string& meetingId)> onSelect = [](const std::string&) {};
    // Empty: the rows offer no delete.
    std::function<void(const std::string& meetingId)> onRequestDelete;
    std::function<void(const std::string& recordingId)> onOpenTrashRow = [](const std::string&) {};
    std::function<void(std::int64_t count)> onEmptyTrash = [](std::int64_t) {};
    std::function<void(std::int64_t count)> onPurgeSelectedTrash = [](std::int64_t) {};
    std::optional<TranscriptImportSeam> importSeam;

    // A query, a filter other than all, or the trash narrows what the list shows.
    bool isNarrowed() const;
    struct ImportAction {
        std::string labelKey;
        std::function<void()> perform;
    };
    // Only on the meetings list, with a seam, outside the trash.
    std::optional<ImportAction> importAction() const;

    UI::View body(UI::Context& context) const override;
};

// The search box of the meetings list, bound to the model's search text.
struct MeetingSearchField final : UI::CompositeView {
    MeetingSearchField(std::shared_ptr<MeetingListModel> model, std::string placeholder)
        : model(std::move(model)), placeholder(std::move(placeholder)) {}

    std::shared_ptr<MeetingListModel> model;
    std::string placeholder;  // a strings-table key

    UI::View body(UI::Context& context) const override;
};

// The "with a person" chip of the meetings list: it names the chosen person and opens a panel
// below itself to search people and pick one. Each opening searches afresh from the empty query.
struct MeetingPersonFilterChip final : UI::CompositeView {
    explicit MeetingPersonFilterChip(MeetingListView list) : list(std::move(list)) {}

    MeetingListView list;

    UI::View body(UI::Context& context) const override;
};

// The panel of the person filter chip: a search field over the candidates, the picked one marked.
struct MeetingPersonFilterPanel final : UI::CompositeView {
    // Observed search state of one chip.
    struct Search {
        std::string query;
        std::vector<MeetingFilterPerson> candidates;
        std::uint64_t generation = 0;  // bumped by every new search; older answers are dropped
        friend bool operator==(const Search&, const Search&) = default;
    };

    MeetingPersonFilterPanel(UI::Binding<Search> search, MeetingPeopleSearch read,
                             std::optional<std::string> selectedPersonId,
                             std::function<void(const MeetingFilterPerson&)> onPick)
        : search(std::move(search)),
          read(std::move(read)),
          selectedPersonId(std::move(selectedPersonId)),
          onPick(std::move(onPick)) {}

    UI::Binding<Search> search;
    MeetingPeopleSearch read;
    std::optional<std::string> selectedPersonId;
    std::function<void(const MeetingFilterPerson&)> onPick;

    // "1 meeting" for exactly one, the plural key for every other count.
    static std::string meetingCountText(std::int64_t count);
    // Runs `read` for `query` and stores its answer unless a newer search started meanwhile.
    static void start(UI::Binding<Search> search, MeetingPeopleSearch read, std::string query);

    UI::View body(UI::Context& context) const override;
};

// The meeting head's wording, shared with the list rows so both read alike.
namespace MeetingHeadWords {
// Ready reads as the summary-ready label, summarising as summarising; every other summary state
// (opted out, no key, not generated yet) reads as transcript only.
std::string statusLabel(const MeetingDetail& detail);
// The list's action-item count: none below 1.
std::optional<std::string> actionItemCountText(std::int64_t count);
}  // namespace MeetingHeadWords

}  // namespace TembraDesignSystem
