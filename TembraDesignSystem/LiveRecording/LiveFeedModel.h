#pragma once

// The final transcript rows of the live recording, in the order the transcription manager wrote
// them, with late speaker labels applied. Main actor only; build it with std::make_shared, since
// its subscription holds it weakly.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Async/Channel.h"
#include "Platform/Async/Spawn.h"
#include "Platform/UI/Observable.h"
#include "TembraCore/Transcription/SubSpeakerResolving.h"
#include "TembraCore/Transcription/TranscriptionSession.h"

namespace TembraDesignSystem {

class LiveFeedModel : public std::enable_shared_from_this<LiveFeedModel> {
  public:
    LiveFeedModel(std::int64_t otherAttendeeCount, std::optional<std::string> otherAttendeeName);
    ~LiveFeedModel();
    LiveFeedModel(const LiveFeedModel&) = delete;
    LiveFeedModel& operator=(const LiveFeedModel&) = delete;

    // Replaces the previous subscription and rows; the rows arrive on the main actor.
    void subscribe(Async::Channel<TembraCore::FeedRow> rows);
    // A late label for a row already shown; an unknown sequence changes nothing.
    void apply(const TembraCore::SubSpeakerUpdate& update);
    // Ends the subscription and empties the rows.
    void reset();

    UI::Published<std::vector<TembraCore::FeedRow>> rows;
    std::int64_t otherAttendeeCount() const { return otherAttendeeCount_; }
    const std::optional<std::string>& otherAttendeeName() const { return otherAttendeeName_; }

  private:
    void append(TembraCore::FeedRow row);
    void cancelSubscription();

    std::int64_t otherAttendeeCount_;
    std::optional<std::string> otherAttendeeName_;
    std::optional<Async::TaskHandle<void>> subscription_;
};

}  // namespace TembraDesignSystem
