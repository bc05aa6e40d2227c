#include <gtest/gtest.h>

#include "TembraCore/Build/AppVersion.h"
#include "TembraCore/Build/BuildChannel.h"
#include "TembraCore/Build/BuildSHALog.h"
#include "TembraCore/Build/BuildStamp.h"

namespace TembraCore {
namespace {

TEST(AppVersionTest, ReadsTextValuesAndFallsBackToUnknown) {
    struct Case {
        const char* name;
        InfoDictionary dictionary;
        AppVersion expected;
    };
    const Case cases[] = {
        {"both texts",
         {{"CFBundleShortVersionString", std::string("1.4.2")},
          {"CFBundleVersion", std::string("812")}},
         {"1.4.2", "812"}},
        {"marketing is a number",
         {{"CFBundleShortVersionString", 1.4}, {"CFBundleVersion", std::string("812")}},
         {"unknown", "812"}},
        {"empty texts",
         {{"CFBundleShortVersionString", std::string()}, {"CFBundleVersion", std::string()}},
         {"unknown", "unknown"}},
        {"build is a flag", {{"CFBundleVersion", true}}, {"unknown", "unknown"}},
        {"empty dictionary", {}, {"unknown", "unknown"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppVersion::fromInfoDictionary(&c.dictionary), c.expected) << c.name;
    }
    EXPECT_EQ(AppVersion::fromInfoDictionary(nullptr), (AppVersion{"unknown", "unknown"}));
}

TEST(BuildStampTest, FromBuildValuesNormalisesEmptyTextsAndDirtyFlag) {
    EXPECT_EQ(BuildStamp::fromBuildValues("1a2b3c4d5", "true", "2026-01-02T03:04:05Z", "0.0.1"),
              (BuildStamp{"1a2b3c4d5", true, "2026-01-02T03:04:05Z", "0.0.1"}));
    EXPECT_EQ(BuildStamp::fromBuildValues("", "True", "", "0.0.1"),
              (BuildStamp{"unknown", false, "unknown", "0.0.1"}));
    EXPECT_FALSE(BuildStamp::fromBuildValues("a", "false", "b", "").isDirty);
    EXPECT_EQ(BuildStamp::fromBuildValues("a", "1", "b", "").coreVersion, "");
}

TEST(BuildStampTest, FromInfoDictionaryKeepsEmptyTextsAndRejectsNonText) {
    const InfoDictionary full = {{"TembraGitSHA", std::string("1a2b3c4d5")},
                                 {"TembraGitDirty", std::string("true")},
                                 {"TembraBuiltAt", std::string("2026-01-02T03:04:05Z")}};
    EXPECT_EQ(BuildStamp::fromInfoDictionary(&full, "0.0.1"),
              (BuildStamp{"1a2b3c4d5", true, "2026-01-02T03:04:05Z", "0.0.1"}));

    const InfoDictionary odd = {
        {"TembraGitSHA", std::string()}, {"TembraGitDirty", true}, {"TembraBuiltAt", 20260102.0}};
    EXPECT_EQ(BuildStamp::fromInfoDictionary(&odd, "0.0.1"),
              (BuildStamp{"", false, "unknown", "0.0.1"}));

    EXPECT_EQ(BuildStamp::fromInfoDictionary(nullptr, "0.0.1"),
              (BuildStamp{"unknown", false, "unknown", "0.0.1"}));
}

TEST(BuildStampTest, DisplayTextJoinsPartsWithMiddleDots) {
    BuildStamp stamp{"1a2b3c4d5", false, "2026-01-02T03:04:05Z", "0.0.1"};
    EXPECT_EQ(stamp.displayText(), "1a2b3c4d5 \u00B7 2026-01-02T03:04:05Z \u00B7 core 0.0.1");
    stamp.isDirty = true;
    EXPECT_EQ(stamp.displayText(),
              "1a2b3c4d5 \u00B7 2026-01-02T03:04:05Z \u00B7 core 0.0.1 \u00B7 dirty");
}

TEST(BuildSHALogTest, FragmentPutsRevisionDirectlyAfterPrefix) {
    EXPECT_EQ(BuildSHALog::fragment("1a2b3c4d5"), "sha=g1a2b3c4d5");
    EXPECT_EQ(BuildSHALog::fragment("unknown"), "sha=gunknown");
    EXPECT_EQ(BuildSHALog::fragment(""), "sha=g");
}

TEST(BuildChannelTest, RawValuesRoundTripCaseSensitively) {
    ASSERT_EQ(allBuildChannels.size(), 2u);
    EXPECT_EQ(rawValue(allBuildChannels[0]), "appstore");
    EXPECT_EQ(rawValue(allBuildChannels[1]), "direct");
    for (const BuildChannel channel : allBuildChannels) {
        EXPECT_EQ(buildChannelFromRawValue(rawValue(channel)), channel);
    }
    EXPECT_EQ(buildChannelFromRawValue("AppStore"), std::nullopt);
    EXPECT_EQ(buildChannelFromRawValue(""), std::nullopt);
    EXPECT_EQ(buildChannelInfoPlistKey, "TEMBRA_DISTRIBUTION_CHANNEL");
}

TEST(BuildChannelTest, ResolveTreatsOnlyExactAppStoreValueAsAppStore) {
    EXPECT_EQ(resolveBuildChannel("appstore"), BuildChannel::appStore);
    EXPECT_EQ(resolveBuildChannel("AppStore"), BuildChannel::directDownload);
    EXPECT_EQ(resolveBuildChannel("direct"), BuildChannel::directDownload);
    EXPECT_EQ(resolveBuildChannel("mac-app-store"), BuildChannel::directDownload);
    EXPECT_EQ(resolveBuildChannel(std::nullopt), BuildChannel::directDownload);
}

}  // namespace
}  // namespace TembraCore
