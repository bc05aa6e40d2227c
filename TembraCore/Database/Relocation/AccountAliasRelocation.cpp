#include "TembraCore/Database/Relocation/AccountAliasRelocation.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TembraCore/Database/Relocation/RelocationSupport.h"
#include "TembraCore/Database/SearchQuery.h"
#include "TembraCore/Database/UUIDv7.h"
#include "TembraCore/Errors/DiagnosticDescription.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Repositories/SQLText.h"

namespace TembraCore::AccountAliasRelocation {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view flagKey = "account_alias_relocation_completed";
constexpr std::string_view queueLabel = "tembra.account-alias";
constexpr std::string_view preferencePrefixes[] = {"active_mode", "seen_mode_choice",
                                                   "enabled_modes"};

const TembraLogger& log() {
    static const TembraLogger logger("account");
    return logger;
}

struct AccountSubs {
    std::string accountId;
    std::vector<std::string> subs;
};

struct Counts {
    int moved = 0;
    int retired = 0;
    int unresolved = 0;
};

std::vector<AccountSubs> readAccounts(SQLite::Pool& queue) {
    return queue.read([](SQLite::Connection& db) {
        std::vector<AccountSubs> accounts;
        if (!RelocationSupport::tableExists(db, "account_identities"))
            return accounts;
        std::map<std::string, std::size_t> indexById;
        for (const auto& row : db.fetchAll(
                 "SELECT account_id, provider_sub FROM account_identities ORDER BY added_at ASC")) {
            const auto accountId = row.text("account_id");
            auto [position, inserted] = indexById.try_emplace(accountId, accounts.size());
            if (inserted)
                accounts.push_back({accountId, {}});
            accounts[position->second].subs.push_back(row.text("provider_sub"));
        }
        std::sort(accounts.begin(), accounts.end(),
                  [](const auto& a, const auto& b) { return a.accountId < b.accountId; });
        return accounts;
    });
}

bool retire(const fs::path& folder, const std::string& stub) {
    return RelocationSupport::renameWithSuffix(folder, stub);
}

Counts processAccount(const fs::path& accounts, const AccountSubs& account,
                      const std::vector<std::string>& candidates, const std::string& stub) {
    std::vector<fs::path> dataFolders;
    std::vector<fs::path> emptyFolders;
    for (const auto& name : candidates) {
        const auto folder = accounts / name;
        if (!fs::exists(folder))
            continue;
        (hasUserData(folder) ? dataFolders : emptyFolders).push_back(folder);
    }
    if (dataFolders.empty() && emptyFolders.empty())
        return {};
    if (dataFolders.size() > 1)
        return {0, 0, 1};

    Counts counts;
    if (dataFolders.size() == 1) {
        const auto target = accounts / shortSHA256Hex(account.accountId);
        if (fs::exists(target)) {
            if (hasUserData(target))
                return {0, 0, 1};
            if (retire(target, stub))
                ++counts.retired;
        }
        // A target whose stub name was taken is still in place, and this rename then fails.
        fs::rename(dataFolders.front(), target);
        ++counts.moved;
    }
    for (const auto& folder : emptyFolders) {
        if (retire(folder, stub))
            ++counts.retired;
    }
    return counts;
}

int mergeAliasFolders(const fs::path& dataRoot, const std::vector<AccountSubs>& accountList) {
    const auto accounts = dataRoot / "accounts";
    if (!fs::exists(accounts))
        return 0;
    std::set<std::string> accountNames;
    std::map<std::string, int> claims;
    for (const auto& account : accountList) {
        accountNames.insert(shortSHA256Hex(account.accountId));
        for (const auto& sub : account.subs)
            ++claims[shortSHA256Hex(sub)];
    }
    const auto stub = RelocationSupport::stubSuffix(UTCClock::nowMillis());
    Counts totals;
    for (const auto& account : accountList) {
        std::vector<std::string> candidates;
        for (const auto& sub : account.subs) {
            const auto name = shortSHA256Hex(sub);
            if (accountNames.contains(name) || claims[name] != 1)
                continue;
            if (std::find(candidates.begin(), candidates.end(), name) == candidates.end())
                candidates.push_back(name);
        }
        const auto counts = processAccount(accounts, account, candidates, stub);
        totals.moved += counts.moved;
        totals.retired += counts.retired;
        totals.unresolved += counts.unresolved;
    }
    log().info("account alias relocation: accounts=" + std::to_string(accountList.size()) +
               " moved=" + std::to_string(totals.moved) + " retired=" +
               std::to_string(totals.retired) + " unresolved=" + std::to_string(totals.unresolved));
    return totals.unresolved;
}

void consolidateKey(SQLite::Connection& db, std::string_view prefix, const AccountSubs& account) {
    const std::string canonical = std::string(prefix) + "." + account.accountId;
    std::vector<SQLite::Value> legacyKeys;
    for (const auto& sub : account.subs) {
        if (sub != account.accountId)
            legacyKeys.emplace_back(std::string(prefix) + "." + sub);
    }
    if (legacyKeys.empty())
        return;
    const auto list = placeholders(legacyKeys.size());
    const auto rows =
        db.fetchAll("SELECT key, value, updated_at FROM app_prefs WHERE key IN (" + list + ")",
                    SQLite::Arguments(legacyKeys));
    if (rows.empty())
        return;
    const bool canonicalExists =
        db.fetchInteger("SELECT EXISTS(SELECT 1 FROM app_prefs WHERE key = ?)",
                        {SQLite::Value(canonical)})
            .value_or(0) != 0;
    if (!canonicalExists) {
        const SQLite::Row* newest = &rows.front();
        for (const auto& row : rows) {
            if (row.integer("updated_at") > newest->integer("updated_at"))
                newest = &row;
        }
        db.execute(
            "INSERT OR REPLACE INTO app_prefs (key, value, updated_at) VALUES (?, ?, ?)",
            {SQLite::Value(canonical), (*newest)["value"], SQLite::Value(UTCClock::nowMillis())});
    }
    db.execute("DELETE FROM app_prefs WHERE key IN (" + list + ")", SQLite::Arguments(legacyKeys));
}

void consolidatePreferences(SQLite::Pool& queue, const std::vector<AccountSubs>& accounts) {
    queue.write([&accounts](SQLite::Connection& db) {
        if (!RelocationSupport::tableExists(db, "app_prefs"))
            return;
        for (const auto& account : accounts) {
            for (const auto prefix : preferencePrefixes)
                consolidateKey(db, prefix, account);
        }
    });
}

void body(const fs::path& dataRoot) {
    if (RelocationSupport::isFlagSet(flagKey, dataRoot, std::string(queueLabel)))
        return;
    auto queue = RelocationSupport::openMigratedGlobal(dataRoot, std::string(queueLabel));
    const auto accounts = readAccounts(*queue);
    const int unresolved = mergeAliasFolders(dataRoot, accounts);
    consolidatePreferences(*queue, accounts);
    if (unresolved > 0) {
        log().warn("account alias relocation left " + std::to_string(unresolved) +
                   " account(s) unresolved — flag withheld");
        return;
    }
    RelocationSupport::writeFlag(*queue, flagKey);
}

}  // namespace

bool hasUserData(const fs::path& folder) {
    return RelocationSupport::hasUserData(folder);
}

bool run(const fs::path& dataRoot) {
    try {
        body(dataRoot);
        return true;
    } catch (...) {
        log().error("account alias relocation failed — will retry next launch: " +
                    diagnosticDescription(std::current_exception()));
        return false;
    }
}

}  // namespace TembraCore::AccountAliasRelocation
