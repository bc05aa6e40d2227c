#include "TembraDesignSystem/Meetings/MeetingsScreen.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Async/Actor.h"
#include "Platform/Async/Spawn.h"
#include "TembraDesignSystem/Components/ProgressBar.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Meetings/MeetingListModel.h"
#include "TembraDesignSystem/Meetings/MeetingListView.h"
#include "TembraDesignSystem/Meetings/MeetingPlaneHead.h"
#include "TembraDesignSystem/Meetings/MeetingSummaryRegion.h"
#include "TembraDesignSystem/Meetings/MeetingsConfirms.h"
#include "TembraDesignSystem/Meetings/MeetingsLiveReload.h"
#include "TembraDesignSystem/Meetings/MeetingsScreenState.h"
#include "TembraDesignSystem/Overlays/Overlays.h"
#include "TembraDesignSystem/Resources/Strings.h"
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

UI::View detailArea(const MeetingsScreen& screen, UI::Context& context,
                    const std::shared_ptr<MeetingsScreenState>& state) {
    using Kind = MeetingListModel::DetailState::Kind;
    const auto& loaded = screen.model->detailState();
    switch (loaded.kind) {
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
    return screen.plane(context, state, *loaded.detail).tag("meetingsDetailLoaded");
}

Async::Task<std::vector<AttachableEvent>> attachCandidatesOf(std::weak_ptr<MeetingListModel> weak) {
    std::vector<AttachableEvent> events;
    auto model = weak.lock();
    if (!model)
        co_return events;
    events = co_await model->attachCandidates();
    co_return events;
}

// The head as the screen wires it: edits go to the model, deletion to the confirmation, and the
// calendar event opens through the reader's target when the meeting has one.
MeetingPlaneHead planeHead(const MeetingsScreen& screen,
                           const std::shared_ptr<MeetingsScreenState>& state,
                           const MeetingDetail& detail) {
    std::weak_ptr<MeetingListModel> weak = screen.model;
    MeetingPlaneHead head;
    head.detail = detail;
    head.onRenameCommit = [weak](std::string title) {
        if (auto model = weak.lock())
            model->rename(title);
    };
    if (screen.onOpenEvent && detail.sourceSub && detail.sourceEventId) {
        head.onOpenCalendarEvent = [weak, open = screen.onOpenEvent, sub = *detail.sourceSub,
                                    eventId = *detail.sourceEventId] {
            startOnMain([weak, open, sub, eventId]() -> Async::Task<void> {
                auto model = weak.lock();
                if (!model)
                    co_return;
                const std::optional<CalendarEventTarget> target =
                    co_await model->eventTarget(sub, eventId);
                if (target)
                    open(*target);
            });
        };
    }
    head.onOpenPerson = screen.onOpenPerson;
    head.onAttach = [weak](const AttachableEvent& event) {
        if (auto model = weak.lock())
            model->attach(event);
    };
    head.attachableEvents = [weak] { return attachCandidatesOf(weak); };
    // Copying and e-mailing the summary come with the summary export; until then copy does nothing
    // and no e-mail button is offered.
    head.onCopy = [] {};
    head.onDelete = [state, id = detail.id,
                     count = static_cast<std::int64_t>(detail.actionItems.size())] {
        state->setDeleteChoice(DeleteActionItemsChoice::keep);
        state->setDeleteCandidate(MeetingDeleteCandidate{id, count});
    };
    return head;
}

MeetingSummaryRegion summaryRegion(const MeetingsScreen& screen,
                                   const std::shared_ptr<MeetingsScreenState>& state,
                                   const MeetingDetail& detail) {
    using GenKind = SummaryGenState::Kind;
    const SummaryGenState& gen = state->summaryGen();
    const bool ours = gen.transcriptionId == detail.id;
    MeetingSummaryRegion region;
    region.detail = detail;
    region.highlightQuery = MeetingText::trimmed(screen.model->searchText());
    region.summaryGenerating = ours && gen.kind == GenKind::generating;
    if (ours && gen.kind == GenKind::failed)
        region.summaryFailed = gen.display;
    region.summaryCapReached = ours && gen.kind == GenKind::capReached;
    const auto generate = screen.onGenerateSummary;
    region.onGenerateSummary = [state, generate, id = detail.id] {
        if (generate)
            state->generateSummary(id, generate);
    };
    region.onRetrySummary = region.onGenerateSummary;
    region.onDismissSummaryFailure = [state] { state->dismissSummaryFailure(); };
    if (screen.onRegenerateSummary)
        region.onRequestRegenerate = [state] { state->setRegenerateConfirmShown(true); };
    region.onOpenSummarySettings = screen.onOpenSummarySettings;
    if (screen.onGrantMeetingConsent && generate) {
        region.onGenerateForThisMeeting = [state, grant = screen.onGrantMeetingConsent, generate,
                                           id = detail.id] {
            state->grantConsentAndGenerate(id, grant, generate);
        };
    }
    if (screen.onUpdateApp)
        region.onUpdateApp.emplace(*screen.onUpdateApp);
    return region;
}

// The keys the screen answers to: "l" opens and closes the floating list, the arrows step the
// selection through the list.
UI::View shortcutButtons(UI::View content, const std::shared_ptr<MeetingsScreenState>& state) {
    auto view = std::move(content)
                    .keyboardShortcut(UI::Key::up, "", 0, [state] { state->stepSelection(-1); })
                    .keyboardShortcut(UI::Key::down, "", 0, [state] { state->stepSelection(1); });
    if (state->listPlacement() != UtilityPanelPlacement::floating)
        return view;
    return view.keyboardShortcut(UI::Key::character, "l", 0,
                                 [state] { state->setListOverlayOpen(!state->listOverlayOpen()); });
}

// What the screen follows across renders: the three routes, the filter and the selection.
struct Watched {
    std::optional<std::string> pendingMeetingId;
    std::optional<std::string> pendingMeetingSearch;
    std::optional<MeetingSummaryRequest> pendingSummaryRequest;
    MeetingFilter filter = MeetingFilter::all;
    std::optional<std::string> selectedId;
    friend bool operator==(const Watched&, const Watched&) = default;
};

std::uint64_t fingerprint(const Watched& w) {
    std::uint64_t hash = 1469598103934665603ULL;
    const auto mix = [&hash](const std::string& part) {
        hash = (hash ^ std::hash<std::string>{}(part)) * 1099511628211ULL;
    };
    mix(w.pendingMeetingId.value_or("\x01"));
    mix(w.pendingMeetingSearch.value_or("\x01"));
    mix(w.pendingSummaryRequest ? w.pendingSummaryRequest->transcriptionId +
                                      (w.pendingSummaryRequest->grantsConsent ? "+" : "-")
                                : "\x01");
    mix(std::to_string(static_cast<int>(w.filter)));
    mix(w.selectedId.value_or("\x01"));
    return hash;
}

// Handles each watched value that changed since the last render, in the order the screen lists
// its change handlers; the values present when the screen came on screen are the appear task's.
UI::View watchRoutes(UI::View content, UI::Context& context, const MeetingsScreen& screen,
                     const std::shared_ptr<MeetingsScreenState>& state) {
    const Watched now{screen.pendingMeetingId, screen.pendingMeetingSearch,
                      screen.pendingSummaryRequest, screen.model->filter(),
                      screen.model->selectedId()};
    auto seen =
        context.object<Watched>("watched", [&now] { return std::make_shared<Watched>(now); });
    return std::move(content).onChange(fingerprint(now), [seen, now, screen, state] {
        const Watched before = *seen;
        *seen = now;
        if (now.pendingMeetingId != before.pendingMeetingId) {
            startOnMain([screen]() -> Async::Task<void> {
                co_await MeetingsScreen::consumePendingMeeting(
                    screen.model, screen.pendingMeetingId, screen.onConsumePendingMeeting);
            });
        }
        if (now.pendingMeetingSearch != before.pendingMeetingSearch)
            MeetingsScreen::consumePendingSearch(*screen.model, screen.pendingMeetingSearch,
                                                 screen.onConsumePendingMeetingSearch);
        if (now.pendingSummaryRequest != before.pendingSummaryRequest)
            screen.consumePendingSummaryRequest(*state);
        if (now.filter != before.filter)
            startOnMain([model = screen.model] { return MeetingsScreen::reloadList(model); });
        if (now.selectedId != before.selectedId)
            state->selectionChanged(now.selectedId);
    });
}

// A failed edit or attach, and an extraction that found nothing, as notices over the screen.
UI::View notices(UI::View content, const MeetingsScreen& screen,
                 const std::shared_ptr<MeetingsScreenState>& state) {
    std::weak_ptr<MeetingListModel> weak = screen.model;
    UI::Binding<std::optional<MeetingEditNotice>> editError{
        [weak]() -> std::optional<MeetingEditNotice> {
            auto model = weak.lock();
            return model ? model->editError() : std::nullopt;
        },
        [weak](std::optional<MeetingEditNotice> next) {
            if (auto model = weak.lock())
                model->setEditError(std::move(next));
        }};
    auto edited = UI::View(NoticePresentation<MeetingEditNotice>(
        std::move(content), std::move(editError),
        [](const MeetingEditNotice& notice) { return LocalizedKey{notice.titleKey()}; },
        LocalizedKey{"common.ok"}, [](const MeetingEditNotice& notice) { return notice.message; }));
    UI::Binding<bool> noneFound{[state] { return state->createItemsNoneFound(); },
                                [state](bool shown) { state->setCreateItemsNoneFound(shown); }};
    return UI::View(StaticNoticePresentation(
        std::move(edited), std::move(noneFound),
        LocalizedKey{"meetings.detail.actionItems.create.none.title"},
        LocalizedKey{"meetings.detail.actionItems.create.none.body"}, LocalizedKey{"common.ok"}));
}

}  // namespace meetings_screen_detail

