#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Models/SpeakerRecords.h"
#include "TembraCore/Repositories/SyncedRepository.h"

namespace TembraCore {

extern template class BaseRepository<SpeakerAttribution>;
extern template class SyncedRepository<SpeakerAttribution>;
extern template class BaseRepository<KnownSpeaker>;

// Which person each voice of a recording is; user data, synced.
class SpeakerAttributionRepository : public SyncedRepository<SpeakerAttribution> {
  public:
    using SyncedRepository::SyncedRepository;

    // The live attribution of one voice of a recording.
    std::optional<SpeakerAttribution> attribution(const std::string& transcriptionId,
                                                  const std::string& subSpeakerId);
    // Every live attribution of a recording, in no particular order.
    std::vector<SpeakerAttribution> attributions(const std::string& transcriptionId);

    // Names the person of a voice: updates the voice's live row, or creates one. No person keeps
    // the row and clears the link.
    SpeakerAttribution assign(const std::string& transcriptionId, const std::string& subSpeakerId,
                              const std::optional<std::string>& personId);
};

// The account's stored voiceprints: a local table without envelope, so rows are removed for good
// and never synced.
class KnownSpeakerRepository : public BaseRepository<KnownSpeaker> {
  public:
    using BaseRepository::BaseRepository;
    // Every write is allowed and audited; telemetry goes nowhere.
    KnownSpeakerRepository(std::shared_ptr<SQLite::Pool> pool, IdentityContext identity);

    // Stores the voiceprint: an empty id gets a new one and a creation time; every save stamps
    // `updatedAtMs`. Returns it as stored.
    KnownSpeaker insert(KnownSpeaker speaker) override;
    // Oldest first.
    std::vector<KnownSpeaker> all();
    std::int64_t count();

    // Removes every voiceprint in one write; returns how many there were.
    std::int64_t deleteAll();
    // The same inside a write the caller holds (the delete-all-data job).
    static std::int64_t deleteAll(SQLite::Connection& db);
};

}  // namespace TembraCore
