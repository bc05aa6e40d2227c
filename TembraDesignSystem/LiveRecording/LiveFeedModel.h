#pragma once

// The final transcript rows of the live recording, in the order the transcription manager wrote
// them, with late speaker labels and the user's reassignments applied, and the turns they fold
// into. The model outlives recordings: a finished recording stays visible until the next one
// subscribes. Main actor only; build it with std::make_shared, since its reading task holds it
// weakly and ends quietly once the model is gone.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Channel.h"
#include "Platform/Async/Spawn.h"
#include "Platform/UI/Observable.h"
#include "TembraCore/Transcription/SubSpeakerResolving.h"
#include "TembraCore/Transcription/TranscriptionSession.h"
#include "TembraDesignSystem/LiveFeed/FeedGrouping.h"

namespace TembraDesignSystem {

struct LiveFeedReading;

class LiveFeedModel : public std::enable_shared_from_this<LiveFeedModel> {
  public:
    LiveFeedModel(std::optional<std::int64_t> otherAttendeeCount,
                  std::optional<std::string> otherAttendeeName);
    ~LiveFeedModel();
    LiveFeedModel(const LiveFeedModel&) = delete;
    LiveFeedModel& operator=(const LiveFeedModel&) = delete;

    // Makes `stream` (unbounded) the source of a new recording: the rows, turns and held updates
    // of the previous one go, and the previous stream no longer reaches the model.
    void subscribe(Async::Channel<TembraCore::FeedRow> stream);
    // A late diarization result. A row that already carries a label keeps it; an update whose row
    // has not arrived yet waits for it, a later update for the same row replacing it.
    void applySubSpeakerUpdate(std::int64_t sequence,
                               const TembraCore::SubSpeakerUpdate::Outcome& outcome);
    // The user moved these rows (either channel) to `subSpeakerId`; none removes their label.
    void reassign(const std::vector<std::int64_t>& sequences,
                  const std::optional<std::string>& subSpeakerId);
    // Ends reading; the rows and turns stay on screen.
    void stop();
    void replaceRows(std::vector<TembraCore::FeedRow> newRows, bool isAwaitingNextSegment);

    UI::Published<std::vector<TembraCore::FeedRow>> rows;
    UI::Published<std::vector<FeedTurn>> turns;
    // True from construction until the first row of any recording arrives.
    UI::Published<bool> isAwaitingNextSegment{true};
    // Outcomes that arrived before their row, by row sequence.
    UI::Published<std::map<std::int64_t, TembraCore::SubSpeakerUpdate::Outcome>> earlyUpdates;

    const FeedGrouping::Fold& fold() const { return fold_; }
    bool isSubscribed() const { return subscription_.has_value(); }
    const std::optional<std::int64_t>& otherAttendeeCount() const { return otherAttendeeCount_; }
    const std::optional<std::string>& otherAttendeeName() const { return otherAttendeeName_; }

  private:
    friend struct LiveFeedReading;

    // One row of the stream: applies a held update, appends, ends the waiting state.
    void receive(TembraCore::FeedRow row);
    void append(TembraCore::FeedRow row);
    void rebuild();
    void cancelSubscription();

    std::optional<std::int64_t> otherAttendeeCount_;
    std::optional<std::string> otherAttendeeName_;
    std::optional<Async::TaskHandle<void>> subscription_;
    FeedGrouping::Fold fold_{FeedGrouping::liveAnonymousGapMs};
};

}  // namespace TembraDesignSystem
