#include <gtest/gtest.h>

#include "TembraCore/MeetingFlow/MeetingDetectionPreferences.h"
#include "TembraCore/Repositories/ConfigurationRepositories.h"
#include "TembraCore/tests/Repositories/ConfigRepositoryTestSupport.h"
#include "TembraCore/tests/Support/LogCapture.h"

namespace TembraCore {
namespace meeting_detection_preferences_test {

class MeetingDetectionPreferencesTest : public ::testing::Test {
  protected:
    Testing::MigratedDatabase database{DatabaseTier::global};
    std::shared_ptr<AppPrefsRepository> prefs =
        std::make_shared<AppPrefsRepository>(database.repository<AppPrefsRepository>());
    MeetingDetectionPreferenceStore store{prefs, "acct-A"};
    Testing::LogCapture logs;

    void put(const std::string& key, const std::string& value) {
        prefs->insert(AppPref{key + ".acct-A", value, 0});
    }
};

TEST_F(MeetingDetectionPreferencesTest, FreshAccountGivesDefaultsSilently) {
    EXPECT_EQ(store.load(), MeetingDetectionPreferences{});
    EXPECT_EQ(Async::blockOn([&] { return store.loadAsync(); }), MeetingDetectionPreferences{});
    EXPECT_EQ(logs.text().find("[detection]"), std::string::npos);
}

TEST_F(MeetingDetectionPreferencesTest, StoredTextFallbacks) {
    struct Case {
        const char* mode;
        const char* flag;
        const char* window;
        MeetingDetectionPreferences expected;
        bool logsModeLine;
    };
    using M = MeetingDetectionMode;
    const Case cases[] = {
        {"autoStart", "1", "45", {M::autoStart, true, {45}}, false},
        {"AutoStart", "01", "29", {M::prompt, false, {300}}, true},
        {"off", "yes", "1801", {M::off, false, {300}}, false},
        {"", "0", "-60", {M::prompt, false, {300}}, false},
        {"prompt", "1", " 90", {M::prompt, true, {300}}, false},
        {"prompt", "1", "+1800", {M::prompt, true, {1800}}, false},
        {"prompt", "1", "thirty", {M::prompt, true, {300}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.flag + " " + c.window);
        Testing::LogCapture caseLogs;
        put("meeting_detection_mode", c.mode);
        put("meeting_autostop_enabled", c.flag);
        put("meeting_autostop_silence_seconds", c.window);
        EXPECT_EQ(store.load(), c.expected);
        EXPECT_EQ(Async::blockOn([&] { return store.loadAsync(); }), c.expected);
        EXPECT_EQ(caseLogs.text().find("unrecognised detection mode stored; using prompt") !=
                      std::string::npos,
                  c.logsModeLine);
    }
}

TEST_F(MeetingDetectionPreferencesTest, WritesReadBackPerAccount) {
    store.setMode(MeetingDetectionMode::off);
    store.setAutoStopEnabled(false);
    store.setSilenceWindow({90});
    EXPECT_EQ(prefs->value("meeting_autostop_enabled.acct-A"), "0");
    EXPECT_EQ(prefs->value("meeting_autostop_silence_seconds.acct-A"), "90");
    EXPECT_EQ(store.load(), (MeetingDetectionPreferences{MeetingDetectionMode::off, false, {90}}));
    MeetingDetectionPreferenceStore other(prefs, "acct-B");
    EXPECT_EQ(other.load(), MeetingDetectionPreferences{});
    EXPECT_EQ(AutoStopSilenceWindow::clamping(2000), AutoStopSilenceWindow{1800});
    EXPECT_EQ(AutoStopSilenceWindow::clamping(5), AutoStopSilenceWindow{30});
}

}  // namespace meeting_detection_preferences_test
}  // namespace TembraCore
