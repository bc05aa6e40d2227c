#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TembraCore/MeetingFlow/MeetingAppSignals.h"

namespace TembraCore {
namespace meeting_app_signals_test {

using Q = MeetingSignalQualification;
using T = MeetingAppTier;

std::vector<AudioActivitySnapshot> foldCatalogue(std::vector<ProcessAudioReading> readings,
                                                 std::optional<std::string> frontmost = {}) {
    return AudioActivityFold::fold(readings, frontmost, MeetingAppCatalog::bundleIds());
}

TEST(MeetingAppCatalogTest, KeepsItsThirteenEntriesInOrderAndMatchesExactly) {
    const auto& entries = MeetingAppCatalog::entries();
    ASSERT_EQ(entries.size(), 13u);
    EXPECT_EQ(entries.front().bundleId, "us.zoom.xos");
    EXPECT_EQ(entries[4].bundleId, "Cisco-Systems.Spark");
    EXPECT_EQ(entries[4].displayName, "Webex");
    EXPECT_EQ(entries[6].tier, T::chat);
    EXPECT_EQ(entries.back().bundleId, "org.mozilla.firefox");
    EXPECT_EQ(entries.back().tier, T::browser);
    EXPECT_EQ(MeetingAppCatalog::bundleIds().size(), 13u);

    EXPECT_EQ(MeetingAppCatalog::entry("com.microsoft.teams2")->displayName, "Teams");
    EXPECT_FALSE(MeetingAppCatalog::entry("us.zoom.xos.helper"));
    EXPECT_FALSE(MeetingAppCatalog::entry("US.ZOOM.XOS"));

    EXPECT_TRUE(T::browser < T::chat && T::chat < T::dedicated);
    for (T tier : allMeetingAppTiers)
        EXPECT_EQ(meetingAppTierFromRawValue(rawValue(tier)), tier);
}

TEST(MeetingAppCatalogTest, RecognisesLinuxProcessesOfTheSameApplications) {
    struct Case {
        std::optional<std::string> flatpak;
        std::string binary;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "zoom", "us.zoom.xos"},
        {"us.zoom.Zoom", "zoom", "us.zoom.xos"},
        {std::nullopt, "teams", "com.microsoft.teams"},
        {std::nullopt, "CiscoCollabHost", "Cisco-Systems.Spark"},
        {"com.slack.Slack", "slack", "com.tinyspeck.slackmacgap"},
        {std::nullopt, "Discord", "com.hnc.Discord"},
        {"com.google.Chrome", "chrome", "com.google.Chrome"},
        {std::nullopt, "msedge", "com.microsoft.edgemac"},
        {std::nullopt, "firefox", "org.mozilla.firefox"},
        {"org.mozilla.firefox", "firefox-bin", "org.mozilla.firefox"},
        // Names are exact: no case folding, no prefixes.
        {std::nullopt, "Zoom", std::nullopt},
        {std::nullopt, "firefox2", std::nullopt},
        {std::nullopt, "", std::nullopt},
        // A sandboxed process is known by its app id alone.
        {"org.example.Other", "firefox", std::nullopt},
        // Catalogue identifiers of other systems are no Linux identity.
        {std::nullopt, "com.apple.FaceTime", std::nullopt},
        {"com.apple.Safari", "safari", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.binary);
        EXPECT_EQ(MeetingAppCatalog::bundleIdForLinuxProcess({c.flatpak, c.binary}), c.expected);
    }
    // An entry with no Linux build has no identity to match.
    for (const auto& entry : MeetingAppCatalog::entries()) {
        for (const std::string& id :
             {"com.microsoft.teams2", "com.cisco.webexmeetingsapp", "com.apple.FaceTime",
              "com.apple.Safari", "company.thebrowser.Browser"}) {
            if (entry.bundleId == id) {
                EXPECT_TRUE(entry.linuxBinaryNames.empty() && entry.linuxFlatpakAppIds.empty());
            }
        }
    }
}

TEST(AudioActivityFoldTest, FoldsProcessesIntoOneSortedSnapshotPerApplication) {
    EXPECT_TRUE(foldCatalogue({}).empty());
    EXPECT_TRUE(foldCatalogue({{"org.example.player", true, true}}).empty());

    const auto zoom =
        foldCatalogue({{"us.zoom.xos", false, true}, {"us.zoom.xos.helper", true, false}});
    ASSERT_EQ(zoom.size(), 1u);
    EXPECT_EQ(zoom[0], (AudioActivitySnapshot{"us.zoom.xos", true, true, false}));

    // A known identifier counts as a prefix only when a dot follows it.
    const auto teams = foldCatalogue(
        {{"com.microsoft.teams2.renderer", true, false}, {"us.zoom.xosx", true, true}});
    ASSERT_EQ(teams.size(), 1u);
    EXPECT_EQ(teams[0].bundleId, "com.microsoft.teams2");

    const auto sorted = foldCatalogue({{"us.zoom.xos", true, false},
                                       {"com.google.Chrome", true, false},
                                       {"com.hnc.Discord", false, false}},
                                      "com.google.Chrome.helper");
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0], (AudioActivitySnapshot{"com.google.Chrome", true, false, true}));
    EXPECT_EQ(sorted[1], (AudioActivitySnapshot{"com.hnc.Discord", false, false, false}));
    EXPECT_EQ(sorted[2].bundleId, "us.zoom.xos");

    const auto uncatalogued = foldCatalogue({{"com.google.Chrome", true, false}}, "org.example");
    EXPECT_FALSE(uncatalogued.at(0).isFrontmost);
}

