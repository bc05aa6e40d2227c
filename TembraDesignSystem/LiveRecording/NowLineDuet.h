#pragma once

// What is being said right now on each leg of a recording: two stacked cards, the far side above
// and the user below, each naming its speaker and showing the leg's interim words while they form.
// An idle leg shows a listening placeholder once both legs have been silent for a while, and stays
// empty while the other leg speaks; pausing shows a paused note on both.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "Platform/UI/View.h"
#include "TembraCore/Transcription/TranscriptionSession.h"
#include "TembraDesignSystem/LiveFeed/SpeakerAssignmentModel.h"
#include "TembraDesignSystem/LiveRecording/LiveFeedModel.h"
#include "TembraDesignSystem/LiveRecording/LiveInterimModel.h"

namespace TembraDesignSystem {

struct NowLineDuet final : UI::CompositeView {
    struct CardBody {
        struct Hypothesis {
            std::string stable;     // settled words
            std::string volatile_;  // words that may still change
            bool operator==(const Hypothesis&) const = default;
        };
        struct Quiet {
            bool operator==(const Quiet&) const = default;
        };
        struct Listening {
            bool operator==(const Listening&) const = default;
        };
        struct Paused {
            bool operator==(const Paused&) const = default;
        };
        std::variant<Hypothesis, Quiet, Listening, Paused> value;

        static CardBody hypothesis(std::string stable, std::string volatileText) {
            return {Hypothesis{std::move(stable), std::move(volatileText)}};
        }
        static CardBody quiet() { return {Quiet{}}; }
        static CardBody listening() { return {Listening{}}; }
        static CardBody paused() { return {Paused{}}; }
        bool isHypothesis() const { return std::holds_alternative<Hypothesis>(value); }
        bool operator==(const CardBody&) const = default;
    };

    struct Card {
        TembraCore::Speaker speaker = TembraCore::Speaker::system;
        std::optional<std::string> subSpeakerId;
        bool subSpeakerPending = false;
        CardBody body;
        bool operator==(const Card&) const = default;
    };

    // The wait the meeting flow gives the duet before idle cards show their placeholders.
    static constexpr std::chrono::seconds defaultSilenceDelay{3};

    NowLineDuet(std::shared_ptr<LiveInterimModel> interimModel,
                std::shared_ptr<LiveFeedModel> feedModel,
                std::shared_ptr<SpeakerAssignmentModel> assignment, bool isPaused,
                std::chrono::nanoseconds silenceDelay)
        : interimModel(std::move(interimModel)),
          feedModel(std::move(feedModel)),
          assignment(std::move(assignment)),
          isPaused(isPaused),
          silenceDelay(silenceDelay) {}

    std::shared_ptr<LiveInterimModel> interimModel;
    std::shared_ptr<LiveFeedModel> feedModel;
    std::shared_ptr<SpeakerAssignmentModel> assignment;  // none: no assigned names
    bool isPaused;
    std::chrono::nanoseconds silenceDelay;  // on the view host's clock

    // The card of one leg from the models as they stand; reading observes the interim map and
    // the feed rows.
    Card card(TembraCore::Speaker speaker, bool showsListening) const;
    // The name over a card: its voice's assigned label, else on the far side the meeting's only
    // other attendee.
    std::optional<std::string> resolvedName(const Card& card) const;
    // The settled and the changing words, joined by one space when both are there.
    static std::string hypothesisText(const std::string& stable, const std::string& volatileText);

    UI::View body(UI::Context& context) const override;

  private:
    UI::View cardView(const class Theme& theme, const Card& card) const;
};

}  // namespace TembraDesignSystem
