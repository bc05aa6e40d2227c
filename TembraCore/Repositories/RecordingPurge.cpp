#include <map>
#include <set>

#include "TembraCore/Repositories/RecordingCascadeSteps.h"
#include "TembraCore/Repositories/TableBindings.h"

namespace TembraCore {

namespace {

constexpr std::string_view summaryIndex = "summary_fts";

std::vector<std::string> distinctInOrder(const std::vector<std::string>& ids) {
    std::vector<std::string> distinct;
    std::set<std::string> seen;
    for (const auto& id : ids)
        if (seen.insert(id).second)
            distinct.push_back(id);
    return distinct;
}

Async::Task<std::vector<std::string>> nothingPurged() {
    co_return std::vector<std::string>();
}

}  // namespace

namespace SubSpeakerMint {

std::string mint() {
    return std::string(prefix) + UUIDv7::make().text();
}

bool isMinted(std::string_view subSpeakerId) {
    return subSpeakerId.starts_with(prefix);
}

}  // namespace SubSpeakerMint

std::optional<Transcription> TranscriptionRepository::hardDeleteRecording(const std::string& id,
                                                                          SQLite::Connection& db) {
    auto recording = fetchRecord(db, "SELECT * FROM transcriptions WHERE id = ?", {id});
    if (!recording)
        return std::nullopt;
    if (!recording->deletedAt)
        throw TembraDatabaseError(TembraDatabaseError::Kind::invariantViolation);
    // The external-content index drops an entry only given the text it was built from.
    const std::string segments(TranscriptSegmentRepository::searchIndexTable);
    for (const auto& row : db.fetchAll(
             "SELECT rowid, text FROM transcript_segments WHERE transcription_id = ?", {id}))
        db.execute(
            "INSERT INTO " + segments + "(" + segments + ", rowid, text) VALUES('delete', ?, ?)",
            {row.integer("rowid"), row.optionalText("text").value_or("")});
    db.execute("DELETE FROM transcript_segments WHERE transcription_id = ?", {id});
    db.execute("    DELETE FROM " + std::string(summaryIndex) +
                   "\n    WHERE rowid IN (SELECT rowid FROM summaries WHERE transcription_id = ?)",
               {id});
    db.execute("DELETE FROM summaries WHERE transcription_id = ?", {id});
    const auto itemIds = db.fetchAll(
        "    SELECT id FROM action_items\n"
        "    WHERE transcription_id = ? AND deleted_at IS NOT NULL\n"
        "      AND deleted_source IN (" +
            placeholders(3) + ")",
        {id, std::string(rawValue(ActionItemTombstoneSource::meetingDelete)),
         std::string(rawValue(ActionItemTombstoneSource::regeneration)),
         std::string(rawValue(ActionItemTombstoneSource::retention))});
    for (const auto& row : itemIds) {
        const auto itemId = row.text("id");
        const auto item = db.fetchOne("SELECT * FROM action_items WHERE id = ?", {itemId});
        if (!item)
            continue;
        if (!ActionItem::fromRow(*item).deletedAt)
            throw TembraDatabaseError(TembraDatabaseError::Kind::invariantViolation);
        db.execute("DELETE FROM action_items WHERE id = ?", {itemId});
    }
    db.execute("DELETE FROM person_participations WHERE transcription_id = ?", {id});
    db.execute("DELETE FROM speaker_attributions WHERE transcription_id = ?", {id});
    db.execute("DELETE FROM transcriptions WHERE id = ?", {id});
    return recording;
}

Async::Task<std::vector<std::string>> TranscriptionRepository::purgeRecordingsAsync(
    std::vector<std::string> ids) {
    auto distinct = distinctInOrder(ids);
    if (distinct.empty())
        return nothingPurged();
    return writeAsync(MutationOp::delete_,
                      [distinct = std::move(distinct)](SQLite::Connection& db) {
                          std::vector<std::string> purged;
                          for (const auto& id : distinct)
                              if (hardDeleteRecording(id, db))
                                  purged.push_back(id);
                          return purged;
                      });
}

Async::Task<std::vector<std::string>> TranscriptionRepository::purgeTrashedAsync(
    RecordingTrashScope scope) {
    return writeAsync(MutationOp::delete_, [scope](SQLite::Connection& db) {
        std::vector<std::string> purged;
        for (const auto& row :
             db.fetchAll("    SELECT t.id FROM transcriptions t WHERE " + sqlPredicate(scope))) {
            auto id = row.text("id");
            if (hardDeleteRecording(id, db))
                purged.push_back(std::move(id));
        }
        return purged;
    });
}

Async::Task<void> TranscriptionRepository::purgeRecordingAsync(std::string id) {
    return writeAsync(MutationOp::delete_, [id = std::move(id)](SQLite::Connection& db) {
        hardDeleteRecording(id, db);
    });
}

std::string TranscriptSegmentRepository::reclusterSubSpeakers(
    const std::string& transcriptionId, const std::vector<std::string>& segmentIds) {
    const auto ids = distinctInOrder(segmentIds);
    if (ids.empty())
        throw TembraDatabaseError(TembraDatabaseError::Kind::invariantViolation);
    const auto minted = SubSpeakerMint::mint();
    // The reads happen inside the write, so no segment can change between check and write, and a
    // failure of any row rolls back every row: a voice is never left half split.
    const auto written = write(MutationOp::update, [&](SQLite::Connection& db) {
        std::map<std::string, TranscriptSegment> live;
        for (std::size_t start = 0; start < ids.size(); start += idBatchSize) {
            const auto end = std::min(ids.size(), start + idBatchSize);
            std::vector<SQLite::Value> batch(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                             ids.begin() + static_cast<std::ptrdiff_t>(end));
            const auto sql = "SELECT * FROM transcript_segments WHERE id IN (" +
                             placeholders(batch.size()) + ") AND deleted_at IS NULL";
            for (auto& segment : fetchRecords(db, sql, SQLite::Arguments(std::move(batch))))
                live.emplace(segment.id, std::move(segment));
        }
        std::vector<TranscriptSegment> segments;
        for (const auto& id : ids) {
            const auto found = live.find(id);
            if (found == live.end())
                throw TembraDatabaseError(TembraDatabaseError::Kind::notFound);
            if (found->second.transcriptionId != transcriptionId)
                throw TembraDatabaseError(TembraDatabaseError::Kind::invariantViolation);
            segments.push_back(found->second);
        }
        for (auto& segment : segments) {
            segment.subSpeakerId = minted;
            persist(segment, db);
        }
        return segments.size();
    });
    log().info("transcript_segments recluster minted=" + minted +
               " rows=" + std::to_string(written));
    return minted;
}

}  // namespace TembraCore