MeetingListView MeetingsScreen::meetingList(
    const std::shared_ptr<MeetingsScreenState>& state) const {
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
    list.onRequestDelete = [state](const std::string& id) { state->requestDelete(id); };
    list.importSeam = importTranscript;
    return list;
}

UI::View MeetingsScreen::plane(UI::Context& context,
                               const std::shared_ptr<MeetingsScreenState>& state,
                               const MeetingDetail& detail) const {
    namespace screen_detail = meetings_screen_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    auto offset = context.state<double>("overviewOffset", 0);
    std::vector<UI::View> overview;
    if (detail.sourceDisconnected) {
        overview.push_back(UI::Text(Strings::localized(LocalizedKey{
                                        "meetings.detail.sourceDisconnected.body", {}}))
                               .font(theme.font(12, TembraWeight::regular))
                               .foregroundColor(toColor(theme.palette.inkSecondary))
                               .fixedSize(false, true)
                               .tag("meetingsSourceDisconnected"));
    }
    for (UI::View& view : screen_detail::summaryRegion(*this, state, detail).views())
        overview.push_back(std::move(view));
    auto content =
        UI::VStack(UI::HorizontalAlignment::leading, 16, std::move(overview))
            .frame(UI::FlexFrame{.maxWidth = UI::infinity, .alignment = UI::Alignment::leading()})
            .padding(UI::EdgeInsets{24, 24, 40, 24});
    return UI::VStack(UI::HorizontalAlignment::leading, 0,
                      {UI::View(screen_detail::planeHead(*this, state, detail))
                           .padding(UI::EdgeInsets{20, 24, 0, 24}),
                       UI::ScrollView(std::move(content), offset).tag("meetingsOverviewScroll")})
        .frame(UI::FlexFrame{.maxWidth = UI::infinity,
                             .maxHeight = UI::infinity,
                             .alignment = UI::Alignment::topLeading()})
        .tag("meetingsPlane");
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

void MeetingsScreen::consumePendingSummaryRequest(MeetingsScreenState& state) const {
    if (!pendingSummaryRequest)
        return;
    const MeetingSummaryRequest request = *pendingSummaryRequest;
    onConsumePendingSummaryRequest();
    if (!onGenerateSummary)
        return;
    if (!request.grantsConsent) {
        state.generateSummary(request.transcriptionId, onGenerateSummary);
        return;
    }
    // Consent asked for without a way to grant it here: the request is dropped.
    if (onGrantMeetingConsent)
        state.grantConsentAndGenerate(request.transcriptionId, onGrantMeetingConsent,
                                      onGenerateSummary);
}

UI::View MeetingsScreen::body(UI::Context& context) const {
    namespace detail = meetings_screen_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    const Palette& palette = theme.palette;
    auto state = context.object<MeetingsScreenState>(
        "screenState", [this] { return MeetingsScreenState::make(model, transcript); });
    const bool docked = state->listPlacement() == UtilityPanelPlacement::docked;

    std::vector<UI::View> row;
    if (docked) {
        row.push_back(UI::View(meetingList(state))
                          .frame(MeetingMetrics::listColumnWidth, std::nullopt)
                          .tag("meetingsDockedList"));
        row.push_back(UI::Rectangle(toColor(palette.lineSoft)).frame(1, std::nullopt));
    }
    row.push_back(detail::detailArea(*this, context, state)
                      .frame(UI::FlexFrame{.maxWidth = std::numeric_limits<double>::infinity(),
                                           .maxHeight = std::numeric_limits<double>::infinity()}));
    auto main = utilityPanelPlacement(
        UI::HStack(UI::VerticalAlignment::top, 0, std::move(row)), listDockThreshold,
        [state](UtilityPanelPlacement next) { state->setListPlacement(next); });

    UI::View floating = UI::EmptyView();
    if (!docked && state->listOverlayOpen()) {
        floating = tembraElevation(
                       UI::View(meetingList(state))
                           .frame(MeetingMetrics::listColumnWidth, std::nullopt)
                           .clipShape(UI::ShapeOutline{UI::ShapeKind::roundedRectangle, 12})
                           .overlay(UI::StrokedShape(
                                        UI::ShapeOutline{UI::ShapeKind::roundedRectangle, 12}, 1)
                                        .foregroundColor(toColor(palette.line))),
                       Elevation::overlay, 12)
                       .padding(12)
                       .tag("meetingsFloatingList");
    }

    const MeetingsScreen screen = *this;
    // Loading, then the routes present when the screen comes on screen, in order.
    auto appear = [screen, state] {
        detail::startOnMain([screen, state]() -> Async::Task<void> {
            co_await reloadList(screen.model);
            co_await consumePendingMeeting(screen.model, screen.pendingMeetingId,
                                           screen.onConsumePendingMeeting);
            consumePendingSearch(*screen.model, screen.pendingMeetingSearch,
                                 screen.onConsumePendingMeetingSearch);
            screen.consumePendingSummaryRequest(*state);
        });
    };

    auto content = onPanelToggleRequest(
        main.overlay(std::move(floating), UI::Alignment::topLeading()), [state] {
            if (state->listPlacement() == UtilityPanelPlacement::floating)
                state->setListOverlayOpen(!state->listOverlayOpen());
        });
    // In a narrow window the top bar's utility toggle opens and closes the floating list.
    std::optional<TopBarUtilityToggleState> toggle;
    if (!docked)
        toggle = TopBarUtilityToggleState{state->listOverlayOpen(), IconName::panelleft,
                                          "meetings.list.toggle", std::nullopt};
    auto screenContent =
        detail::shortcutButtons(content.preference<TopBarUtilityToggleKey>(toggle), state)
            .onEscape([state] {
                const auto action = state->escAction();
                if (!action)
                    return false;
                state->performEscAction(*action);
                return true;
            })
            .background(UI::Fill(toColor(palette.surface)))
            .onAppear(std::move(appear));
    auto watched = detail::watchRoutes(std::move(screenContent), context, screen, state);
    auto reloading = UI::View(MeetingsLiveReload(std::move(watched), model));
    return UI::View(MeetingsConfirms(detail::notices(std::move(reloading), screen, state), screen,
                                     state))
        .tag("meetingsScreen");
}

}  // namespace TembraDesignSystem
