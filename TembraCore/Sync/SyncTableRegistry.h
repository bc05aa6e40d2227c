#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "TembraCore/Sync/AnyUserOwnedRecord.h"
#include "TembraCore/Sync/SyncRecord.h"

namespace TembraCore {

// One row as the seeder queues it.
struct SyncSeedRow {
    std::string id;
    std::string payloadJSON;  // the outbox payload of the row
    bool isTombstone = false;

    bool operator==(const SyncSeedRow&) const = default;
};

// The natural key of a table whose rows mean the same thing when certain columns agree: two
// devices may create both before either sees the other's.
struct SyncNaturalKeyBinding {
    // The row's key; nothing when it has none or is of another table.
    std::function<std::optional<std::string>(const AnyUserOwnedRecord&)> keyOf;
    // The live rows carrying the key, by ascending id.
    std::function<std::vector<AnyUserOwnedRecord>(const std::string& key)> fetchLiveByKey;
    // Every key more than one live row carries.
    std::function<std::vector<std::string>()> duplicateKeys;
    // The table's own merge of twins into a survivor; empty for all tables but persons.
    std::function<void(const AnyUserOwnedRecord& survivor,
                       const std::vector<AnyUserOwnedRecord>& twins)>
        mergeTwin;
};

// What the sync machinery knows of one synced table. Each write opens its own transaction; a row
// of another table's record type is refused with SyncError::permanent before anything is written.
struct SyncTableBinding {
    std::string tableName;
    std::string recordType;  // equal to the table name
    // A cloud record to a row; reads no database.
    std::function<AnyUserOwnedRecord(const SyncRecord&)> decode;
    // The row with that id, live or soft-deleted.
    std::function<std::optional<AnyUserOwnedRecord>(const std::string& id)> fetchLocalAny;
    // Stores a row as received; queues nothing for it.
    std::function<void(const AnyUserOwnedRecord&)> applyRemote;
    // Stores a locally resolved row and queues it, so the other devices receive it.
    std::function<void(const AnyUserOwnedRecord&)> applyResolvedWinner;
    // One keyset page of every row, soft-deleted ones included, ids ascending byte-wise after
    // `afterId`; at most `limit` rows (see SyncTableBindingFactory::maxEnumerationPage).
    std::function<std::vector<SyncSeedRow>(const std::optional<std::string>& afterId,
                                           std::int64_t limit)>
        enumerateAll;
    std::optional<SyncNaturalKeyBinding> naturalKey;
    // Stores the rows of one resolved natural-key group, each queued, in one transaction in the
    // given order: a failure leaves none of them.
    std::function<void(const std::vector<AnyUserOwnedRecord>&)> applyResolvedGroup;
};

// The bindings of the signed-in account in table order, with the zone they sync to. Immutable.
class SyncTableRegistry {
  public:
    static constexpr std::int64_t unranked = std::numeric_limits<std::int64_t>::max();

    SyncTableRegistry(std::string zoneName, std::vector<SyncTableBinding> bindings);

    // The 23 local tables that are never synced.
    static const std::set<std::string, std::less<>>& forbiddenConfigurationTables();

    const SyncTableBinding* binding(std::string_view tableName) const;
    std::optional<std::string> tableName(std::string_view recordType) const;
    std::int64_t rank(std::string_view tableName) const;
    std::int64_t rankOfRecordType(std::string_view recordType) const;
    std::set<std::string> tableNames() const;
    // Ranked tables in table order, then unranked ones by name.
    bool ranksBefore(const std::string& a, const std::string& b) const;
    std::vector<std::string> sortedByRank(std::vector<std::string> tableNames) const;

    const std::map<std::string, SyncTableBinding, std::less<>>& bindings() const {
        return bindings_;
    }
    const std::map<std::string, std::int64_t, std::less<>>& ranksByTableName() const {
        return ranksByTableName_;
    }
    const std::map<std::string, std::int64_t, std::less<>>& ranksByRecordType() const {
        return ranksByRecordType_;
    }
    const std::string& zoneName() const { return zoneName_; }
    const std::vector<std::string>& orderedTableNames() const { return orderedTableNames_; }

  private:
    std::map<std::string, SyncTableBinding, std::less<>> bindings_;
    std::map<std::string, std::int64_t, std::less<>> ranksByTableName_;
    std::map<std::string, std::int64_t, std::less<>> ranksByRecordType_;
    std::string zoneName_;
    std::vector<std::string> orderedTableNames_;
};

}  // namespace TembraCore
