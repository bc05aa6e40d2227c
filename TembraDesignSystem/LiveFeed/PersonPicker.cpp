#include "TembraDesignSystem/LiveFeed/PersonPicker.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "Platform/Async/Executor.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Presentation/DeterministicTint.h"
#include "TembraCore/Transcription/TranscriptText.h"
#include "TembraDesignSystem/Components/Avatar.h"
#include "TembraDesignSystem/Controls/Controls.h"
#include "TembraDesignSystem/Controls/Inputs.h"
#include "TembraDesignSystem/Controls/TembraButton.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/Menus/TembraMenuItemRow.h"
#include "TembraDesignSystem/Overlays/TembraAnchoredPanel.h"
#include "TembraDesignSystem/Overlays/TembraOverlayCard.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Rows/TembraAddRow.h"
#include "TembraDesignSystem/Select/SelectPanelRow.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"

namespace TembraDesignSystem {

namespace person_picker_detail {

using Model = std::shared_ptr<SpeakerAssignmentModel>;
using Scope = SpeakerAssignmentModel::AssignmentScope;

std::string trimmed(const std::string& text) {
    namespace Text = TembraCore::TranscriptText;
    return Text::utf8(Text::trimmedWhiteSpace(Text::codePoints(text)));
}

// Each change runs in a task of its own that outlives the popover; the model reports its outcome
// through `failed` or by closing the picker.
template <class Make>
void startChange(Make make) {
    Async::spawn(Async::MainActor::executor(), std::move(make));
}

UI::View sectionHeader(const Theme& theme, const std::string& key) {
    UI::Font font = theme.font(10, TembraWeight::semibold);
    font.tracking = 0.6;
    const QString upper = QString::fromStdString(Strings::localized({key, {}})).toUpper();
    return UI::Text(upper.toStdString())
        .font(font)
        .foregroundColor(toColor(theme.palette.inkTertiary))
        .lineLimit(1)
        .padding(UI::EdgeInsets::horizontal(8))
        .padding(UI::EdgeInsets::vertical(2));
}

UI::View note(const Theme& theme, const std::string& key, const std::string& tag) {
    return UI::Text(Strings::localized({key, {}}))
        .font(theme.font(11, TembraWeight::regular))
        .foregroundColor(toColor(theme.palette.inkTertiary))
        .fixedSize(false, true)
        .padding(UI::EdgeInsets::horizontal(8))
        .tag(tag);
}

struct PersonRowContent {
    std::string personId;
    std::string title;
    std::optional<std::string> subtitle;
};

UI::View personRow(const Theme& theme, const PersonRowContent& row, std::function<void()> action,
                   const std::string& tag) {
    const auto plate = theme.palette.eventColors(
        static_cast<std::int64_t>(TembraCore::DeterministicTint::tintIndex(row.personId)));
    std::vector<UI::View> lines{
        UI::Text(row.title).lineLimit(1).truncation(UI::TextTruncation::tail)};
    if (row.subtitle) {
        lines.push_back(UI::Text(*row.subtitle)
                            .font(theme.font(11, TembraWeight::regular))
                            .foregroundColor(toColor(theme.palette.inkTertiary))
                            .lineLimit(1)
                            .truncation(UI::TextTruncation::middle));
    }
    auto content =
        UI::HStack(UI::VerticalAlignment::center, 8,
                   {UI::View(Avatar(TembraCore::DeterministicTint::initials(row.title),
                                    Avatar::Size::sm, plate)),
                    UI::VStack(UI::HorizontalAlignment::leading, 0, std::move(lines))})
            .frame(UI::FlexFrame{.maxWidth = UI::infinity, .alignment = UI::Alignment::leading()});
    const auto density =
        row.subtitle ? TembraMenuItemDensity::described : TembraMenuItemDensity::single;
    return UI::View(TembraMenuItemRow(TembraMenuItemRegister::popover, density,
                                      TembraMenuItemRole::standard, false, std::move(action),
                                      std::move(content)))
        .tag(tag);
}

PersonRowContent resultRow(const TembraCore::Person& person) {
    const auto email = person.canonicalEmail ? person.canonicalEmail : person.rawEmail;
    if (person.displayName) {
        return {person.id, *person.displayName, email};
    }
    return {person.id, email.value_or(std::string()), std::nullopt};
}

UI::View scrollingList(std::vector<UI::View> rows, double maxHeight, UI::Binding<double> offset,
                       const std::string& tag) {
    return UI::ScrollView(UI::VStack(UI::HorizontalAlignment::leading, 0, std::move(rows)), offset)
        .frame(UI::FlexFrame{.maxHeight = maxHeight})
        .fixedSize(false, true)
        .tag(tag);
}

UI::View attendeeShortlist(UI::Context& context, const Theme& theme, const Model& model) {
    std::vector<UI::View> rows;
    for (const auto& attendee : model->attendees.get()) {
        if (!attendee.personId) {
            continue;
        }
        const std::string personId = *attendee.personId;
        rows.push_back(personRow(
            theme, {personId, attendee.label, std::nullopt},
            [model, personId] {
                startChange([model, personId] { return model->assign(personId); });
            },
            "personPickerAttendee"));
    }
    // The shortlist grows with the user's text size, measured on 13-point text.
    const double cap = PersonPicker::attendeeListHeight * theme.scaledSize(13) / 13;
    return UI::VStack(
        UI::HorizontalAlignment::leading, 0,
        {sectionHeader(theme, "transcript.assign.attendees"),
         scrollingList(std::move(rows), cap, context.state<double>("attendeesOffset", 0.0),
                       "personPickerAttendees")});
}

UI::View searchResults(UI::Context& context, const Theme& theme, const Model& model) {
    const auto& results = model->results.get();
    if (results.empty()) {
        return note(theme, "transcript.assign.noMatches", "personPickerNoMatches");
    }
    std::vector<UI::View> rows;
    for (const auto& person : results) {
        const std::string personId = person.id;
        rows.push_back(personRow(
            theme, resultRow(person),
            [model, personId] {
                startChange([model, personId] { return model->assign(personId); });
            },
            "personPickerResult"));
    }
    return scrollingList(std::move(rows), PersonPicker::resultListMaxHeight,
                         context.state<double>("resultsOffset", 0.0), "personPickerResults");
}

UI::View createForm(const Theme& theme, const Model& model, UI::Binding<bool> creating,
                    UI::Binding<std::string> name, UI::Binding<std::string> email) {
    auto cancel =
        UI::View(TembraButton(LocalizedKey{"transcript.assign.create.cancel", {}},
                              TembraButton::Role::ghost, TembraButton::Size::sm, std::nullopt,
                              false, false, [creating] { creating.set(false); }))
            .tag("personPickerCreateCancel");
    // The fields are sent exactly as typed; the model trims the address itself.
    auto confirm =
        UI::View(TembraButton(LocalizedKey{"transcript.assign.create.confirm", {}},
                              TembraButton::Role::primary, TembraButton::Size::sm, std::nullopt,
                              false, false,
                              [model, name, email] {
                                  if (!PersonPicker::canCreate(name.get(), email.get()))
                                      return;
                                  std::string typedName = name.get();
                                  std::string typedEmail = email.get();
                                  startChange([model, typedName, typedEmail] {
                                      return model->createPersonAndAssign(typedName, typedEmail);
                                  });
                              }))
            .disabled(!PersonPicker::canCreate(name.get(), email.get()))
            .tag("personPickerCreateConfirm");
    return UI::VStack(
               UI::HorizontalAlignment::leading, 8,
               {sectionHeader(theme, "transcript.assign.create.title"),
                UI::View(TembraTextField(LocalizedKey{"transcript.assign.create.name", {}}, name))
                    .tag("personPickerCreateName"),
                UI::View(TembraTextField(LocalizedKey{"transcript.assign.create.email", {}}, email))
                    .tag("personPickerCreateEmail"),
                UI::HStack(UI::VerticalAlignment::center, std::nullopt,
                           {UI::Spacer(), std::move(cancel), std::move(confirm)})})
        .padding(UI::EdgeInsets{4, 0, 0, 0})
        .tag("personPickerCreateForm");
}

UI::View voiceAction(const Theme& theme, const std::string& titleKey,
                     const std::string& consequenceKey, std::function<void()> action,
                     const std::string& tag) {
    const std::string consequence = Strings::localized({consequenceKey, {}});
    auto content =
        UI::VStack(UI::HorizontalAlignment::leading, 2,
                   {UI::Text(Strings::localized({titleKey, {}})),
                    UI::Text(consequence)
                        .font(theme.font(11, TembraWeight::regular))
                        .foregroundColor(toColor(theme.palette.inkTertiary))
                        .fixedSize(false, true)})
            .frame(UI::FlexFrame{.maxWidth = UI::infinity, .alignment = UI::Alignment::leading()});
    return UI::View(TembraMenuItemRow(
                        TembraMenuItemRegister::popover, TembraMenuItemDensity::described,
                        TembraMenuItemRole::standard, false, std::move(action), std::move(content)))
        .help(consequence)
        .tag(tag);
}

std::vector<UI::View> voiceActions(const Theme& theme, const Model& model, bool offersBlock) {
    const bool offersRemove = model->canRemoveName() && model->scope.get() == Scope::everywhere;
    if (!offersRemove && !offersBlock) {
        return {};
    }
    std::vector<UI::View> pieces{UI::View(SelectPanelDivider())
                                     .padding(UI::EdgeInsets::horizontal(8))
                                     .tag("personPickerVoiceDivider")};
    if (offersRemove) {
        pieces.push_back(voiceAction(
            theme, "transcript.assign.removeName", "transcript.assign.removeName.consequence",
            [model] { startChange([model] { return model->removeName(); }); },
            "personPickerRemoveName"));
    }
    if (offersBlock) {
        pieces.push_back(voiceAction(
            theme, "transcript.assign.notThatSpeaker",
            "transcript.assign.notThatSpeaker.consequence",
            [model] { startChange([model] { return model->notThatSpeaker(); }); },
            "personPickerNotThatSpeaker"));
    }
    return pieces;
}

}  // namespace person_picker_detail

bool PersonPicker::canCreate(const std::string& name, const std::string& email) {
    return !person_picker_detail::trimmed(name).empty() ||
           !person_picker_detail::trimmed(email).empty();
}

std::string PersonPicker::initialName(const std::string& query) {
    return person_picker_detail::trimmed(query);
}

UI::View PersonPicker::body(UI::Context& context) const {
    namespace detail = person_picker_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    auto creating = context.state<bool>("creating", false);
    auto newName = context.state<std::string>("newName", "");
    auto newEmail = context.state<std::string>("newEmail", "");

    const bool everywhere = model->scope.get() == detail::Scope::everywhere;
    const bool offersBlock = model->activeBlockSequences.get().has_value();
    const bool hasAttendees = !model->attendees.get().empty();
    const bool searching = !model->query.get().empty();

    std::vector<UI::View> content;
    content.push_back(
        UI::Text(Strings::localized(
                     {everywhere ? "transcript.assign.body" : "transcript.assign.body.block", {}}))
            .font(theme.font(11, TembraWeight::regular))
            .foregroundColor(toColor(theme.palette.inkTertiary))
            .fixedSize(false, true)
            .padding(UI::EdgeInsets{4, 8, 4, 8})
            .tag("personPickerBody"));
    content.push_back(PersonPickerSearchField(model));
    if (hasAttendees && !searching) {
        content.push_back(detail::attendeeShortlist(context, theme, model));
    }
    if (searching) {
        content.push_back(detail::searchResults(context, theme, model));
    }
    if (creating.get()) {
        content.push_back(detail::createForm(theme, model, creating, newName, newEmail));
    } else {
        auto query = model;
        content.push_back(UI::View(TembraAddRow(LocalizedKey{"transcript.assign.create.new", {}},
                                                [query, creating, newName, newEmail] {
                                                    newName.set(initialName(query->query.peek()));
                                                    newEmail.set("");
                                                    creating.set(true);
                                                }))
                              .tag("personPickerCreateNew"));
    }
    if (!hasAttendees) {
        if (const auto& absence = model->shortlistAbsenceNote()) {
            content.push_back(detail::note(theme, *absence, "personPickerAbsence"));
        }
    }
    if (model->failed.get()) {
        content.push_back(UI::Text(Strings::localized({"transcript.assign.failed", {}}))
                              .font(theme.font(11, TembraWeight::regular))
                              .foregroundColor(toColor(theme.palette.critical))
                              .fixedSize(false, true)
                              .padding(UI::EdgeInsets::horizontal(8))
                              .tag("personPickerFailed"));
    }
    if (offersBlock) {
        auto scopeModel = model;
        UI::Binding<bool> blockOnly{
            [scopeModel] { return scopeModel->scope.get() == detail::Scope::block; },
            [scopeModel](bool on) {
                scopeModel->setScope(on ? detail::Scope::block : detail::Scope::everywhere);
            }};
        content.push_back(
            UI::View(
                TembraCheckLabelRow(blockOnly, LocalizedKey{"transcript.assign.scope.block", {}}))
                .padding(UI::EdgeInsets::horizontal(8))
                .tag("personPickerScopeBlock"));
    }
    for (auto& piece : detail::voiceActions(theme, model, offersBlock)) {
        content.push_back(std::move(piece));
    }

    UI::AccessibilityInfo info;
    info.label = Strings::localized({"transcript.assign.title", {}});
    return tembraPopoverCard(UI::VStack(UI::HorizontalAlignment::leading, 4, std::move(content)),
                             width, padding)
        .accessibility(info)
        .tag("personPicker");
}

UI::View PersonPickerSearchField::body(UI::Context&) const {
    auto field = model;
    UI::Binding<std::string> query{[field] { return field->query.get(); },
                                   [field](std::string text) { field->setQuery(std::move(text)); }};
    return UI::View(TembraTextField(LocalizedKey{"transcript.assign.search", {}}, std::move(query)))
        .tag("personPickerSearch");
}

bool SpeakerAssignAnchorModifier::isPresented() const {
    const auto& open = model->anchor.get();
    return open && *open == anchor;
}

UI::View SpeakerAssignAnchorModifier::body(UI::Context&) const {
    // Read in the body so the label follows the model's anchor.
    const bool open = isPresented();
    auto held = model;
    UI::Binding<bool> presented{
        [open] { return open; },
        [held](bool show) {
            // Only the model opens the picker; the host's dismissal ends
            // the assignment without animation.
            if (show)
                return;
            UI::withTransaction({true, std::nullopt}, [&] { held->endAssignment(); });
        }};
    return anchoredPanel(label, std::move(presented), TembraAnchoredPanelLayout::Edge::bottom, 4,
                         std::nullopt, [held] { return UI::View(PersonPicker(held)); });
}

UI::View speakerAssignAnchor(UI::View label, const std::shared_ptr<SpeakerAssignmentModel>& model,
                             SpeakerAssignAnchor anchor) {
    if (!model) {
        return label;
    }
    return SpeakerAssignAnchorModifier(model, std::move(anchor), std::move(label));
}

}  // namespace TembraDesignSystem
