#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "TembraCore/Consent/ConsentAuditWriter.h"
#include "TembraCore/Consent/ConsentRepository.h"
#include "TembraCore/Notifications/NotificationCenter.h"
#include "TembraCore/Repositories/ConsentRepositories.h"
#include "TembraCore/tests/Consent/AccountFileFixture.h"

namespace TembraCore::Testing {

// The consent parts of one account as the application composes them, posting on a centre of
// their own whose "tembra.consentChanged" notifications are kept.
struct ConsentStack {
    AccountFile account;
    std::shared_ptr<ConsentPolicyRepository> policies = account.plain<ConsentPolicyRepository>();
    std::shared_ptr<ConsentAuditRepository> auditRows = account.plain<ConsentAuditRepository>();
    std::shared_ptr<AccountStateRepository> state = account.synced<AccountStateRepository>();
    NotificationCenter center;
    ConsentRepository repository{policies, RetentionSettings(state),
                                 std::make_shared<DefaultConsentNotifier>(center)};
    std::int64_t clockMs = 1'700'000'000'000;
    ConsentAuditWriter auditWriter{auditRows, [this] { return clockMs++; },
                                   TembraLogger("consent")};

    std::mutex lock;
    std::vector<Notification> posted;

    ConsentStack() {
        center.addObserver(std::string(consentChangedNotification), nullptr,
                           [this](const Notification& notification) {
                               std::lock_guard guard(lock);
                               posted.push_back(notification);
                           });
    }

    std::vector<Notification> takePosted() {
        std::lock_guard guard(lock);
        return std::exchange(posted, {});
    }

    // Makes every later write of a table fail, as a full or broken disk would.
    void failWritesOf(const std::string& table) {
        for (const auto* when : {"INSERT", "UPDATE", "DELETE"})
            account.execute("CREATE TRIGGER fail_" + table + "_" + when + " BEFORE " + when +
                            " ON " + table + " BEGIN SELECT RAISE(ABORT, 'injected'); END");
    }
};

}  // namespace TembraCore::Testing
