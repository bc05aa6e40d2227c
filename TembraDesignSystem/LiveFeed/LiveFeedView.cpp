#include "TembraDesignSystem/LiveFeed/LiveFeedView.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "Platform/Async/Executor.h"
#include "Platform/Async/Spawn.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Transcription/SpeakerAttributionNotifying.h"
#include "TembraCore/Transcription/TranscriptWord.h"
#include "TembraDesignSystem/DesignSystemEnvironment.h"
#include "TembraDesignSystem/LiveFeed/FeedGrouping.h"
#include "TembraDesignSystem/LiveFeed/LiveFeedScrollHost.h"
#include "TembraDesignSystem/LiveFeed/PersonPicker.h"
#include "TembraDesignSystem/LiveFeed/SpeakerAssignmentModel.h"
#include "TembraDesignSystem/LiveFeed/SpeakerChip.h"
#include "TembraDesignSystem/LiveRecording/LiveFeedModel.h"
#include "TembraDesignSystem/LiveRecording/LiveInterimModel.h"
#include "TembraDesignSystem/Resources/Strings.h"
#include "TembraDesignSystem/Theme/Adapters.h"
#include "TembraDesignSystem/Theme/Theme.h"

namespace TembraDesignSystem {

namespace live_feed_view_detail {

using TembraCore::Speaker;
using Assignment = std::shared_ptr<SpeakerAssignmentModel>;

// A model handed over at construction, kept in view state so the first one given stays.
template <class T>
struct Held {
    std::shared_ptr<T> value;
};

template <class T>
std::shared_ptr<T> held(UI::Context& context, const std::string& name, std::shared_ptr<T> given) {
    return context
        .object<Held<T>>(name,
                         [&given] { return std::make_shared<Held<T>>(Held<T>{std::move(given)}); })
        ->value;
}

// Starts a main-actor task nobody waits for; `make` returns the task and holds what it needs.
template <class Make>
void startOnMain(Make make) {
    Async::spawn(Async::MainActor::executor(), std::move(make));
}

// Reloads the assignment model's names whenever a block split attributes a recording's voices
// anew, for as long as the view stays in the tree.
class AttributionsObserver {
  public:
    explicit AttributionsObserver(std::weak_ptr<SpeakerAssignmentModel> assignment)
        : token_(TembraCore::NotificationCenter::defaultCenter().addObserver(
              std::string(TembraCore::speakerAttributionsChangedNotification), nullptr,
              Async::MainActor::executor(), [assignment](const TembraCore::Notification&) {
                  if (auto model = assignment.lock()) {
                      startOnMain([model] { return model->reload(); });
                  }
              })) {}
    ~AttributionsObserver() {
        TembraCore::NotificationCenter::defaultCenter().removeObserver(token_);
    }
    AttributionsObserver(const AttributionsObserver&) = delete;
    AttributionsObserver& operator=(const AttributionsObserver&) = delete;

