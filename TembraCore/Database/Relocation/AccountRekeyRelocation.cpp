#include "TembraCore/Database/Relocation/AccountRekeyRelocation.h"

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "TembraCore/Database/Relocation/RelocationSupport.h"
#include "TembraCore/Database/SearchQuery.h"
#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/Errors/DiagnosticDescription.h"
#include "TembraCore/Logging/TembraLogger.h"

namespace TembraCore::AccountRekeyRelocation {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view flagKey = "account_rekey_completed";
constexpr std::string_view queueLabel = "tembra.account-rekey";

const TembraLogger& log() {
    static const TembraLogger logger("account");
    return logger;
}

struct RekeyPair {
    std::string userSub;
    std::string provider;
    std::string accountId;
};

class RekeyError : public std::runtime_error, public DiagnosableError {
  public:
    enum class Kind { segmentCollision };
    explicit RekeyError(Kind kind) : std::runtime_error("segmentCollision"), kind_(kind) {}
    std::string_view errorDomain() const override { return "AccountRekeyRelocation.RekeyError"; }
    int errorCode() const override { return static_cast<int>(kind_); }

  private:
    Kind kind_;
};

std::string legacyName(const RekeyPair& pair) {
    return shortSHA256Hex(pair.userSub + ":" + pair.provider);
}

std::string currentName(const RekeyPair& pair) {
    return shortSHA256Hex(pair.accountId);
}

std::string resolveAccount(SQLite::Connection& db, const SQLite::Row& known) {
    const auto userSub = known.text("user_sub");
    const auto provider = known.text("provider");
    if (auto existing = db.fetchText(
            "SELECT account_id FROM account_identities WHERE provider = ? AND provider_sub = ?",
            {SQLite::Value(provider), SQLite::Value(userSub)}))
        return *existing;

    const auto accountId = UUIDv7::make().text();
    const auto addedAt = known.integer("added_at");
    const auto email = known.optionalText("email");
    const bool emailVerified =
        email.has_value() && !email->empty() && (provider == "google" || provider == "apple");
    const auto optional = [](const std::optional<std::string>& text) {
        return text ? SQLite::Value(*text) : SQLite::Value(nullptr);
    };
    db.execute(
        "INSERT INTO accounts (account_id, primary_user_sub, display_name, created_at) "
        "VALUES (?, ?, ?, ?)",
        {SQLite::Value(accountId), SQLite::Value(userSub),
         optional(known.optionalText("display_name")), SQLite::Value(addedAt)});
    db.execute(
        "INSERT INTO account_identities (provider, provider_sub, email, email_verified, "
        "account_id, added_at) VALUES (?, ?, ?, ?, ?, ?)",
        {SQLite::Value(provider), SQLite::Value(userSub), optional(email),
         SQLite::Value(std::int64_t{emailVerified ? 1 : 0}), SQLite::Value(accountId),
         SQLite::Value(addedAt)});
    return accountId;
}

std::vector<RekeyPair> buildPairs(SQLite::Pool& queue) {
    return queue.write([](SQLite::Connection& db) {
        std::vector<RekeyPair> pairs;
        for (const auto& known :
             db.fetchAll("SELECT * FROM known_accounts ORDER BY added_at ASC")) {
            const auto accountId = resolveAccount(db, known);
            pairs.push_back({known.text("user_sub"), known.text("provider"), accountId});
        }
        return pairs;
    });
}

struct RenameCounts {
    int moved = 0;
    int skippedAlready = 0;
    int sourceAbsent = 0;
    int unresolved = 0;
};

// Both folders exist: whichever holds no user data is retired (never deleted unread), and a
// legacy folder with data takes the account's name. With data in both, neither is touched.
void settleBothPresent(const fs::path& legacy, const fs::path& current, const std::string& stub,
                       RenameCounts& counts) {
    const bool legacyHasData = RelocationSupport::hasUserData(legacy);
    const bool currentHasData = RelocationSupport::hasUserData(current);
    if (legacyHasData && currentHasData) {
        ++counts.unresolved;
        return;
    }
    if (!legacyHasData) {
        RelocationSupport::renameWithSuffix(legacy, stub);
        ++counts.skippedAlready;
        return;
    }
    if (!RelocationSupport::renameWithSuffix(current, stub)) {
        ++counts.unresolved;
        return;
    }
    fs::rename(legacy, current);
    ++counts.moved;
}

int countUntracked(const fs::path& accounts, const std::set<std::string>& tracked) {
    int count = 0;
    std::error_code error;
    fs::directory_iterator entries(accounts, error);
    if (error)
        return 0;
    for (const auto& entry : entries) {
        const auto name = entry.path().filename().string();
        if (name.starts_with("."))
            continue;
        std::error_code typeError;
        const bool isDirectory = entry.is_directory(typeError);
        if (typeError || !isDirectory)
            continue;
        if (!tracked.contains(name))
            ++count;
    }
    return count;
}

// Returns the number of accounts whose legacy and current folders both hold data.
int renameFolders(const fs::path& dataRoot, const std::vector<RekeyPair>& pairs) {
    std::set<std::string> currentNames;
    for (const auto& pair : pairs)
        currentNames.insert(currentName(pair));
    for (const auto& pair : pairs) {
        const auto legacy = legacyName(pair);
        if (legacy != currentName(pair) && currentNames.contains(legacy)) {
            log().error(
                "account re-key relocation aborted — segment collision; will retry next launch");
            throw RekeyError(RekeyError::Kind::segmentCollision);
        }
    }

    const auto accounts = dataRoot / "accounts";
    const auto stub = RelocationSupport::stubSuffix(UTCClock::nowMillis());
    RenameCounts counts;
    std::set<std::string> tracked = currentNames;
    for (const auto& pair : pairs) {
        const auto legacyFolderName = legacyName(pair);
        const auto currentFolderName = currentName(pair);
        tracked.insert(legacyFolderName);
        const auto legacy = accounts / legacyFolderName;
        const auto current = accounts / currentFolderName;
        if (legacyFolderName == currentFolderName) {
            ++counts.skippedAlready;
        } else if (fs::exists(current)) {
            if (fs::exists(legacy))
                settleBothPresent(legacy, current, stub, counts);
            else
                ++counts.skippedAlready;
        } else if (fs::exists(legacy)) {
            fs::rename(legacy, current);
            ++counts.moved;
        } else {
            ++counts.sourceAbsent;
        }
    }
    log().info("account re-key relocation: seen=" + std::to_string(pairs.size()) +
               " moved=" + std::to_string(counts.moved) +
               " skipped-already=" + std::to_string(counts.skippedAlready) +
               " source-absent=" + std::to_string(counts.sourceAbsent) +
               " untracked-dirs=" + std::to_string(countUntracked(accounts, tracked)));
    return counts.unresolved;
}

void body(const fs::path& dataRoot) {
    if (RelocationSupport::isFlagSet(flagKey, dataRoot, std::string(queueLabel)))
        return;
    auto queue = RelocationSupport::openMigratedGlobal(dataRoot, std::string(queueLabel));
    const auto pairs = buildPairs(*queue);
    if (const int unresolved = renameFolders(dataRoot, pairs); unresolved > 0) {
        log().warn("account re-key relocation left " + std::to_string(unresolved) +
                   " account(s) with data in both folders — flag withheld");
        return;
    }
    RelocationSupport::writeFlag(*queue, flagKey);
}

}  // namespace

bool run(const fs::path& dataRoot) {
    try {
        body(dataRoot);
        return true;
    } catch (...) {
        log().error("account re-key relocation failed — will retry next launch: " +
                    diagnosticDescription(std::current_exception()));
        return false;
    }
}

}  // namespace TembraCore::AccountRekeyRelocation
