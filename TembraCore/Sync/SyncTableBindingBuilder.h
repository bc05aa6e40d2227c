#pragma once

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TembraCore/Models/RecordCoding.h"
#include "TembraCore/Repositories/SyncedRepository.h"
#include "TembraCore/Sync/RecordMapper.h"
#include "TembraCore/Sync/SyncError.h"
#include "TembraCore/Sync/SyncTableRegistry.h"

namespace TembraCore::SyncTableBindingFactory {

// The record of the binding's own type, or SyncError::permanent with `what` and the table name.
template <UserOwnedRecord Record>
const Record& expectRecord(const AnyUserOwnedRecord& row, const std::string& what) {
    const Record* record = row.as<Record>();
    if (!record)
        throw SyncError::permanent(what + " type mismatch for " +
                                   std::string(Record::databaseTableName));
    return *record;
}

// A cloud record as a row of `Record`, read strictly through the record's own coded form.
template <UserOwnedRecord Record>
Record decodeSyncRecord(const SyncRecord& cloudRecord) {
    const std::string table(Record::databaseTableName);
    const auto payload = RecordMapper::payloadJSON(cloudRecord);
    try {
        return decodeRecord<Record>(payload);
    } catch (const std::exception&) {
        throw SyncError::permanent("decode failed for " + table);
    }
}

// One table's binding over its repository: every closure captures the repository, except
// `decode`, which reads no database.
template <UserOwnedRecord Record>
SyncTableBinding binding(std::shared_ptr<SyncedRepository<Record>> repository,
                         std::optional<SyncNaturalKeyBinding> naturalKey) {
    const std::string table(Record::databaseTableName);
    SyncTableBinding out;
    out.tableName = table;
    out.recordType = table;
    out.decode = [](const SyncRecord& record) -> AnyUserOwnedRecord {
        return decodeSyncRecord<Record>(record);
    };
    out.fetchLocalAny = [repository](const std::string& id) -> std::optional<AnyUserOwnedRecord> {
        auto row = repository->fetchIncludingDeleted(id);
        if (!row)
            return std::nullopt;
        return AnyUserOwnedRecord(std::move(*row));
    };
    out.applyRemote = [repository](const AnyUserOwnedRecord& row) {
        repository->applyRemote(expectRecord<Record>(row, "apply-remote"), false);
    };
    out.applyResolvedWinner = [repository](const AnyUserOwnedRecord& row) {
        repository->applyRemote(expectRecord<Record>(row, "resolved-winner"), true);
    };
    out.enumerateAll = [repository](const std::optional<std::string>& afterId, std::int64_t limit) {
        std::vector<SyncSeedRow> seeds;
        if (limit <= 0)
            return seeds;
        const auto rows = repository->page(afterId, std::min(limit, maxEnumerationPage));
        seeds.reserve(rows.size());
        for (const auto& row : rows)
            seeds.push_back({row.id, syncPayloadJSON(row), row.deletedAt.has_value()});
        return seeds;
    };
    out.naturalKey = std::move(naturalKey);
    out.applyResolvedGroup = [repository](const std::vector<AnyUserOwnedRecord>& rows) {
        std::vector<Record> records;
        records.reserve(rows.size());
        bool anyLive = false;
        for (const auto& row : rows) {
            records.push_back(expectRecord<Record>(row, "resolved-winner"));
            anyLive = anyLive || !records.back().deletedAt;
        }
        if (records.empty())
            return;
        repository->write(
            anyLive ? MutationOp::update : MutationOp::softDelete, [&](SQLite::Connection& db) {
                for (auto& record : records) {
                    const auto op = record.deletedAt ? MutationOp::softDelete : MutationOp::update;
                    repository->writeRemoteRow(record, db);
                    repository->enqueue(record, op, db);
                    repository->log().debug(repository->tableName() + " resolved-winner id=" +
                                            record.id + " v=" + std::to_string(record.version));
                }
            });
    };
    return out;
}

}  // namespace TembraCore::SyncTableBindingFactory
