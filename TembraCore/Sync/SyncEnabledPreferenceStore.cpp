#include "TembraCore/Sync/SyncEnabledPreferenceStore.h"

#include <optional>

#include "TembraCore/Repositories/ConfigurationRepositories.h"

namespace TembraCore {

SyncEnabledPreferenceStore::SyncEnabledPreferenceStore(std::shared_ptr<AppPrefsRepository> prefs,
                                                       std::string accountId)
    : prefs_(std::move(prefs)),
      accountId_(std::move(accountId)),
      key_("sync.enabled." + accountId_),
      log_("sync") {}

Async::Task<bool> SyncEnabledPreferenceStore::isEnabled() const {
    std::optional<std::string> value;
    bool failed = false;
    try {
        std::string name = key_;
        value = co_await prefs_->valueAsync(std::move(name));
    } catch (...) {
        failed = true;
    }
    if (failed) {
        log_.warn("sync-enabled read failed; treating sync as off");
        co_return false;
    }
    if (!value || *value == "1")
        co_return true;
    if (*value != "0")
        log_.warn("unrecognised sync-enabled value stored; treating sync as off");
    co_return false;
}

void SyncEnabledPreferenceStore::setEnabled(bool enabled) const {
    // The repository stamps the update time and replaces the key's earlier value.
    prefs_->insert(AppPref{key_, enabled ? "1" : "0", 0});
}

}  // namespace TembraCore
