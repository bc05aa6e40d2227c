#include "TembraDesignSystem/Meetings/MeetingPersonPopover.h"

#include <memory>
#include <utility>
#include <vector>

#include "Platform/Async/Executor.h"
#include "Platform/Async/Spawn.h"
#include "TembraDesignSystem/Components/Avatar.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Overlays/TembraOverlayCard.h"
#include "TembraDesignSystem/Theme/Adapters.h"

namespace TembraDesignSystem {

namespace meeting_person_popover_detail {

using Facts = std::optional<MeetingPersonGlance>;

// The lookup of the popover's current showing; cancelled when the popover goes away.
struct GlanceTask {
    std::optional<Async::TaskHandle<void>> load;

    void cancel() {
        if (load)
            load->cancel();
        load.reset();
    }
    ~GlanceTask() { cancel(); }
};

Async::Task<void> loadFacts(MeetingPersonPopover::GlanceLookup glance, std::string personId,
                            UI::Binding<Facts> facts) {
    Facts answer = co_await glance(std::move(personId));
    // An answer that arrives after the popover closed belongs to no showing.
    const bool cancelled = co_await Async::isCancelled();
    if (cancelled)
        co_return;
    facts.set(std::move(answer));
}

}  // namespace meeting_person_popover_detail

LocalizedKey MeetingPersonPopover::togetherKey(std::int64_t count) {
    if (count == 1)
        return {"meetings.info.person.together.one", {}};
    return {"meetings.info.person.together %lld", {std::to_string(count)}};
}

MeetingFilterPerson MeetingPersonPopover::filterPerson(
    const MeetingAttendeeChip& attendee, const std::optional<MeetingPersonGlance>& facts) {
    MeetingFilterPerson person;
    person.id = attendee.personId.value_or("");
    person.displayName = attendee.displayName;
    person.email = facts ? facts->email : std::nullopt;
    person.meetingCount = facts ? facts->meetingCount : 0;
    return person;
}

void MeetingPersonPopover::openPerson(const MeetingAttendeeChip& attendee,
                                      const std::function<void()>& dismiss,
                                      const std::function<void(const std::string&)>& onOpenPerson) {
    if (dismiss)
        dismiss();
    if (onOpenPerson && attendee.personId)
        onOpenPerson(*attendee.personId);
}

void MeetingPersonPopover::filterToPerson(
    const MeetingAttendeeChip& attendee, const std::optional<MeetingPersonGlance>& facts,
    const std::function<void()>& dismiss,
    const std::function<void(const MeetingFilterPerson&)>& onFilter) {
    // Copied first: dismissing drops the popover and with it the loaded facts.
    const MeetingFilterPerson person = filterPerson(attendee, facts);
    if (dismiss)
        dismiss();
    if (onFilter)
        onFilter(person);
}

UI::View MeetingPersonPopover::body(UI::Context& context) const {
    namespace D = meeting_person_popover_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    auto facts = context.state<D::Facts>("facts", std::nullopt);
    auto task = context.object<D::GlanceTask>("glanceTask",
                                              [] { return std::make_shared<D::GlanceTask>(); });
    const D::Facts loaded = facts.get();

    std::vector<UI::View> names{UI::Text(attendee.displayName)
                                    .font(theme.font(13, TembraWeight::semibold))
                                    .foregroundColor(toColor(theme.palette.ink))
                                    .lineLimit(1)
                                    .tag("personPopoverName")};
    if (loaded && loaded->email) {
        names.push_back(UI::Text(*loaded->email)
                            .font(theme.font(11, TembraWeight::regular))
                            .foregroundColor(toColor(theme.palette.inkTertiary))
                            .lineLimit(1)
                            .truncation(UI::TextTruncation::middle)
                            .tag("personPopoverEmail"));
    }
    auto head = UI::HStack(UI::VerticalAlignment::center, 12,
                           {UI::View(Avatar(attendee.initials, Avatar::Size::md,
                                            theme.palette.eventColors(attendee.tintIndex))),
                            UI::VStack(UI::HorizontalAlignment::leading, 1, std::move(names))
                                .frame(UI::FlexFrame{.maxWidth = UI::infinity,
                                                     .alignment = UI::Alignment::leading()})});

    std::vector<UI::View> stack{std::move(head)};
    if (loaded) {
        stack.push_back(UI::Text(Strings::localized(togetherKey(loaded->meetingCount)))
                            .font(theme.font(12, TembraWeight::regular))
                            .foregroundColor(toColor(theme.palette.inkSecondary))
                            .fixedSize(false, true)
                            .tag("personPopoverTogether"));
    }

    std::vector<UI::View> buttons;
    if (attendee.personId) {
        const MeetingAttendeeChip chip = attendee;
        const auto close = dismiss;
        if (onFilterToPerson) {
            const auto filter = onFilterToPerson;
            buttons.push_back(
                UI::View(TembraButton(LocalizedKey{"meetings.info.person.theirMeetings", {}},
                                      TembraButton::Role::secondary, TembraButton::Size::sm,
                                      std::nullopt, false, false,
                                      [chip, facts, close, filter] {
                                          filterToPerson(chip, facts.get(), close, filter);
                                      }))
                    .tag("personPopoverFilter"));
        }
        const auto open = onOpenPerson;
        buttons.push_back(
            UI::View(TembraButton(LocalizedKey{"meetings.info.person.open", {}},
                                  TembraButton::Role::ghost, TembraButton::Size::sm, std::nullopt,
                                  false, false,
                                  [chip, close, open] { openPerson(chip, close, open); }))
                .tag("personPopoverOpen"));
    }
    if (!buttons.empty())
        stack.push_back(UI::HStack(UI::VerticalAlignment::center, 8, std::move(buttons)));

    UI::AccessibilityInfo container;
    container.label = attendee.displayName;
    container.containsChildren = true;
    const auto lookup = glance;
    const std::string personId = attendee.personId.value_or("");
    return tembraPopoverCard(UI::VStack(UI::HorizontalAlignment::leading, 12, std::move(stack)),
                             width, 16)
        .accessibility(container)
        .onAppear([task, lookup, personId, facts] {
            task->cancel();
            if (!lookup)
                return;
            task->load = Async::spawn(Async::MainActor::executor(), [lookup, personId, facts] {
                return D::loadFacts(lookup, personId, facts);
            });
        })
        .onDisappear([task] { task->cancel(); })
        .tag("meetingPersonPopover");
}

}  // namespace TembraDesignSystem
