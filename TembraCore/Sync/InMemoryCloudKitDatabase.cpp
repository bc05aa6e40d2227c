#include "TembraCore/Sync/InMemoryCloudKitDatabase.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <tuple>

#include "TembraCore/Sync/RecordMapper.h"

namespace TembraCore {

namespace in_memory_cloud_detail {

struct StoredRecord {
    std::string recordType;
    SyncFields fields;  // in the cloud's stored form
    std::optional<std::vector<std::uint8_t>> asset;
    std::uint64_t changeTag = 0;
    std::uint64_t position = 0;  // the zone position of its last save
};

struct Zone {
    std::uint64_t incarnation = 0;
    std::uint64_t lastPosition = 0;  // 0 before the first change
    std::uint64_t horizon = 0;       // tokens below it no longer resume
    std::uint64_t databasePosition = 0;
    std::map<std::string, StoredRecord> records;
    std::map<std::string, std::uint64_t> tombstones;  // record name → position of its deletion
};

struct UserDatabase {
    std::uint64_t epoch = 0;
    std::uint64_t lastPosition = 0;
    std::map<std::string, Zone> zones;
};

constexpr std::uint8_t zoneTokenKind = 'Z';
constexpr std::uint8_t databaseTokenKind = 'D';

SyncToken encodeToken(std::uint8_t kind, std::uint64_t scope, std::uint64_t position) {
    SyncToken token;
    token.data.push_back(kind);
    for (const std::uint64_t word : {scope, position})
        for (int shift = 56; shift >= 0; shift -= 8)
            token.data.push_back(static_cast<std::uint8_t>(word >> shift));
    return token;
}

// The scope (zone incarnation or database epoch) and position of a token of `kind`.
std::optional<std::pair<std::uint64_t, std::uint64_t>> decodeToken(std::uint8_t kind,
                                                                   const SyncToken& token) {
    if (token.data.size() != 17 || token.data[0] != kind)
        return std::nullopt;
    std::uint64_t words[2] = {0, 0};
    for (std::size_t index = 0; index < 16; ++index)
        words[index / 8] = (words[index / 8] << 8) | token.data[1 + index];
    return std::make_pair(words[0], words[1]);
}

std::size_t recordBytes(const SyncRecord& record) {
    std::size_t bytes = record.recordName.size() + record.recordType.size();
    for (const auto& [name, value] : record.fields)
        bytes += name.size() + (value.textValue() ? value.textValue()->size() : 8);
    return bytes;
}

SyncRecord readBack(const std::string& zoneName, const std::string& name,
                    const StoredRecord& stored) {
    return {stored.recordType, name, zoneName, RecordMapper::fieldsReadFromCloud(stored.fields)};
}

AccountUnavailability unavailability(CloudKitAccountStatus status) {
    switch (status) {
        case CloudKitAccountStatus::restricted:
            return AccountUnavailability::restricted;
        case CloudKitAccountStatus::couldNotDetermine:
            return AccountUnavailability::couldNotDetermine;
        case CloudKitAccountStatus::temporarilyUnavailable:
            return AccountUnavailability::temporarilyUnavailable;
        case CloudKitAccountStatus::available:
        case CloudKitAccountStatus::noAccount:
            break;
    }
    return AccountUnavailability::noAccount;
}

SyncError zoneNotFound() {
    return SyncError::permanent("zone not found");
}

}  // namespace in_memory_cloud_detail

struct InMemoryCloudServer::PushTarget {
    std::mutex lock;
    std::function<void()> handler;
};

struct InMemoryCloudServer::State {
    struct Subscriber {
        std::string user;
        std::weak_ptr<PushTarget> target;
    };

    mutable std::mutex lock;
    std::uint64_t nextScope = 1;  // zone incarnations and database epochs, never reused
    std::uint64_t nextTag = 1;
    std::uint64_t nextClientId = 1;
    std::map<std::string, in_memory_cloud_detail::UserDatabase> users;
    std::map<std::uint64_t, Subscriber> subscribers;