  private:
    TembraCore::NotificationCenter::ObserverToken token_;
};

// The set-up task of one appearance of the view.
struct SetUpTask {
    std::optional<Async::TaskHandle<void>> handle;
};

// Only a diarized far-side voice can be named, and only with an assignment model.
std::function<void()> chipTap(const Assignment& assignment, Speaker speaker,
                              const std::optional<std::string>& subSpeakerId,
                              std::optional<std::vector<std::int64_t>> sequences) {
    if (!assignment || speaker != Speaker::system || !subSpeakerId) {
        return {};
    }
    std::optional<std::int64_t> first;
    if (sequences && !sequences->empty()) {
        first = sequences->front();
    }
    return [assignment, id = *subSpeakerId, first, sequences] {
        startOnMain([assignment, id, first, sequences] {
            return assignment->beginAssignment(id, SpeakerAssignAnchor::feedChip(id, first),
                                               sequences);
        });
    };
}

std::optional<std::string> chipName(const LiveFeedModel& feed, const Assignment& assignment,
                                    Speaker speaker,
                                    const std::optional<std::string>& subSpeakerId) {
    if (subSpeakerId && assignment) {
        const auto& labels = assignment->assignedLabels.peek();
        if (const auto found = labels.find(*subSpeakerId); found != labels.end()) {
            return found->second;
        }
    }
    if (speaker == Speaker::system && feed.otherAttendeeCount() == 1) {
        return feed.otherAttendeeName();
    }
    return std::nullopt;
}

std::optional<std::string> assignedPersonId(const Assignment& assignment,
                                            const std::optional<std::string>& subSpeakerId) {
    if (!assignment || !subSpeakerId) {
        return std::nullopt;
    }
    const auto& ids = assignment->assignedPersonIds.peek();
    const auto found = ids.find(*subSpeakerId);
    return found != ids.end() ? std::optional<std::string>(found->second) : std::nullopt;
}

// The chip heads the text column: the picker hangs from it when the voice has a label.
UI::View placedChip(SpeakerChip chip, const Assignment& assignment,
                    std::optional<std::int64_t> turnSequence) {
    UI::View view(chip);
    if (assignment && chip.subSpeakerId) {
        view = speakerAssignAnchor(std::move(view), assignment,
                                   SpeakerAssignAnchor::feedChip(*chip.subSpeakerId, turnSequence));
    }
    return view.padding(UI::EdgeInsets{0, LiveFeedView::timestampColumnWidth, 0, 0});
}

UI::View timestamp(const Theme& theme, std::optional<std::int64_t> offsetMs) {
    if (!offsetMs) {
        return UI::Fill(toColor(TokenColor::clear()));
    }
    return UI::Text(LiveFeedView::timestampText(*offsetMs))
        .font(theme.tabularFont(11, TembraWeight::regular))
        .foregroundColor(toColor(theme.palette.inkTertiary))
        .opacity(0.75)
        .padding(UI::EdgeInsets{3, 4, 0, 0})
        .tag("liveFeedTimestamp");
}

UI::View lineRow(const Theme& theme, const std::string& text, std::optional<std::int64_t> offsetMs,
                 bool isFinal) {
    UI::FlexFrame fill;
    fill.maxWidth = std::numeric_limits<double>::infinity();
    fill.alignment = UI::Alignment::topLeading();
    return UI::HStack(
        UI::VerticalAlignment::top, 0,
        {timestamp(theme, offsetMs)
             .frame(LiveFeedView::timestampColumnWidth, std::nullopt, UI::Alignment::topLeading()),
         UI::Text(text)
             .font(theme.font(14, TembraWeight::regular))
             .lineSpacing(8.68)
             .foregroundColor(toColor(isFinal ? theme.palette.ink : theme.palette.inkTertiary))
             .frame(fill)
             .tag(isFinal ? "liveFeedLine" : "liveFeedInterimLine")});
}

UI::View fullWidth(UI::View view) {
    UI::FlexFrame fill;
    fill.maxWidth = std::numeric_limits<double>::infinity();
    fill.alignment = UI::Alignment::leading();
    return view.frame(fill);
}

UI::View turnRow(const Theme& theme, const LiveFeedModel& feed, const Assignment& assignment,
                 const FeedTurn& turn) {
    const auto sequences = turn.sequences();
    const std::optional<std::int64_t> first =
        sequences.empty() ? std::nullopt : std::optional<std::int64_t>(sequences.front());
    SpeakerChip chip(turn.speaker, turn.subSpeakerId, turn.subSpeakerOrdinal,
                     chipName(feed, assignment, turn.speaker, turn.subSpeakerId),
                     assignedPersonId(assignment, turn.subSpeakerId), turn.isPending,
                     SpeakerChip::Variant::feed,
                     chipTap(assignment, turn.speaker, turn.subSpeakerId, sequences));
    std::vector<UI::View> children{placedChip(std::move(chip), assignment, first)};
    for (const FeedLine& line : turn.lines) {
        children.push_back(lineRow(theme, line.text, line.startOffsetMs, true));
    }
    const std::size_t count = children.size();
    auto lines = UI::ForEach(
        count,
        [&turn](std::size_t i) {
            // The chip keeps a slot of its own beside the line ids.
            return i == 0 ? std::numeric_limits<std::uint64_t>::max()
                          : static_cast<std::uint64_t>(turn.lines[i - 1].id);
        },
        [children = std::move(children)](std::size_t i) { return children[i]; });
    return fullWidth(UI::VStack(UI::HorizontalAlignment::leading, 8, {lines})).tag("liveFeedTurn");
}

std::uint64_t interimIdentity(Speaker speaker) {
    return speaker == Speaker::system ? 0x696e746572696d73ULL : 0x696e746572696d6dULL;
}

UI::View interimRow(const Theme& theme, const LiveFeedModel& feed, const Assignment& assignment,
                    const InterimLine& line) {
    SpeakerChip chip(line.speaker, line.subSpeakerId, std::nullopt,
                     chipName(feed, assignment, line.speaker, line.subSpeakerId),
                     assignedPersonId(assignment, line.subSpeakerId), line.subSpeakerPending,
                     SpeakerChip::Variant::feed,
                     chipTap(assignment, line.speaker, line.subSpeakerId, std::nullopt));
    std::vector<UI::View> children{placedChip(std::move(chip), assignment, std::nullopt)};
    for (const std::string& sentence : TembraCore::TranscriptSentences::split(line.text)) {
        children.push_back(lineRow(theme, sentence, std::nullopt, false));
    }
    const char* side = line.speaker == Speaker::system ? "system" : "mic";
    return fullWidth(UI::VStack(UI::HorizontalAlignment::leading, 8, std::move(children)))
        .tag(std::string("interim.") + side);
}

UI::View listeningRow(const Theme& theme) {
    return fullWidth(UI::Text(Strings::localized({"transcript.feed.listening", {}}))
                         .font(theme.font(14, TembraWeight::regular))
                         .foregroundColor(toColor(theme.palette.inkTertiary))
                         .padding(UI::EdgeInsets{0, LiveFeedView::timestampColumnWidth, 0, 0})
                         .tag("liveFeedListening"));
}

// The interim lines by edge, each side keeping its identity; a side whose line went stays in the
// stack empty, so its row can leave with its transition.
std::optional<UI::View> interimSection(const Theme& theme, const LiveFeedModel& feed,
                                       const Assignment& assignment,
                                       const std::vector<InterimLine>& lines, bool retractingMic,
                                       bool awaitingNextSegment) {
    if (lines.empty()) {
        if (awaitingNextSegment) {
            return listeningRow(theme);
        }
        return std::nullopt;
    }
    std::vector<std::optional<UI::View>> rows;
    std::vector<Speaker> sides;
    for (const InterimLine& line : lines) {
        rows.emplace_back(interimRow(theme, feed, assignment, line));
        sides.push_back(line.speaker);
    }
    for (const Speaker speaker : TembraCore::allSpeakers) {
        if (std::find(sides.begin(), sides.end(), speaker) == sides.end()) {
            rows.emplace_back(std::nullopt);
            sides.push_back(speaker);
        }
    }
    const std::size_t count = rows.size();
    auto stack = UI::VStack(UI::HorizontalAlignment::leading, 20,
                            {UI::ForEach(
                                count, [sides](std::size_t i) { return interimIdentity(sides[i]); },
                                [rows = std::move(rows)](std::size_t i) {
                                    return UI::Transitioning(
                                        rows[i], UI::ViewTransition::fadeAndScale(0.98));
                                })});
    const auto animation = theme.reduceMotion
                               ? std::nullopt
                               : std::optional<UI::Animation>(toAnimation(Motion::easeOut, 0.12));
    return stack.animation(animation, retractingMic ? 1 : 0).tag("liveFeedInterim");
}

}  // namespace live_feed_view_detail

std::string LiveFeedView::timestampText(std::int64_t offsetMs) {
    const std::int64_t ms = std::max<std::int64_t>(0, offsetMs);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(ms / 60000),
                  static_cast<long long>((ms / 1000) % 60));
    return text;
}

