#pragma once

// The two choices that decide how strictly the application guards itself, and the record of a
// successful re-authentication. Reads never fail: a missing, unreadable or unexpected value gives
// the safe default of its key.

#include <memory>
#include <string>
#include <string_view>

#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore {

class AppPrefsRepository;

class ReauthPreferenceReading {
  public:
    virtual ~ReauthPreferenceReading() = default;
    virtual bool requireReauthForSensitiveActions() const = 0;
};

class AutoLockPreferenceReading {
  public:
    virtual ~AutoLockPreferenceReading() = default;
    virtual bool autoLockEnabled() const = 0;
};

class FixedReauthPreference final : public ReauthPreferenceReading {
  public:
    explicit FixedReauthPreference(bool requireReauthForSensitiveActions)
        : requireReauthForSensitiveActions_(requireReauthForSensitiveActions) {}
    bool requireReauthForSensitiveActions() const override {
        return requireReauthForSensitiveActions_;
    }

  private:
    bool requireReauthForSensitiveActions_;
};

class FixedAutoLockPreference final : public AutoLockPreferenceReading {
  public:
    explicit FixedAutoLockPreference(bool autoLockEnabled) : autoLockEnabled_(autoLockEnabled) {}
    bool autoLockEnabled() const override { return autoLockEnabled_; }

  private:
    bool autoLockEnabled_;
};

// Both preferences in `app_prefs`, stored as "1" and "0"; reading also takes "true" and "false" in
// any letter case. Each getter blocks its caller for one database read.
class ReauthPreferenceStore final : public ReauthPreferenceReading,
                                    public AutoLockPreferenceReading {
  public:
    static constexpr std::string_view requireReauthKey = "require_reauth_for_sensitive_actions";
    static constexpr std::string_view autoLockKey = "auto_lock_enabled";

    explicit ReauthPreferenceStore(std::shared_ptr<AppPrefsRepository> prefs);

    // Default true.
    bool requireReauthForSensitiveActions() const override;
    // Default false.
    bool autoLockEnabled() const override;

    // Throw the storage error when the write fails; the stored value is then unchanged.
    void setRequireReauthForSensitiveActions(bool value);
    void setAutoLockEnabled(bool value);

  private:
    bool read(std::string_view key, bool safeDefault) const;
    void write(std::string_view key, bool value);

    std::shared_ptr<AppPrefsRepository> prefs_;
    TembraLogger log_{"auth"};
};

// Which account a re-authentication proved, and how.
struct ReauthProof {
    enum class Method { password, activeSession };

    std::string accountId;
    Method method = Method::password;

    bool operator==(const ReauthProof&) const = default;
};

}  // namespace TembraCore
