#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "TembraApp/Networking/CurlHTTPClient.h"
#include "TembraCore/tests/Support/GoogleCalendarClientRig.h"

namespace TembraApp {
namespace curl_google_calendar_client_test {

using TembraCore::CalendarClientError;
using TembraCore::GoogleCalendarClient;
using TembraCore::Testing::FakeGoogleCalendar;

constexpr std::int64_t july1st2017Ms = 1'498'867'200'000;

struct CurlCalendarRig : TembraCore::Testing::GoogleCalendarClientRig {
    CurlCalendarRig()
        : GoogleCalendarClientRig(std::make_shared<CurlHTTPClient>(), july1st2017Ms),
          client(configuration()) {
        google.loadICalendar(
            "primary",
            std::string(TEMBRA_SOURCE_DIR) + "/../shared/fixtures/calendar/example_rrule.ics",
            1'483'228'800'000, 1'514'764'800'000);
    }
    GoogleCalendarClient client;
};

TEST(CurlGoogleCalendarClient, SyncsThroughLibcurlWithBackOffAndOneRefresh) {
    CurlCalendarRig rig;
    rig.google.acceptAccessTokens({"ya29.second"});
    rig.tokens->scriptRefresh("ya29.second");
    rig.google.script({503, {{"Retry-After", "2.5"}}, "<html>unavailable</html>", "text/html"});
    const auto full = rig.run([&] { return rig.client.fetch(std::nullopt); });
    // 22 June, the instance moved to 3 July and 27 July; 6, 13 and 20 July are excluded.
    ASSERT_EQ(full.events.size(), 3u);
    EXPECT_EQ(full.events[1].startsAt, 1'499'090'400'000);
    EXPECT_EQ(full.events[1].endsAt, 1'499'101'200'000);
    EXPECT_EQ(rig.clock->takePauses(), std::vector<double>{2.5});
    EXPECT_EQ(rig.tokens->refreshes(), 1);

    const std::string cancelled = full.events[0].googleEventId;
    rig.google.cancelEvent("primary", cancelled);
    const auto changes = rig.run([&] { return rig.client.fetch(full.nextSyncToken); });
    ASSERT_EQ(changes.events.size(), 1u);
    EXPECT_EQ(changes.events[0].googleEventId, cancelled);
    EXPECT_TRUE(changes.events[0].isCancelled);

    const auto requests = rig.google.requests();
    ASSERT_EQ(requests.size(), 4u);  // 503, 401, 200, then the incremental read
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer ya29.first");
    EXPECT_EQ(requests[2].header("Authorization"), "Bearer ya29.second");
    EXPECT_EQ(FakeGoogleCalendar::queryItems(requests[3]).at("syncToken"), *full.nextSyncToken);
    EXPECT_FALSE(requests[3].hasContentLength);

    rig.google.expireSyncTokens("primary");
    EXPECT_EQ(rig.failure([&] { return rig.client.fetch(changes.nextSyncToken); }),
              CalendarClientError::Kind::syncTokenExpired);
    const std::string log = rig.log.text();
    EXPECT_NE(log.find("calendar sync backing off 2.5s [status=503, attempt=1]"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("ya29"), std::string::npos) << log;
}

TEST(CurlGoogleCalendarClient, AStoppedServerIsATransportFailure) {
    std::string closed;
    {
        FakeGoogleCalendar gone;
        closed = gone.endpoint();
    }
    CurlCalendarRig rig;
    auto configuration = rig.configuration();
    configuration.apiHost = closed;
    GoogleCalendarClient unreachable(configuration);
    EXPECT_EQ(rig.failure([&] { return unreachable.fetchDefaultReminders(); }),
              CalendarClientError::Kind::transientExhausted);
    EXPECT_NE(rig.log.text().find("[warn] [calendar] calendar sync fetch failed [transport]"),
              std::string::npos);
}

}  // namespace curl_google_calendar_client_test
}  // namespace TembraApp