UI::View LiveFeedView::body(UI::Context& context) const {
    using namespace live_feed_view_detail;
    const Theme& theme = context.environment<TembraThemeKey>();
    if (const auto& probe = context.environment<LiveFeedBodyProbeKey>()) {
        ++probe->evaluations;
    }
    const auto feed = held(context, "model", model);
    const auto lines = held(context, "interim", interim);
    const Assignment names = held(context, "assignment", assignment);

    // Read here so that every change re-evaluates the feed; the lazily built rows then peek.
    const auto rowCount = static_cast<std::int64_t>(feed->rows.get().size());
    const auto& turns = feed->turns.get();
    const bool awaiting = feed->isAwaitingNextSegment.get();
    if (names) {
        names->assignedLabels.get();
        names->assignedPersonIds.get();
        // The picker hangs from a lazily built chip, which observes nothing by itself.
        names->anchor.get();
    }
    std::optional<UI::View> interimRows;
    if (interimRegister == InterimRegister::inlined) {
        interimRows = interimSection(theme, *feed, names, lines->lines(),
                                     lines->retractingMic.get(), awaiting);
    }

    const std::size_t turnCount = turns.size();
    const std::size_t count = turnCount + (interimRows ? 1 : 0);
    auto column = UI::LazyVStack(
        UI::HorizontalAlignment::leading, 20, count,
        [feed, turnCount](std::size_t i) {
            return i < turnCount ? static_cast<std::uint64_t>(feed->turns.peek()[i].id())
                                 : std::numeric_limits<std::uint64_t>::max();
        },
        [theme, feed, names, turnCount, interimRows](std::size_t i) {
            return i < turnCount ? turnRow(theme, *feed, names, feed->turns.peek()[i])
                                 : *interimRows;
        });
    if (interimRegister == InterimRegister::inlined) {
        UI::FlexFrame narrow;
        narrow.maxWidth = inlineColumnMaxWidth;
        narrow.alignment = UI::Alignment::leading();
        column = column.frame(narrow);
    }
    column = fullWidth(column)
                 .padding(UI::EdgeInsets::horizontal(32))
                 .padding(UI::EdgeInsets::vertical(24))
                 .tag("liveFeedColumn");

    auto setUp = context.object<SetUpTask>("setUp", [] { return std::make_shared<SetUpTask>(); });
    if (names) {
        context.object<AttributionsObserver>(
            "attributionsObserver", [&] { return std::make_shared<AttributionsObserver>(names); });
    }
    const std::weak_ptr<LiveFeedModel> weakFeed = feed;
    return UI::View(LiveFeedScrollHost(rowCount, column))
        .onChange(static_cast<std::uint64_t>(rowCount),
                  [names] {
                      if (names) {
                          startOnMain([names] { return names->reloadIfTranscriptionChanged(); });
                      }
                  })
        .background(UI::Fill(toColor(theme.palette.surface)))
        .onAppear([setUp, names, weakFeed] {
            if (!names) {
                return;
            }
            setUp->handle = Async::spawn(Async::MainActor::executor(), [names, weakFeed] {
                names->setOnRecluster([weakFeed](const std::vector<std::int64_t>& sequences,
                                                 const std::string& subSpeakerId) {
                    if (auto model = weakFeed.lock()) {
                        model->reassign(sequences, subSpeakerId);
                    }
                });
                return names->reload();
            });
        })
        .onDisappear([setUp] {
            if (setUp->handle) {
                setUp->handle->cancel();
                setUp->handle.reset();
            }
        });
}

}  // namespace TembraDesignSystem
