#include "TembraCore/Summaries/SummaryFTS.h"

#include "TembraCore/Database/Migrations/MigrationSupport.h"

namespace TembraCore {

void reindexSummaryFTS(const std::string& summaryId, SQLite::Connection& db) {
    const auto rowid = db.fetchInteger("SELECT rowid FROM summaries WHERE id = ?", {summaryId});
    if (!rowid)
        return;
    db.execute("DELETE FROM summary_fts WHERE rowid = ?", {*rowid});
    db.execute("INSERT INTO summary_fts(rowid, search_text) SELECT s.rowid, " +
                   std::string(MigrationSupport::summarySearchTextExpression) +
                   " FROM summaries s WHERE s.rowid = ? AND s.status = 'completed' AND "
                   "s.body_json IS NOT NULL AND s.transcription_id IS NOT NULL",
               {*rowid});
}

}  // namespace TembraCore
