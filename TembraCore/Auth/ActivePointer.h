#pragma once

// Which identity was signed in last, so the next launch can restore that session without asking.
// Two rows of the global file's `app_prefs`, one pointer per installation; tokens and passwords
// never live here (they stay in the keychain).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Auth/AuthProvider.h"

namespace TembraCore {

class AppPrefsRepository;

class ActivePointer {
  public:
    static constexpr std::string_view userSubKey = "active_user_sub";
    static constexpr std::string_view providerKey = "active_auth_provider";

    struct Pointer {
        std::string userSub;
        AuthProviderKind provider = AuthProviderKind::local;

        bool operator==(const Pointer&) const = default;
    };

    // `prefs` must be bound to the global file, which is readable before any account file opens.
    explicit ActivePointer(std::shared_ptr<AppPrefsRepository> prefs);

    // Absent when no subject is stored (NULL or empty) or the provider row holds no exact
    // provider name. Throws the database error of either read.
    std::optional<Pointer> read() const;
    // Upserts the subject row, then the provider row, each in its own transaction: a failure of
    // the second is thrown with the first already committed.
    void write(const std::string& userSub, AuthProviderKind provider) const;
    // Sets both rows to NULL in the same order; the rows stay.
    void clear() const;

  private:
    void upsert(std::string_view key, std::optional<std::string> value) const;

    std::shared_ptr<AppPrefsRepository> prefs_;
};

}  // namespace TembraCore
