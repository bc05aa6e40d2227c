#pragma once

#include <memory>
#include <string>

#include "Platform/Async/Task.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class AppPrefsRepository;

// The per-account switch of cloud sync: "1" on, "0" off, no row on. It fails closed: a read
// failure or any other stored text reads as off, with a warning.
class SyncEnabledPreferenceStore {
  public:
    SyncEnabledPreferenceStore(std::shared_ptr<AppPrefsRepository> prefs, std::string accountId);

    Async::Task<bool> isEnabled() const;
    // Throws the storage error unchanged.
    void setEnabled(bool enabled) const;

    // "sync.enabled." followed by the account id.
    const std::string& key() const { return key_; }

  private:
    std::shared_ptr<AppPrefsRepository> prefs_;
    std::string accountId_;
    std::string key_;
    TembraLogger log_;
};

}  // namespace TembraCore
