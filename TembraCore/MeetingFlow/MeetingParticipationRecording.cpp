#include "TembraCore/MeetingFlow/MeetingParticipationRecording.h"

namespace TembraCore {

Async::Task<void> InertParticipationRecorder::recordParticipation(ResolvedMeetingEvent,
                                                                  TranscriptionId) {
    co_return;
}

}  // namespace TembraCore
