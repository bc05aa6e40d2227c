#pragma once

// The tables of an account file that hold the user's own synced records, in the one order both
// account data jobs walk: what delete-all removes is exactly what the export writes.

#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TembraCore/Repositories/SyncedRepository.h"

namespace TembraCore {

// A table's soft delete stopped partway. The rows soft-deleted before the failure stay deleted;
// `cause` is the error that stopped it, passed on unchanged.
class PartialSoftDeleteError : public std::runtime_error {
  public:
    PartialSoftDeleteError(std::string tableName, std::int64_t rowsSoftDeleted,
                           std::exception_ptr cause);

    const std::string& tableName() const { return tableName_; }
    // Rows this run really soft-deleted before the failure.
    std::int64_t rowsSoftDeleted() const { return rowsSoftDeleted_; }
    const std::exception_ptr& cause() const { return cause_; }

  private:
    std::string tableName_;
    std::int64_t rowsSoftDeleted_;
    std::exception_ptr cause_;
};

// A live row as the export writes it: its columns as one compact JSON object with sorted member
// names, NULL columns left out, the table's 0/1 flags as true/false, "/" as "\/". Throws
// std::invalid_argument for a value JSON cannot hold (a non-finite number, text that is not UTF-8).
std::string exportRowJSON(const ColumnValues& columns,
                          std::span<const std::string_view> booleanColumns);

template <PersistableModel Record>
std::string exportRowJSON(const Record& record) {
    return exportRowJSON(record.columnValues(),
                         syncPayloadBooleanColumns(Record::databaseTableName));
}

struct UserOwnedTable {
    std::string tableName;
    // Soft-deletes every live row, most recently updated first, each in its own write; returns
    // how many rows it read. A failure after some rows throws PartialSoftDeleteError; a failure
    // before any (the read or the first soft delete) passes the error on unchanged.
    std::function<std::int64_t()> softDeleteAllLive;
    // Every live row as exportRowJSON bytes, most recently updated first; throws the first error.
    std::function<std::vector<std::string>()> exportLive;

    UserOwnedTable(std::string tableName, std::function<std::int64_t()> softDeleteAllLive,
                   std::function<std::vector<std::string>()> exportLive)
        : tableName(std::move(tableName)),
          softDeleteAllLive(std::move(softDeleteAllLive)),
          exportLive(std::move(exportLive)) {}

    // Both operations share the repository, which lives as long as any copy of the entry.
    template <class Repository>
    requires std::derived_from<Repository, SyncedRepository<typename Repository::RecordType>>
    explicit UserOwnedTable(std::shared_ptr<Repository> repository)
        : tableName(Repository::RecordType::databaseTableName),
          softDeleteAllLive(
              [repository] { return softDeleteAll<typename Repository::RecordType>(*repository); }),
          exportLive(
              [repository] { return exportAll<typename Repository::RecordType>(*repository); }) {}

  private:
    template <UserOwnedRecord Record>
    static std::int64_t softDeleteAll(SyncedRepository<Record>& repository) {
        const auto rows = repository.fetchAll();
        std::int64_t done = 0;
        for (const auto& row : rows) {
            try {
                repository.softDelete(row.id);
            } catch (...) {
                if (done == 0)
                    throw;
                throw PartialSoftDeleteError(std::string(Record::databaseTableName), done,
                                             std::current_exception());
            }
            ++done;
        }
        return static_cast<std::int64_t>(rows.size());
    }

    template <UserOwnedRecord Record>
    static std::vector<std::string> exportAll(SyncedRepository<Record>& repository) {
        const auto rows = repository.fetchAll();
        std::vector<std::string> encoded;
        encoded.reserve(rows.size());
        for (const auto& row : rows)
            encoded.push_back(exportRowJSON(row));
        return encoded;
    }
};

// The 21 user-owned tables of the account behind `pool`, each over a fresh repository acting as
// `identity` with the permissive, audited policy. The note links are user-owned too but are not
// listed: neither job touches them.
std::vector<UserOwnedTable> userOwnedTables(std::shared_ptr<SQLite::Pool> pool,
                                            const IdentityContext& identity);

}  // namespace TembraCore
