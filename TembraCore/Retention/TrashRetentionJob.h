#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Async/Actor.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Retention/RetentionSettings.h"

namespace TembraCore {

class ActionItemRepository;
class NoteRepository;
class TranscriptionRepository;

// Empties the trash by age: recordings, action items and notes the user deleted more than the
// trash window ago are removed for good, at most 500 of each kind per pass, oldest deletion first.
// What retention retired or what left with its recording or notebook is never selected here.
// A pass never throws.
class TrashRetentionJob final : public Async::Actor {
  public:
    struct Result {
        std::int64_t purged = 0;  // action items
        std::int64_t failed = 0;  // action items
        std::int64_t notesPurged = 0;
        std::int64_t notesFailed = 0;
        std::int64_t recordingsPurged = 0;
        std::int64_t recordingsFailed = 0;

        static const Result zero;

        bool operator==(const Result&) const = default;
    };

    // What the purge of one kind did.
    struct KindCounts {
        std::int64_t purged = 0;
        std::int64_t failed = 0;

        bool operator==(const KindCounts&) const = default;
    };

    static constexpr std::int64_t dayMs = 86'400'000;
    static constexpr std::int64_t batchLimit = 500;  // rows of each kind per pass

    // `attachmentsDirectory`: the account's "notes-attachments" folder.
    TrashRetentionJob(RetentionSettings retention,
                      std::shared_ptr<ActionItemRepository> actionItems,
                      std::shared_ptr<NoteRepository> notes,
                      std::filesystem::path attachmentsDirectory,
                      std::shared_ptr<TranscriptionRepository> transcriptions);

    // `nowMs`: ms since 1970 UTC, rounded down.
    Async::Task<Result> run(std::int64_t nowMs);

    Async::Task<KindCounts> purgeRecordings(std::int64_t cutoffMs);
    Async::Task<KindCounts> purgeActionItems(std::int64_t cutoffMs);
    Async::Task<KindCounts> purgeNotes(std::int64_t cutoffMs);

  private:
    RetentionSettings retention_;
    std::shared_ptr<ActionItemRepository> actionItems_;
    std::shared_ptr<NoteRepository> notes_;
    std::filesystem::path attachmentsDirectory_;
    std::shared_ptr<TranscriptionRepository> transcriptions_;
    TembraLogger log_{"consent"};
};

}  // namespace TembraCore
