#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Async/Async.h"
#include "TembraCore/Calendar/CalendarClientError.h"
#include "TembraCore/Calendar/ReconsentFlagService.h"
#include "TembraCore/Calendar/SourceGrantRecord.h"
#include "TembraCore/Database/TembraDatabaseError.h"
#include "TembraCore/Errors/TembraError.h"
#include "TembraCore/tests/Calendar/CalendarSourcesTestSupport.h"

namespace reconsent_flag_service_test {

using namespace TembraCore;
using CalendarSourcesTesting::Notice;

const std::string source = "google-sub-41";
const std::string readScope = "https://www.googleapis.com/auth/calendar.readonly";
const std::string writeScope = "https://www.googleapis.com/auth/calendar.events";

struct FlagRig {
    CalendarSourcesTesting::AccountFiles files;
    std::int64_t nowMs = 1'000;
    ReconsentFlagService service{files.accounts, files.notifier, [this] { return nowMs; }};

    std::optional<std::int64_t> mark() { return files.accounts->account(source)->needsReconsent; }
    void flag() {
        Async::blockOn([this] { return service.flag(source); });
    }
    void clear() {
        Async::blockOn([this] { return service.clear(source); });
    }
};

}  // namespace reconsent_flag_service_test

TEST(ReconsentFlagService, FlagsOnceKeepingTheFirstTimeAndClearsOnce) {
    using namespace reconsent_flag_service_test;
    FlagRig rig;
    rig.files.accounts->upsert(ConnectedAccount::make(source, std::nullopt, readScope));
    const std::vector<Notice> one{{"tembra.connectedAccountsChanged", source}};

    rig.clear();  // unflagged: nothing written, nothing posted
    EXPECT_TRUE(rig.files.notifier->notices().empty());
    rig.flag();
    rig.nowMs = 2'000;
    rig.flag();
    EXPECT_EQ(rig.mark(), 1'000);
    EXPECT_EQ(rig.files.notifier->notices(), one);
    rig.clear();
    rig.clear();
    EXPECT_EQ(rig.mark(), std::nullopt);
    EXPECT_EQ(rig.files.notifier->notices().size(), 2u);

    // A subject without a row is no error.
    Async::blockOn([&] { return rig.service.flag("unknown-sub"); });
    EXPECT_EQ(rig.files.notifier->notices().size(), 2u);
}

TEST(ReconsentFlagService, DropsTheWriteScopeOnlyFromARowHoldingIt) {
    using namespace reconsent_flag_service_test;
    FlagRig rig;
    rig.files.accounts->upsert(
        ConnectedAccount::make(source, std::nullopt, writeScope + "  " + readScope));
    Async::blockOn([&] { return rig.service.dropWriteScope(source); });
    EXPECT_EQ(rig.files.accounts->account(source)->scopes, readScope);
    Async::blockOn([&] { return rig.service.dropWriteScope(source); });
    EXPECT_EQ(rig.files.notifier->notices().size(), 1u);

    ConnectedAccount onlyWrite = ConnectedAccount::make("s", std::nullopt, writeScope);
    EXPECT_EQ(SourceGrantRecord::droppingWriteScope(onlyWrite)->scopes, "");
}

TEST(ReconsentFlagService, CountsOnlyExpiredOrScopelessAuthorizationsAsDead) {
    using namespace TembraCore;
    using Kind = CalendarClientError::Kind;
    const struct {
        const char* name;
        std::exception_ptr error;
        bool dead;
    } cases[] = {
        {"authExpired", std::make_exception_ptr(CalendarClientError(Kind::authExpired)), true},
        {"scopeMissing", std::make_exception_ptr(CalendarClientError(Kind::scopeMissing)), true},
        {"tokenRefreshFailed",
         std::make_exception_ptr(TembraError(TembraError::Auth::tokenRefreshFailed)), true},
        {"syncTokenExpired", std::make_exception_ptr(CalendarClientError(Kind::syncTokenExpired)),
         false},
        {"networkFailed", std::make_exception_ptr(TembraError(TembraError::Auth::networkFailed)),
         false},
        {"database", std::make_exception_ptr(TembraDatabaseError::unknown("disk")), false},
        {"other", std::make_exception_ptr(std::runtime_error("x")), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isAuthDead(c.error), c.dead) << c.name;
}
