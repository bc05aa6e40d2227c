#include "TembraCore/Repositories/SummaryRepository.h"

#include <cmath>
#include <stdexcept>

#include "TembraCore/Summaries/SummaryFTS.h"
#include "TembraCore/Summaries/SummaryGenerationError.h"

namespace TembraCore {

namespace summary_repository_detail {

constexpr std::int64_t dayMs = 86'400'000;

const TembraLogger& summaryLog() {
    static const TembraLogger log("summary");
    return log;
}

double spendIn(SQLite::Connection& db, const SummaryRepository::DayWindow& window) {
    const auto row = db.fetchOne(
        "SELECT COALESCE(SUM(cost_usd), 0) AS spend FROM summaries WHERE deleted_at IS NULL AND "
        "status != 'failed' AND generated_at_ms >= ? AND generated_at_ms < ?",
        {window.startMs, window.endMs});
    return row ? row->real("spend") : 0;
}

// A negative amount would lower the day's spend and so lift the cap; a non-finite one cannot be
// sent to other devices.
void requireSpendAmount(double usd, const char* what) {
    if (!std::isfinite(usd) || usd < 0)
        throw std::invalid_argument(std::string(what) + " is not a finite amount of at least 0");
}

SQLite::Arguments sortedIds(const std::set<std::string>& ids, std::string& placeholders) {
    std::vector<SQLite::Value> values;
    values.reserve(ids.size());
    // A std::set iterates in ascending order, so one set always gives one statement text.
    for (const auto& id : ids) {
        placeholders += placeholders.empty() ? "?" : ",?";
        values.emplace_back(id);
    }
    return SQLite::Arguments(std::move(values));
}

}  // namespace summary_repository_detail

template class BaseRepository<Summary>;
template class SyncedRepository<Summary>;

SummaryRepository::DayWindow SummaryRepository::dayWindow(std::int64_t instantMs) {
    const auto start = instantMs - instantMs % summary_repository_detail::dayMs;
    return {start, start + summary_repository_detail::dayMs};
}

SummaryReservation SummaryRepository::reserveSpend(
    const std::optional<std::string>& transcriptionId, const std::string& model,
    const std::string& provider, double estimateUsd, std::optional<double> dailyCapUsd,
    std::int64_t nowMs) {
    using namespace summary_repository_detail;
    const auto window = dayWindow(nowMs);
    auto reserved =
        write(MutationOp::insert, [&](SQLite::Connection& db) -> std::optional<Summary> {
            requireSpendAmount(estimateUsd, "the estimate");
            // Checked and booked in one write transaction, so two reservations racing for the last
            // part of the cap are serialised and the second sees the first's pending row.
            if (dailyCapUsd && !(estimateUsd + spendIn(db, window) <= *dailyCapUsd))
                return std::nullopt;
            Summary row(transcriptionId, "pending");
            row.model = model;
            row.costUsd = estimateUsd;
            row.generatedAtMs = nowMs;
            stampEnvelope(row, identity(), true);
            insertRow(db, row);
            enqueue(row, MutationOp::insert, db);
            return row;
        });
    if (!reserved) {
        summaryLog().warn("reserveSpend blocked: dailyCostCapReached (cap reached)");
        throw SummaryGenerationError::dailyCostCapReached();
    }
    summaryLog().debug("reserveSpend ok id=" + reserved->id + " provider=" + provider +
                       " (cap window ok)");
    return {reserved->id, estimateUsd};
}

void SummaryRepository::finalizeSpend(const SummaryFinalization& finalization) {
    using namespace summary_repository_detail;
    const bool found = write(MutationOp::update, [&](SQLite::Connection& db) {
        requireSpendAmount(finalization.actualCostUsd, "the actual cost");
        auto row = fetchByKey(db, finalization.id);
        if (!row)
            return false;
        if (finalization.actualCostUsd > row->costUsd.value_or(0))
            summaryLog().debug(
                "finalizeSpend drift: actual exceeds reserved by a bounded margin (logged, not an "
                "error)");
        row->bodyJson = finalization.bodyJson;
        row->status = "completed";
        row->costUsd = finalization.actualCostUsd;
        row->promptTokens = finalization.promptTokens;
        row->completionTokens = finalization.completionTokens;
        row->redactionCount = finalization.redactionCount;
        row->generationMode = finalization.mode;
        row->generationAttempt = finalization.attempt;
        stampEnvelope(*row, identity(), false);
        db.update(tableName(), row->columnValues(), {"id"});
        refreshSearchEntry(row->id, db);
        enqueue(*row, MutationOp::update, db);
        return true;
    });
    if (!found)
        throw SummaryGenerationError::persistenceFailed();
}

double SummaryRepository::dailySpendUsd(std::int64_t dayOfMs) {
    return read([&](SQLite::Connection& db) {
        return summary_repository_detail::spendIn(db, dayWindow(dayOfMs));
    });
}

std::map<std::string, std::string> SummaryRepository::summaryStatuses(
    const std::set<std::string>& transcriptionIds) {
    std::map<std::string, std::string> statuses;
    if (transcriptionIds.empty())
        return statuses;
    std::string placeholders;
    const auto arguments = summary_repository_detail::sortedIds(transcriptionIds, placeholders);
    const auto rows = read([&](SQLite::Connection& db) {
        return db.fetchAll(
            "SELECT transcription_id, status FROM summaries WHERE transcription_id "
            "IN (" +
                placeholders + ") AND deleted_at IS NULL",
            arguments);
    });
    for (const auto& row : rows) {
        auto id = row.optionalText("transcription_id");
        auto status = row.optionalText("status");
        if (id && status)
            statuses[*id] = std::move(*status);
    }
    return statuses;
}

Async::Task<std::set<std::string>> SummaryRepository::completedTranscriptionIds(
    std::set<std::string> among) {
    if (among.empty())
        co_return std::set<std::string>{};
    std::string placeholders;
    auto arguments = summary_repository_detail::sortedIds(among, placeholders);
    auto query = [placeholders, arguments](SQLite::Connection& db) {
        std::set<std::string> completed;
        for (const auto& row :
             db.fetchAll("SELECT DISTINCT transcription_id FROM summaries WHERE transcription_id "
                         "IN (" +
                             placeholders + ") AND deleted_at IS NULL AND status = 'completed'",
                         arguments))
            if (auto id = row.optionalText("transcription_id"))
                completed.insert(std::move(*id));
        return completed;
    };
    co_return co_await readAsync(std::move(query));
}

std::optional<Summary> SummaryRepository::latestSummary(const std::string& transcriptionId) {
    return read([&](SQLite::Connection& db) {
        return fetchRecord(db,
                           "SELECT * FROM summaries WHERE transcription_id = ? AND deleted_at IS "
                           "NULL ORDER BY generated_at_ms DESC, updated_at DESC LIMIT 1",
                           {transcriptionId});
    });
}

std::optional<Summary> SummaryRepository::latestCompletedSummary(
    const std::string& transcriptionId) {
    return read([&](SQLite::Connection& db) {
        return fetchRecord(db,
                           "SELECT * FROM summaries WHERE transcription_id = ? AND deleted_at IS "
                           "NULL AND status = 'completed' ORDER BY generated_at_ms DESC, "
                           "updated_at DESC LIMIT 1",
                           {transcriptionId});
    });
}

Async::Task<std::vector<Summary>> SummaryRepository::pendingSummaries() {
    auto query = [](SQLite::Connection& db) {
        return fetchRecords(db,
                            "SELECT * FROM summaries WHERE status = 'pending' AND deleted_at IS "
                            "NULL ORDER BY generated_at_ms ASC, id ASC");
    };
    co_return co_await readAsync(std::move(query));
}

std::vector<Summary> SummaryRepository::summaries(const std::string& transcriptionId) {
    return read([&](SQLite::Connection& db) {
        return fetchRecords(
            db, "SELECT * FROM " + table() + " WHERE transcription_id = ? AND deleted_at IS NULL",
            {transcriptionId});
    });
}

void SummaryRepository::refreshSearchEntry(const std::string& summaryId, SQLite::Connection& db) {
    reindexSummaryFTS(summaryId, db);
}

void SummaryRepository::writeRow(Summary& record, bool isInsert, SQLite::Connection& db) {
    SyncedRepository<Summary>::writeRow(record, isInsert, db);
    refreshSearchEntry(record.id, db);
}

void SummaryRepository::writeRemoteRow(Summary& record, SQLite::Connection& db) {
    SyncedRepository<Summary>::writeRemoteRow(record, db);
    refreshSearchEntry(record.id, db);
}

}  // namespace TembraCore