    in_memory_cloud_detail::UserDatabase& database(const std::string& user) {
        auto found = users.find(user);
        if (found == users.end()) {
            found = users.emplace(user, in_memory_cloud_detail::UserDatabase{}).first;
            found->second.epoch = nextScope++;
        }
        return found->second;
    }

    in_memory_cloud_detail::Zone& existingZone(const std::string& user,
                                               const std::string& zoneName) {
        auto& zones = database(user).zones;
        const auto found = zones.find(zoneName);
        if (found == zones.end())
            throw in_memory_cloud_detail::zoneNotFound();
        return found->second;
    }

    std::uint64_t commitPosition(const std::string& user, in_memory_cloud_detail::Zone& zone) {
        auto& db = database(user);
        zone.databasePosition = ++db.lastPosition;
        return ++zone.lastPosition;
    }

    void store(const std::string& user, in_memory_cloud_detail::Zone& zone, const std::string& name,
               in_memory_cloud_detail::StoredRecord record) {
        record.changeTag = nextTag++;
        record.position = commitPosition(user, zone);
        zone.tombstones.erase(name);
        zone.records[name] = std::move(record);
    }

    // The push handlers of the other subscribed clients of `user`, to call outside the lock.
    std::vector<std::function<void()>> pushesAfterCommit(const std::string& user,
                                                         std::uint64_t committer) {
        std::vector<std::function<void()>> handlers;
        for (const auto& [clientId, subscriber] : subscribers) {
            if (clientId == committer || subscriber.user != user)
                continue;
            if (const auto target = subscriber.target.lock()) {
                std::lock_guard guard(target->lock);
                if (target->handler)
                    handlers.push_back(target->handler);
            }
        }
        return handlers;
    }
};

namespace in_memory_cloud_detail {

void deliver(const std::vector<std::function<void()>>& pushes) {
    for (const auto& push : pushes)
        push();
}

}  // namespace in_memory_cloud_detail

InMemoryCloudServer::InMemoryCloudServer(InMemoryCloudLimits limits)
    : limits_(limits), state_(std::make_unique<State>()) {}

InMemoryCloudServer::~InMemoryCloudServer() = default;

void InMemoryCloudServer::deleteZone(const std::string& user, const std::string& zoneName) {
    std::lock_guard guard(state_->lock);
    auto& db = state_->database(user);
    if (db.zones.erase(zoneName) > 0)
        ++db.lastPosition;
}

void InMemoryCloudServer::expireTombstones(const std::string& user, const std::string& zoneName) {
    std::lock_guard guard(state_->lock);
    auto& zone = state_->existingZone(user, zoneName);
    zone.tombstones.clear();
    zone.horizon = zone.lastPosition;
}

std::optional<SyncRecord> InMemoryCloudServer::storedRecord(const std::string& user,
                                                            const std::string& zoneName,
                                                            const std::string& recordName) const {
    std::lock_guard guard(state_->lock);
    const auto user_ = state_->users.find(user);
    if (user_ == state_->users.end())
        return std::nullopt;
    const auto zone = user_->second.zones.find(zoneName);
    if (zone == user_->second.zones.end())
        return std::nullopt;
    const auto record = zone->second.records.find(recordName);
    if (record == zone->second.records.end())
        return std::nullopt;
    return in_memory_cloud_detail::readBack(zoneName, recordName, record->second);
}

std::size_t InMemoryCloudServer::recordCount(const std::string& user,
                                             const std::string& zoneName) const {
    std::lock_guard guard(state_->lock);
    const auto user_ = state_->users.find(user);
    if (user_ == state_->users.end())
        return 0;
    const auto zone = user_->second.zones.find(zoneName);
    return zone == user_->second.zones.end() ? 0 : zone->second.records.size();
}

InMemoryCloudKitDatabase::InMemoryCloudKitDatabase(std::shared_ptr<InMemoryCloudServer> server,
                                                   std::optional<std::string> userRecordName,
                                                   Async::Clock& clock)
    : server_(std::move(server)),
      clock_(clock),
      pushTarget_(std::make_shared<InMemoryCloudServer::PushTarget>()),
      user_(std::move(userRecordName)) {
    std::lock_guard guard(server_->state_->lock);
    clientId_ = server_->state_->nextClientId++;
}

InMemoryCloudKitDatabase::~InMemoryCloudKitDatabase() {
    std::lock_guard guard(server_->state_->lock);
    server_->state_->subscribers.erase(clientId_);
}

void InMemoryCloudKitDatabase::setAccountStatus(CloudKitAccountStatus status) {
    std::lock_guard guard(lock_);
    status_ = status;
}

void InMemoryCloudKitDatabase::setUser(std::optional<std::string> userRecordName) {
    {
        std::lock_guard guard(lock_);
        user_ = std::move(userRecordName);
        knownTags_.clear();
        subscribed_ = false;
    }
    std::lock_guard guard(server_->state_->lock);
    server_->state_->subscribers.erase(clientId_);
}

void InMemoryCloudKitDatabase::injectFault(Operation operation, SyncError error) {
    std::lock_guard guard(lock_);
    faults_[operation].push_back(std::move(error));
}

void InMemoryCloudKitDatabase::delayNext(Operation operation, Async::Clock::Duration delay) {
    std::lock_guard guard(lock_);
    delays_[operation] = delay;
}

void InMemoryCloudKitDatabase::leaveOutOfNextPage(std::set<std::string> recordNames) {
    std::lock_guard guard(lock_);
    leftOut_ = std::move(recordNames);
}

void InMemoryCloudKitDatabase::refuseSubscriptions(bool refuse) {
    std::lock_guard guard(lock_);
    refuseSubscriptions_ = refuse;
}

void InMemoryCloudKitDatabase::setPushHandler(std::function<void()> handler) {
    std::lock_guard guard(pushTarget_->lock);
    pushTarget_->handler = std::move(handler);
}

bool InMemoryCloudKitDatabase::isSubscribed() const {
    std::lock_guard guard(lock_);
    return subscribed_;
}

std::string InMemoryCloudKitDatabase::signedInUser() const {
    std::lock_guard guard(lock_);
    if (status_ != CloudKitAccountStatus::available)
        throw SyncError::accountUnavailable(in_memory_cloud_detail::unavailability(status_));
    if (!user_)
        throw SyncError::accountUnavailable(AccountUnavailability::noAccount);
    return *user_;
}

Async::Task<void> InMemoryCloudKitDatabase::prepare(Operation operation) {
    std::optional<Async::Clock::Duration> delay;
    {
        std::lock_guard guard(lock_);
        const auto found = delays_.find(operation);
        if (found != delays_.end()) {
            delay = found->second;
            delays_.erase(found);
        }
    }
    if (delay)
        co_await Async::sleep(clock_, *delay);
    std::optional<SyncError> fault;
    {
        std::lock_guard guard(lock_);
        auto& queued = faults_[operation];
        if (!queued.empty()) {
            fault = std::move(queued.front());
            queued.pop_front();
        }
    }
    if (fault)
        throw *fault;
    co_return;
}

std::optional<std::uint64_t> InMemoryCloudKitDatabase::knownTag(
    const std::string& zoneName, const std::string& recordName) const {
    std::lock_guard guard(lock_);
    const auto found = knownTags_.find({zoneName, recordName});
    if (found == knownTags_.end())
        return std::nullopt;
    return found->second;
}

void InMemoryCloudKitDatabase::learnTag(const std::string& zoneName, const std::string& recordName,
                                        std::optional<std::uint64_t> tag) {
    std::lock_guard guard(lock_);
    if (tag)
        knownTags_[{zoneName, recordName}] = *tag;
    else
        knownTags_.erase({zoneName, recordName});
}

Async::Task<CloudKitAccountStatus> InMemoryCloudKitDatabase::accountStatus() {
    std::lock_guard guard(lock_);
    if (status_ == CloudKitAccountStatus::available && !user_)
        co_return CloudKitAccountStatus::noAccount;
    co_return status_;
}

Async::Task<std::string> InMemoryCloudKitDatabase::currentUserRecordName() {
    co_await prepare(Operation::currentUserRecordName);
    co_return signedInUser();
}

Async::Task<void> InMemoryCloudKitDatabase::ensureZone(std::string zoneName) {
    co_await prepare(Operation::ensureZone);
    const std::string user = signedInUser();
    auto& state = *server_->state_;
    std::vector<std::function<void()>> pushes;
    {
        std::lock_guard guard(state.lock);
        auto& db = state.database(user);
        if (!db.zones.contains(zoneName)) {
            in_memory_cloud_detail::Zone zone;
            zone.incarnation = state.nextScope++;
            zone.databasePosition = ++db.lastPosition;
            db.zones.emplace(zoneName, std::move(zone));
            pushes = state.pushesAfterCommit(user, clientId_);
        }
    }
    in_memory_cloud_detail::deliver(pushes);
}

Async::Task<std::string> InMemoryCloudKitDatabase::ensureZoneLineage(std::string zoneName,
                                                                     std::string candidate) {
    co_await prepare(Operation::ensureZoneLineage);
    const std::string user = signedInUser();
    const std::string recordName(SyncRecordType::zoneLineage);
    const std::string field(SyncRecordType::lineageIdField);
    auto& state = *server_->state_;
    std::string lineage;
    std::uint64_t tag = 0;
    std::vector<std::function<void()>> pushes;
    {
        std::lock_guard guard(state.lock);
        auto& zone = state.existingZone(user, zoneName);
        const auto found = zone.records.find(recordName);
        const SyncValue* stored = nullptr;
        if (found != zone.records.end()) {
            const auto value = found->second.fields.find(field);
            if (value != found->second.fields.end())
                stored = &value->second;
        }
        if (stored != nullptr && stored->textValue() != nullptr) {
            lineage = *stored->textValue();
            tag = found->second.changeTag;
        } else {
            in_memory_cloud_detail::StoredRecord record;
            record.recordType = std::string(SyncRecordType::zoneLineage);
            record.fields.emplace(field, SyncValue::text(candidate));
            state.store(user, zone, recordName, std::move(record));
            lineage = candidate;
            tag = zone.records[recordName].changeTag;
            pushes = state.pushesAfterCommit(user, clientId_);
        }
    }
    learnTag(zoneName, recordName, tag);
    in_memory_cloud_detail::deliver(pushes);
    co_return lineage;
}

Async::Task<void> InMemoryCloudKitDatabase::registerChangeSubscription() {
    std::optional<std::string> user;
    {
        std::lock_guard guard(lock_);
        if (refuseSubscriptions_ || status_ != CloudKitAccountStatus::available || !user_)
            co_return;
        user = user_;
        subscribed_ = true;
    }
    std::lock_guard guard(server_->state_->lock);
    server_->state_->subscribers[clientId_] = {*user, pushTarget_};
}

Async::Task<std::vector<std::string>> InMemoryCloudKitDatabase::modifyRecords(
    std::vector<SyncRecord> saving, std::vector<SyncRecordID> deleting) {
    co_await prepare(Operation::modifyRecords);
    co_return commitModification(saving, deleting);
}

std::vector<std::string> InMemoryCloudKitDatabase::commitModification(
    const std::vector<SyncRecord>& saving, const std::vector<SyncRecordID>& deleting) {
    const std::string user = signedInUser();
    const auto& limits = server_->limits();
    if (saving.size() + deleting.size() > limits.maxRecordsPerRequest)
        throw SyncError::limitExceeded();
    std::set<std::pair<std::string, std::string>> names;
    for (const auto& record : saving) {
        if (!names.insert({record.zoneName, record.recordName}).second)
            throw SyncError::permanent("a record appears twice in one request");
        if (in_memory_cloud_detail::recordBytes(record) > limits.maxRecordBytes)
            throw SyncError::limitExceeded();
    }
    for (const auto& id : deleting)
        if (!names.insert({id.zoneName, id.recordName}).second)
            throw SyncError::permanent("a record appears twice in one request");

    std::vector<std::optional<std::uint64_t>> expectedTags;
    for (const auto& record : saving)
        expectedTags.push_back(knownTag(record.zoneName, record.recordName));

    auto& state = *server_->state_;
    std::vector<std::string> saved;
    std::vector<std::uint64_t> savedTags;
    std::vector<std::function<void()>> pushes;
    std::optional<std::pair<SyncRecord, std::uint64_t>> conflict;
    {
        std::lock_guard guard(state.lock);
        // Everything is checked before anything is stored: the request is all or nothing.
        for (std::size_t index = 0; index < saving.size() && !conflict; ++index) {
            const auto& record = saving[index];
            const auto& zone = state.existingZone(user, record.zoneName);
            const auto found = zone.records.find(record.recordName);
            if (found == zone.records.end())
                continue;
            if (found->second.recordType != record.recordType)
                throw SyncError::schemaMismatch();
            if (expectedTags[index] != found->second.changeTag)
                conflict.emplace(in_memory_cloud_detail::readBack(record.zoneName,
                                                                  record.recordName, found->second),
                                 found->second.changeTag);
        }
        for (const auto& id : deleting)
            state.existingZone(user, id.zoneName);
        if (!conflict) {
            for (const auto& record : saving) {
                auto& zone = state.existingZone(user, record.zoneName);
                in_memory_cloud_detail::StoredRecord stored;
                stored.recordType = record.recordType;
                stored.fields = RecordMapper::cloudStoredFields(record.fields);
                state.store(user, zone, record.recordName, std::move(stored));
                saved.push_back(record.recordName);
                savedTags.push_back(zone.records[record.recordName].changeTag);
            }
            for (const auto& id : deleting) {
                auto& zone = state.existingZone(user, id.zoneName);
                if (zone.records.erase(id.recordName) == 0)
                    continue;
                zone.tombstones[id.recordName] = state.commitPosition(user, zone);
            }
            if (!saving.empty() || !deleting.empty())
                pushes = state.pushesAfterCommit(user, clientId_);
        }
    }
    if (conflict) {
        // The server's copy comes with its change tag, so a resolved save can follow at once.
        learnTag(conflict->first.zoneName, conflict->first.recordName, conflict->second);
        throw SyncError::serverRecordChanged(std::move(conflict->first));
    }
    for (std::size_t index = 0; index < saving.size(); ++index)
        learnTag(saving[index].zoneName, saving[index].recordName, savedTags[index]);
    for (const auto& id : deleting)
        learnTag(id.zoneName, id.recordName, std::nullopt);
    in_memory_cloud_detail::deliver(pushes);
    return saved;
}

Async::Task<DatabaseChanges> InMemoryCloudKitDatabase::fetchDatabaseChanges(
    std::optional<SyncToken> since) {
    co_await prepare(Operation::fetchDatabaseChanges);
    const std::string user = signedInUser();
    auto& state = *server_->state_;
    std::lock_guard guard(state.lock);
    auto& db = state.database(user);
    std::uint64_t from = 0;
    if (since) {
        const auto decoded =
            in_memory_cloud_detail::decodeToken(in_memory_cloud_detail::databaseTokenKind, *since);
        if (!decoded || decoded->first != db.epoch || decoded->second > db.lastPosition)
            throw SyncError::changeTokenExpired();
        from = decoded->second;
    }
    DatabaseChanges changes;
    for (const auto& entry : db.zones)
        if (entry.second.databasePosition > from)
            changes.changedZoneNames.push_back(entry.first);
    changes.newToken = in_memory_cloud_detail::encodeToken(
        in_memory_cloud_detail::databaseTokenKind, db.epoch, db.lastPosition);
    co_return changes;
}

Async::Task<ZoneChanges> InMemoryCloudKitDatabase::fetchZoneChanges(
    std::string zoneName, std::optional<SyncToken> since) {
    co_await prepare(Operation::fetchZoneChanges);
    co_return readZoneChanges(zoneName, since);
}

ZoneChanges InMemoryCloudKitDatabase::readZoneChanges(const std::string& zoneName,
                                                      const std::optional<SyncToken>& since) {
    const std::string user = signedInUser();
    std::set<std::string> leftOut;
    {
        std::lock_guard guard(lock_);
        leftOut.swap(leftOut_);
    }
    auto& state = *server_->state_;
    ZoneChanges page;
    std::vector<std::pair<std::string, std::optional<std::uint64_t>>> learned;
    {
        std::lock_guard guard(state.lock);
        const auto& zone = state.existingZone(user, zoneName);
        std::uint64_t from = 0;
        if (since) {
            const auto decoded =
                in_memory_cloud_detail::decodeToken(in_memory_cloud_detail::zoneTokenKind, *since);
            if (!decoded || decoded->first != zone.incarnation ||
                decoded->second > zone.lastPosition || decoded->second < zone.horizon)
                throw SyncError::changeTokenExpired();
            from = decoded->second;
        }
        // (position, name, deleted): each name once, in its latest state.
        std::vector<std::tuple<std::uint64_t, std::string, bool>> entries;
        for (const auto& [name, record] : zone.records)
            if (record.position > from)
                entries.emplace_back(record.position, name, false);
        for (const auto& [name, position] : zone.tombstones)
            if (position > from)
                entries.emplace_back(position, name, true);
        std::sort(entries.begin(), entries.end());
        const std::size_t taken = std::min(entries.size(), server_->limits().zoneChangesPageSize);
        for (std::size_t index = 0; index < taken; ++index) {
            const auto& [position, name, deleted] = entries[index];
            if (leftOut.contains(name))
                continue;
            if (deleted) {
                page.deletedRecordNames.push_back(name);
                learned.emplace_back(name, std::nullopt);
            } else {
                const auto& stored = zone.records.at(name);
                page.changedRecords.push_back(
                    in_memory_cloud_detail::readBack(zoneName, name, stored));
                learned.emplace_back(name, stored.changeTag);
            }
        }
        page.moreComing = taken < entries.size();
        const std::uint64_t through =
            page.moreComing ? std::get<0>(entries[taken - 1]) : zone.lastPosition;
        page.newToken = in_memory_cloud_detail::encodeToken(in_memory_cloud_detail::zoneTokenKind,
                                                            zone.incarnation, through);
    }
    for (const auto& [name, tag] : learned)
        learnTag(zoneName, name, tag);
    return page;
}

Async::Task<void> InMemoryCloudKitDatabase::saveAttachmentAsset(std::filesystem::path fileURL,
                                                                std::string attachmentId,
                                                                std::string zoneName) {
    co_await prepare(Operation::saveAttachmentAsset);
    const std::string user = signedInUser();
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(fileURL, sizeError);
    if (sizeError)
        throw SyncError::permanent("attachment file unreadable");
    if (size > server_->limits().maxAssetBytes)
        throw SyncError::limitExceeded();
    std::ifstream file(fileURL, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file || file.gcount() != static_cast<std::streamsize>(bytes.size()))
        throw SyncError::permanent("attachment file unreadable");

    const std::string recordName = SyncRecordType::assetRecordName(attachmentId);
    auto& state = *server_->state_;
    std::uint64_t tag = 0;
    std::vector<std::function<void()>> pushes;
    {
        std::lock_guard guard(state.lock);
        auto& zone = state.existingZone(user, zoneName);
        in_memory_cloud_detail::StoredRecord record;
        record.recordType = std::string(SyncRecordType::noteAttachmentAsset);
        record.asset = std::move(bytes);
        state.store(user, zone, recordName, std::move(record));
        tag = zone.records[recordName].changeTag;
        pushes = state.pushesAfterCommit(user, clientId_);
    }
    learnTag(zoneName, recordName, tag);
    in_memory_cloud_detail::deliver(pushes);
}

Async::Task<std::optional<std::vector<std::uint8_t>>>
InMemoryCloudKitDatabase::fetchAttachmentAsset(std::string attachmentId, std::string zoneName) {
    co_await prepare(Operation::fetchAttachmentAsset);
    const std::string user = signedInUser();
    auto& state = *server_->state_;
    std::lock_guard guard(state.lock);
    const auto& zone = state.existingZone(user, zoneName);
    const auto found = zone.records.find(SyncRecordType::assetRecordName(attachmentId));
    if (found == zone.records.end())
        co_return std::nullopt;
    co_return found->second.asset;
}

}  // namespace TembraCore
