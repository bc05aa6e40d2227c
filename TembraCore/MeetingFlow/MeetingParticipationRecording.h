#pragma once

#include "Platform/Async/Task.h"
#include "TembraCore/MeetingFlow/ResolvedMeetingEvent.h"
#include "TembraCore/Transcription/TranscriptionSession.h"

namespace TembraCore {

// Records who took part in a new recording of an event. Never fails: a failure is the
// recorder's to log, and the recording goes on without it.
class MeetingParticipationRecording {
  public:
    virtual ~MeetingParticipationRecording() = default;
    virtual Async::Task<void> recordParticipation(ResolvedMeetingEvent event,
                                                  TranscriptionId transcriptionId) = 0;
};

// Records nothing; for previews and flows without a person store.
class InertParticipationRecorder final : public MeetingParticipationRecording {
  public:
    Async::Task<void> recordParticipation(ResolvedMeetingEvent event,
                                          TranscriptionId transcriptionId) override;
};

}  // namespace TembraCore
