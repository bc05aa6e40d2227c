#include "TembraDesignSystem/LiveRecording/NowLineDuet.h"

#include <QString>
#include <algorithm>
#include <utility>
#include <vector>

#include "Platform/Async/Cancellation.h"
#include "Platform/Async/Clock.h"
#include "Platform/Async/Executor.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Transcription/SubSpeakerResolving.h"
#include "TembraDesignSystem/Components/Avatar.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/LiveFeed/SpeakerDisplay.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"
#include "TembraDesignSystem/Theme/Tokens.h"

namespace TembraDesignSystem {

namespace now_line_duet_detail {

using TembraCore::Speaker;

// The silence timer: one task at a time, restarted whenever the interim map turns empty or not.
struct SilenceTimer {
    std::optional<Async::TaskHandle<void>> task;
    std::optional<bool> key;  // whether the map was empty when the running task started

    ~SilenceTimer() { cancel(); }
    void cancel() {
        if (task) {
            task->cancel();
        }
        task.reset();
    }
};

Async::Task<void> waitForSilence(Async::Clock& clock, Async::Clock::Instant deadline,
                                 UI::Binding<bool> showsListening) {
    bool cancelled = false;
    try {
        co_await Async::sleepUntil(clock, deadline);
    } catch (const Async::CancellationError&) {
        cancelled = true;
    }
    if (!cancelled) {
        showsListening.set(true);
    }
}

void restart(const std::shared_ptr<SilenceTimer>& timer, bool empty, Async::Clock& clock,
             std::chrono::nanoseconds delay, const UI::Binding<bool>& showsListening) {
    if (timer->key == empty) {
        return;
    }
    timer->cancel();
    timer->key = empty;
    if (!empty) {
        showsListening.set(false);
        return;
    }
    Async::Clock* sleepClock = &clock;
    const Async::Clock::Instant deadline = clock.now() + delay;
    timer->task =
        Async::spawn(Async::MainActor::executor(), [sleepClock, deadline, showsListening] {
            return waitForSilence(*sleepClock, deadline, showsListening);
        });
}

const TembraCore::FeedRow* latestRow(const std::vector<TembraCore::FeedRow>& rows,
                                     Speaker speaker) {
    const auto found = std::find_if(rows.rbegin(), rows.rend(),
                                    [speaker](const auto& row) { return row.speaker == speaker; });
    return found == rows.rend() ? nullptr : &*found;
}

}  // namespace now_line_duet_detail

NowLineDuet::Card NowLineDuet::card(TembraCore::Speaker speaker, bool showsListening) const {
    const auto& interim = interimModel->interim.get();
    const CardBody idle = showsListening ? CardBody::listening() : CardBody::quiet();
    Card result;
    result.speaker = speaker;
    if (const auto line = interim.find(speaker); line != interim.end()) {
        result.subSpeakerId = line->second.subSpeakerId;
        result.subSpeakerPending = line->second.subSpeakerPending;
        if (isPaused) {
            result.body = CardBody::paused();
        } else if (!line->second.text.empty()) {
            result.body = CardBody::hypothesis(line->second.stableText, line->second.volatileText);
        } else {
            result.body = idle;
        }
        return result;
    }
    if (const auto* row = now_line_duet_detail::latestRow(feedModel->rows.get(), speaker)) {
        result.subSpeakerId = row->subSpeakerId;
        result.subSpeakerPending = row->subSpeakerPending;
    }
    result.body = isPaused ? CardBody::paused() : idle;
    return result;
}

std::optional<std::string> NowLineDuet::resolvedName(const Card& card) const {
    if (card.subSpeakerId && assignment) {
        const auto& labels = assignment->assignedLabels.get();
        if (const auto label = labels.find(*card.subSpeakerId); label != labels.end()) {
            return label->second;
        }
    }
    if (card.speaker == TembraCore::Speaker::system && feedModel->otherAttendeeCount() == 1) {
        return feedModel->otherAttendeeName();
    }
    return std::nullopt;
}

std::string NowLineDuet::hypothesisText(const std::string& stable,
                                        const std::string& volatileText) {
    if (stable.empty()) {
        return volatileText;
    }
    if (volatileText.empty()) {
        return stable;
    }
    return stable + " " + volatileText;
}

UI::View NowLineDuet::cardView(const Theme& theme, const Card& card) const {
    const auto& palette = theme.palette;
    const bool far = card.speaker == TembraCore::Speaker::system;

    std::optional<std::int64_t> ordinal;
    std::optional<std::string> personId;
    if (card.subSpeakerId) {
        std::vector<std::optional<std::string>> ids;
        for (const auto& row : feedModel->rows.get()) {
            ids.push_back(row.subSpeakerId);
        }
        ordinal = TembraCore::SubSpeakerDisplayOrder(ids).ordinal(card.subSpeakerId);
        if (assignment) {
            const auto& persons = assignment->assignedPersonIds.get();
            if (const auto found = persons.find(*card.subSpeakerId); found != persons.end()) {
                personId = found->second;
            }
        }
    }
    const std::optional<std::string> name = resolvedName(card);

    std::optional<Palette::AvatarPlate> plate;
    if (const auto tint = SpeakerDisplay::tint(card.speaker, personId, palette)) {
        plate = Palette::AvatarPlate{*tint, palette.inkInverse};
    }
    UI::Font nameFont = theme.font(10, TembraWeight::medium);
    nameFont.tracking = 0.6;
    const std::string nameText =
        SpeakerDisplay::displayName(card.speaker, SpeakerDisplay::Surface::feed, name, ordinal,
                                    card.subSpeakerPending)
            .resolved();
    std::vector<UI::View> header{
        UI::View(
            Avatar(SpeakerDisplay::initials(card.speaker, name, ordinal), Avatar::Size::sm, plate))
            .tag("duetAvatar"),
        UI::Text(QString::fromStdString(nameText).toUpper().toStdString())
            .font(nameFont)
            .foregroundColor(toColor(palette.inkSecondary))
            .lineLimit(1)
            .fixedSize()
            .tag("duetName"),
        UI::Spacer(8)};
    if (card.body.isHypothesis()) {
        header.push_back(UI::Text(Strings::localized({"live.duet.now", {}}))
                             .font(theme.font(10, TembraWeight::regular))
                             .foregroundColor(toColor(palette.inkTertiary))
                             .lineLimit(1)
                             .tag("duetNow"));
    }

    UI::View text = UI::EmptyView();
    if (const auto* words = std::get_if<CardBody::Hypothesis>(&card.body.value)) {
        // The view layer draws a text in one ink: words still wholly changing read secondary,
        // anything with settled words reads as settled.
        const bool settled = !words->stable.empty();
        text = UI::Text(hypothesisText(words->stable, words->volatile_))
                   .foregroundColor(toColor(settled ? palette.ink : palette.inkSecondary));
    } else if (std::holds_alternative<CardBody::Listening>(card.body.value)) {
        text = UI::Text(Strings::localized(
                            {far ? "live.duet.placeholder.far" : "live.duet.placeholder.you", {}}))
                   .foregroundColor(toColor(palette.inkTertiary));
    } else if (std::holds_alternative<CardBody::Paused>(card.body.value)) {
        text = UI::Text(Strings::localized({"live.duet.paused", {}}))
                   .foregroundColor(toColor(palette.inkTertiary));
    }
    text = text.font(theme.font(14, TembraWeight::regular))
               .lineLimit(2)
               .truncation(UI::TextTruncation::head)
               .frame(UI::FlexFrame{.maxWidth = UI::infinity,
                                    .maxHeight = UI::infinity,
                                    .alignment = UI::Alignment::topLeading()})
               .tag("duetBody");

    const double height = 77 * theme.scaledSize(14) / 14;
    const UI::ShapeOutline shape{UI::ShapeKind::roundedRectangle, 12};
    auto box =
        UI::VStack(UI::HorizontalAlignment::leading, 3,
                   {UI::HStack(UI::VerticalAlignment::center, 8, std::move(header)), text})
            .padding(UI::EdgeInsets{8, 16, 8, 16})
            .frame(std::nullopt, height)
            .frame(UI::FlexFrame{.maxWidth = UI::infinity, .alignment = UI::Alignment::leading()})
            .background(UI::ShapeView(shape, toColor(palette.surfaceRaised)))
            .clipShape(shape)
            .overlay(UI::ShapeView(shape, std::nullopt,
                                   toColor(far ? palette.line : palette.lineStrong), 1, true));
    if (!far) {
        box = tembraElevation(box, Elevation::card, 12);
    }
    // One element for assistive technology: the speaker, then what the card shows.
    UI::AccessibilityInfo combined;
    combined.label = nameText;
    if (const auto* words = std::get_if<CardBody::Hypothesis>(&card.body.value)) {
        combined.value = hypothesisText(words->stable, words->volatile_);
    }
    return box.opacity(far ? 0.92 : 1).accessibility(combined).tag(far ? "duetFar" : "duetYou");
}

UI::View NowLineDuet::body(UI::Context& context) const {
    namespace detail = now_line_duet_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    auto showsListening = context.state<bool>("showsListening", true);
    auto timer = context.object<detail::SilenceTimer>(
        "silenceTimer", [] { return std::make_shared<detail::SilenceTimer>(); });
    Async::Clock* hostClock = context.host().clock();
    Async::Clock* clock = hostClock != nullptr ? hostClock : &Async::ContinuousClock::shared();

    const bool empty = interimModel->interim.get().empty();
    const auto delay = silenceDelay;
    auto restart = [timer, empty, clock, delay, showsListening] {
        detail::restart(timer, empty, *clock, delay, showsListening);
    };
    const Card far = card(TembraCore::Speaker::system, showsListening.get());
    const Card you = card(TembraCore::Speaker::mic, showsListening.get());
    return UI::VStack(UI::HorizontalAlignment::center, 6,
                      {cardView(theme, far), cardView(theme, you)})
        .padding(UI::EdgeInsets{12, 32, 12, 32})
        .frame(UI::FlexFrame{.maxWidth = UI::infinity})
        .overlay(UI::Rectangle(toColor(theme.palette.lineSoft)).frame(std::nullopt, 1),
                 UI::Alignment::top())
        .onAppear(restart)
        .onChange(empty ? 1 : 0, restart)
        .onDisappear([timer] {
            timer->cancel();
            timer->key.reset();
        })
        .tag("nowLineDuet");
}

}  // namespace TembraDesignSystem
