#include "TembraCore/Sync/SyncTableRegistry.h"

#include <algorithm>

#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

const std::set<std::string, std::less<>>& SyncTableRegistry::forbiddenConfigurationTables() {
    static const std::set<std::string, std::less<>> names = {
        "calendar_events",
        "connected_accounts",
        "known_accounts",
        "app_prefs",
        "calendar_sync_state",
        "event_description_overviews",
        "murmora_download_state",
        "local_credentials",
        "auth_sessions",
        "authorization_audit_log",
        "consent_policies",
        "consent_audit",
        "sync_queue",
        "sync_cursors",
        "note_attachment_local_state",
        "known_speakers",
        "summary_meeting_consent",
        "calendar_backfill_coverage",
        "tags",
        "tag_subjects",
        "sync_zone_state",
        "note_links",
        "scheduled_reminders",
    };
    return names;
}

SyncTableRegistry::SyncTableRegistry(std::string zoneName, std::vector<SyncTableBinding> bindings)
    : zoneName_(std::move(zoneName)) {
    std::int64_t position = 0;
    for (auto& binding : bindings) {
        orderedTableNames_.push_back(binding.tableName);
        ranksByTableName_[binding.tableName] = position;
        ranksByRecordType_[binding.recordType] = position;
        auto name = binding.tableName;
        bindings_.insert_or_assign(std::move(name), std::move(binding));
        position += 1;
    }
    std::vector<std::string> forbidden;
    for (const auto& [name, unused] : bindings_) {
        if (forbiddenConfigurationTables().contains(name))
            forbidden.push_back(name);
    }
    if (forbidden.empty())
        return;
    std::string list;
    for (const auto& name : forbidden)
        list += (list.empty() ? "\"" : ", \"") + name + "\"";
    TembraLogger("sync").error("sync registry contains forbidden config tables: [" + list + "]");
}

const SyncTableBinding* SyncTableRegistry::binding(std::string_view tableName) const {
    const auto found = bindings_.find(tableName);
    return found == bindings_.end() ? nullptr : &found->second;
}

std::optional<std::string> SyncTableRegistry::tableName(std::string_view recordType) const {
    for (const auto& [name, binding] : bindings_) {
        if (binding.recordType == recordType)
            return name;
    }
    return std::nullopt;
}

std::int64_t SyncTableRegistry::rank(std::string_view tableName) const {
    const auto found = ranksByTableName_.find(tableName);
    return found == ranksByTableName_.end() ? unranked : found->second;
}

std::int64_t SyncTableRegistry::rankOfRecordType(std::string_view recordType) const {
    const auto found = ranksByRecordType_.find(recordType);
    return found == ranksByRecordType_.end() ? unranked : found->second;
}

std::set<std::string> SyncTableRegistry::tableNames() const {
    std::set<std::string> names;
    for (const auto& [name, unused] : bindings_)
        names.insert(name);
    return names;
}

bool SyncTableRegistry::ranksBefore(const std::string& a, const std::string& b) const {
    const auto ra = rank(a);
    const auto rb = rank(b);
    if (ra != rb)
        return ra < rb;
    return a < b;
}

std::vector<std::string> SyncTableRegistry::sortedByRank(std::vector<std::string> names) const {
    std::stable_sort(
        names.begin(), names.end(),
        [this](const std::string& a, const std::string& b) { return ranksBefore(a, b); });
    return names;
}

}  // namespace TembraCore