TEST(TrustTierRulesTest, QualifiesByTier) {
    struct Case {
        bool input, output, frontmost;
        T tier;
        Q expected;
    };
    const std::vector<Case> cases = {
        {false, true, true, T::dedicated, Q::noMic},
        {false, true, true, T::chat, Q::noMic},
        {false, true, true, T::browser, Q::noMic},
        {true, false, false, T::dedicated, Q::mic},
        {true, true, false, T::chat, Q::micAndOutput},
        {true, false, true, T::chat, Q::noOutput},
        {true, false, true, T::browser, Q::micAndFrontmost},
        {true, true, false, T::browser, Q::notFrontmost},
    };
    for (const Case& c : cases) {
        const AudioActivitySnapshot snapshot{"x", c.input, c.output, c.frontmost};
        SCOPED_TRACE(std::string(rawValue(c.expected)));
        EXPECT_EQ(TrustTierRules::qualification(snapshot, c.tier), c.expected);
        const bool qualifying = c.expected == Q::mic || c.expected == Q::micAndOutput ||
                                c.expected == Q::micAndFrontmost;
        EXPECT_EQ(TrustTierRules::qualifies(snapshot, c.tier), qualifying);
        EXPECT_EQ(isQualifying(c.expected), qualifying);
    }
}

TEST(TrustTierRulesTest, BestCandidatePrefersTierThenSmallerIdentifier) {
    using S = AudioActivitySnapshot;
    struct Case {
        const char* name;
        std::vector<S> snapshots;
        std::optional<MeetingSignalCandidate> expected;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, std::nullopt},
        {"browser behind", {{"com.google.Chrome", true, false, false}}, std::nullopt},
        {"browser in front",
         {{"com.google.Chrome", true, false, true}},
         MeetingSignalCandidate{"com.google.Chrome", "Chrome", T::browser}},
        {"chat without output", {{"com.tinyspeck.slackmacgap", true, false, true}}, std::nullopt},
        {"uncatalogued", {{"org.example", true, true, true}}, std::nullopt},
        {"tier wins",
         {{"com.google.Chrome", true, false, true}, {"com.microsoft.teams", true, false, false}},
         MeetingSignalCandidate{"com.microsoft.teams", "Teams", T::dedicated}},
        {"smaller id among equals",
         {{"us.zoom.xos", true, false, false}, {"com.microsoft.teams", true, false, false}},
         MeetingSignalCandidate{"com.microsoft.teams", "Teams", T::dedicated}},
        {"qualified chat over unqualified dedicated",
         {{"us.zoom.xos", false, true, false}, {"com.hnc.Discord", true, true, false}},
         MeetingSignalCandidate{"com.hnc.Discord", "Discord", T::chat}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrustTierRules::bestCandidate(c.snapshots), c.expected);
    }
}

TEST(MeetingSignalDwellTest, SettlesAfterThreeSecondsOfOneIdentifier) {
    const MeetingSignalCandidate zoom{"us.zoom.xos", "Zoom", T::dedicated};
    const MeetingSignalCandidate teams{"com.microsoft.teams", "Teams", T::dedicated};
    const std::int64_t t = 1'700'000'000'000;

    MeetingSignalDwell dwell;
    EXPECT_EQ(dwell, MeetingSignalDwell{});
    EXPECT_EQ(dwell.observe(zoom, t), std::nullopt);
    EXPECT_TRUE(dwell.hasPending());
    EXPECT_EQ(dwell.observe(zoom, t + 2'999), std::nullopt);
    EXPECT_EQ(dwell.observe(zoom, t + 3'000), zoom);
    EXPECT_EQ(dwell.observe(zoom, t + 60'000), zoom);

    // One poll without a candidate starts it all again.
    EXPECT_EQ(dwell.observe(std::nullopt, t + 61'000), std::nullopt);
    EXPECT_FALSE(dwell.hasPending());
    EXPECT_EQ(dwell, MeetingSignalDwell{});
    EXPECT_EQ(dwell.observe(zoom, t + 62'000), std::nullopt);
    EXPECT_EQ(dwell.observe(zoom, t + 64'999), std::nullopt);

    // Another identifier restarts the clock from its own first sighting.
    MeetingSignalDwell switched;
    switched.observe(zoom, t);
    EXPECT_EQ(switched.observe(teams, t + 1'000), std::nullopt);
    EXPECT_EQ(switched.observe(teams, t + 3'999), std::nullopt);
    EXPECT_EQ(switched.observe(teams, t + 4'000), teams);

    // A new name for the same identifier keeps the clock and is what comes out.
    MeetingSignalDwell renamed;
    renamed.observe(zoom, t);
    const MeetingSignalCandidate zoomRenamed{"us.zoom.xos", "Zoom Workplace", T::dedicated};
    EXPECT_EQ(renamed.observe(zoomRenamed, t + 3'000), zoomRenamed);
}

}  // namespace meeting_app_signals_test
}  // namespace TembraCore
