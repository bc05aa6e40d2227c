#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Platform/Async/Task.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/MeetingFlow/MeetingFlowPorts.h"

namespace TembraCore {

class TranscriptionRepository;
class ActionItemRepository;
class CalendarEventRepository;

// The titles recordings get when nobody named them.
namespace MeetingDefaultTitle {
inline constexpr std::string_view quickRecording = "Quick recording";
inline constexpr std::string_view importedTranscript = "Imported transcript";
// Absent, blank, or exactly one of the two defaults once trimmed.
bool isDefault(const std::optional<std::string>& title);
}  // namespace MeetingDefaultTitle

class MeetingEditError : public std::runtime_error {
  public:
    enum class Kind {
        emptyTitle,
        transcriptionNotFound,
        eventNotFound,
        alreadyLinked,
        notARealEvent
    };
    explicit MeetingEditError(Kind kind);
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

// The user's edits of a stored recording: rename, link to a calendar event, trash and restore,
// keeping the recording's virtual event consistent. Holds no state between calls.
class MeetingEditor {
  public:
    MeetingEditor(std::shared_ptr<TranscriptionRepository> transcriptions,
                  std::shared_ptr<ActionItemRepository> actionItems,
                  std::shared_ptr<CalendarEventRepository> events,
                  std::shared_ptr<MeetingEventResolving> resolver,
                  std::shared_ptr<MeetingParticipationRecording> participationRecorder,
                  std::shared_ptr<MeetingDeletionNotifying> deletionNotifier,
                  std::function<std::int64_t()> nowMs);

    Async::Task<void> rename(std::string transcriptionId, std::string title);
    Async::Task<void> attach(std::string transcriptionId, CalendarEventRef event);
    // `keepItems`: the recording's action items stay alive.
    Async::Task<void> deleteRecording(std::string transcriptionId, bool keepItems);
    Async::Task<void> restoreRecording(std::string transcriptionId);

  private:
    // Drops its own errors: a failed removal never fails the edit around it.
    void removeOrphanedVirtualEvent(const std::optional<std::string>& eventId) const;
    std::int64_t pendingCountOrZero() const;

    std::shared_ptr<TranscriptionRepository> transcriptions_;
    std::shared_ptr<ActionItemRepository> actionItems_;
    std::shared_ptr<CalendarEventRepository> events_;
    std::shared_ptr<MeetingEventResolving> resolver_;
    std::shared_ptr<MeetingParticipationRecording> participationRecorder_;
    std::shared_ptr<MeetingDeletionNotifying> deletionNotifier_;
    std::function<std::int64_t()> nowMs_;  // wall clock, ms since 1970 UTC
    TembraLogger log_;
};

}  // namespace TembraCore
