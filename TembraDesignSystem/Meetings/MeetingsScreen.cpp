#include "TembraDesignSystem/Meetings/MeetingsScreen.h"

#include <exception>
#include <limits>
#include <utility>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Spawn.h"
#include "TembraDesignSystem/Components/ProgressBar.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Meetings/MeetingListModel.h"
#include "TembraDesignSystem/Meetings/MeetingListView.h"
#include "TembraDesignSystem/States/SharedStates.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Tokens.h"

namespace TembraDesignSystem {

namespace meetings_screen_detail {

// Starts a main-actor task nobody waits for; it holds what it needs by value.
template <class Make>
void startOnMain(Make make) {
    Async::spawn(Async::MainActor::executor(), std::move(make));
}

UI::View detailArea(const MeetingsScreen& screen, const Theme& theme) {
    using Kind = MeetingListModel::DetailState::Kind;
    const auto& state = screen.model->detailState();
    switch (state.kind) {
        case Kind::none:
            return screen.noSelectionState();
        case Kind::loading:
            return UI::View(CenteredSurface(
                                UI::View(ProgressBar(std::nullopt, ProgressBar::Tint::accent))
                                    .frame(120, std::nullopt)))
                .tag("meetingsDetailLoading");
        case Kind::failed:
            return UI::View(CenteredSurface(UI::View(DegradedState(
                                IconName::warn, {"meetings.failed.title"}, {"meetings.failed.body"},
                                false, std::nullopt, TembraButton::Role::primary))))
                .tag("meetingsDetailFailed");
        case Kind::loaded:
            break;
    }
    // The meeting's plane is drawn by its own view; until it is mounted the area stays blank.
    return UI::Fill(toColor(theme.palette.surface)).tag("meetingsDetailLoaded");
}

}  // namespace meetings_screen_detail

MeetingListView MeetingsScreen::meetingList() const {
    std::weak_ptr<MeetingListModel> weak = model;
    MeetingListView list;
    list.model = model;
    list.kind = MeetingListSurfaceKind::meetings;
    list.filterPersons =
        [weak](std::string query) -> Async::Task<std::vector<MeetingFilterPerson>> {
        auto strong = weak.lock();
        if (!strong)
            co_return std::vector<MeetingFilterPerson>{};
        auto people = co_await strong->searchPeople(std::move(query));
        co_return people;
    };
    list.onPickPerson = [weak](const MeetingFilterPerson& person) {
        if (auto strong = weak.lock())
            strong->filterToPerson(person);
    };
    list.onSelect = [weak](const std::string& id) {
        meetings_screen_detail::startOnMain([weak, id]() -> Async::Task<void> {
            if (auto strong = weak.lock())
                co_await strong->select(id);
        });
    };
    list.importSeam = importTranscript;
    return list;
}

UI::View MeetingsScreen::noSelectionState() const {
    std::optional<StateAction> action;
    if (importTranscript)
        action = StateAction{{"meetings.import.verb"}, importTranscript->open};
    return UI::View(CenteredSurface(UI::View(
                        EmptyState(IconName::meetings, {"meetings.select.title"},
                                   {"meetings.select.body"}, false, std::move(action),
                                   TembraButton::Role::secondary, IconName::upload, std::nullopt))))
        .tag("meetingsNoSelection");
}

Async::Task<void> MeetingsScreen::reloadList(std::shared_ptr<MeetingListModel> model) {
    // The model folds a reload asked for while one runs into one more pass after it.
    co_await model->refresh();
}

Async::Task<void> MeetingsScreen::consumePendingMeeting(std::shared_ptr<MeetingListModel> model,
                                                        std::optional<std::string> pendingId,
                                                        std::function<void()> consume) {
    if (!pendingId)
        co_return;
    co_await model->select(*pendingId);
    consume();
}

void MeetingsScreen::consumePendingSearch(MeetingListModel& model,
                                          const std::optional<std::string>& pendingSearch,
                                          const std::function<void()>& consume) {
    if (!pendingSearch)
        return;
    model.setSearchText(*pendingSearch);
    consume();
}

Async::Task<void> MeetingsScreen::consumePendingSummaryRequest() const {
    if (!pendingSummaryRequest)
        co_return;
    const MeetingSummaryRequest request = *pendingSummaryRequest;
    onConsumePendingSummaryRequest();
    if (request.grantsConsent) {
        // Consent asked for without a way to grant it here: the request is dropped.
        if (!onGrantMeetingConsent)
            co_return;
        const bool granted = co_await onGrantMeetingConsent(request.transcriptionId);
        if (!granted)
            co_return;
    }
    if (onGenerateSummary)
        co_await onGenerateSummary(request.transcriptionId);
}

UI::View MeetingsScreen::body(UI::Context& context) const {
    namespace detail = meetings_screen_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    const Palette& palette = theme.palette;
    auto placement =
        context.state<UtilityPanelPlacement>("listPlacement", UtilityPanelPlacement::docked);
    auto overlayOpen = context.state<bool>("listOverlayOpen", false);
    const bool docked = placement.get() == UtilityPanelPlacement::docked;

    std::vector<UI::View> row;
    if (docked) {
        row.push_back(UI::View(meetingList())
                          .frame(MeetingMetrics::listColumnWidth, std::nullopt)
                          .tag("meetingsDockedList"));
        row.push_back(UI::Rectangle(toColor(palette.lineSoft)).frame(1, std::nullopt));
    }
    row.push_back(detail::detailArea(*this, theme)
                      .frame(UI::FlexFrame{.maxWidth = std::numeric_limits<double>::infinity(),
                                           .maxHeight = std::numeric_limits<double>::infinity()}));
    auto main = utilityPanelPlacement(UI::HStack(UI::VerticalAlignment::top, 0, std::move(row)),
                                      listDockThreshold,
                                      [placement, overlayOpen](UtilityPanelPlacement next) {
                                          placement.set(next);
                                          if (next == UtilityPanelPlacement::docked)
                                              overlayOpen.set(false);
                                      });

    UI::View floating = UI::EmptyView();
    if (!docked && overlayOpen.get()) {
        floating = tembraElevation(
                       UI::View(meetingList())
                           .frame(MeetingMetrics::listColumnWidth, std::nullopt)
                           .clipShape(UI::ShapeOutline{UI::ShapeKind::roundedRectangle, 12})
                           .overlay(UI::StrokedShape(
                                        UI::ShapeOutline{UI::ShapeKind::roundedRectangle, 12}, 1)
                                        .foregroundColor(toColor(palette.line))),
                       Elevation::overlay, 12)
                       .padding(12)
                       .tag("meetingsFloatingList");
    }

    // Loading, then the routes present when the screen comes on screen, in order.
    auto model = this->model;
    const MeetingsScreen screen = *this;
    auto appear = [model, screen] {
        detail::startOnMain([model, screen]() -> Async::Task<void> {
            co_await reloadList(model);
            co_await consumePendingMeeting(model, screen.pendingMeetingId,
                                           screen.onConsumePendingMeeting);
            consumePendingSearch(*model, screen.pendingMeetingSearch,
                                 screen.onConsumePendingMeetingSearch);
            co_await screen.consumePendingSummaryRequest();
        });
    };

    auto content = onPanelToggleRequest(
        main.overlay(std::move(floating), UI::Alignment::topLeading()), [overlayOpen, placement] {
            if (placement.get() == UtilityPanelPlacement::floating)
                overlayOpen.set(!overlayOpen.get());
        });
    // In a narrow window the top bar's utility toggle opens and closes the floating list.
    std::optional<TopBarUtilityToggleState> toggle;
    if (!docked)
        toggle = TopBarUtilityToggleState{overlayOpen.get(), IconName::panelleft,
                                          "meetings.list.toggle", std::nullopt};
    return content.preference<TopBarUtilityToggleKey>(toggle)
        .onEscape([overlayOpen, docked] {
            // The floating list is the one transient surface of this screen to close here.
            if (docked || !overlayOpen.get())
                return false;
            overlayOpen.set(false);
            return true;
        })
        .background(UI::Fill(toColor(palette.surface)))
        .onAppear(std::move(appear))
        .tag("meetingsScreen");
}

}  // namespace TembraDesignSystem
