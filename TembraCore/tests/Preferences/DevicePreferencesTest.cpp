#include "TembraCore/Preferences/DevicePreferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <thread>

#include "TembraCore/tests/Support/TemporaryFolder.h"

namespace device_preferences_test {

using TembraCore::DevicePreferences;

class DevicePreferencesTest : public ::testing::Test {
  protected:
    TembraCore::Testing::TemporaryFolder folder;
    std::filesystem::path file = folder.path() / "config" / "Tembra" / "preferences.json";

    void writeRaw(const std::string& contents) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << contents;
    }
};

TEST_F(DevicePreferencesTest, TypedReadsAnswerOnlyTheirOwnType) {
    DevicePreferences preferences(file);
    EXPECT_EQ(preferences.boolValue("k"), std::nullopt) << "no file";
    EXPECT_TRUE(preferences.isOn("k"));
    writeRaw(R"({"flag": false, "on": true, "name": "desk", "count": 7, "ratio": 0.5,
                 "big": 18446744073709551615, "nothing": null})");
    EXPECT_EQ(preferences.boolValue("flag"), false);
    EXPECT_FALSE(preferences.isOn("flag"));
    EXPECT_TRUE(preferences.isOn("on"));
    EXPECT_TRUE(preferences.isOn("name")) << "a non-Boolean value counts as on";
    EXPECT_TRUE(preferences.isOn("nothing"));
    EXPECT_EQ(preferences.boolValue("name"), std::nullopt);
    EXPECT_EQ(preferences.stringValue("name"), "desk");
    EXPECT_EQ(preferences.stringValue("count"), std::nullopt);
    EXPECT_EQ(preferences.integerValue("count"), 7);
    EXPECT_EQ(preferences.integerValue("ratio"), std::nullopt);
    EXPECT_EQ(preferences.integerValue("big"), std::nullopt) << "beyond the signed range";
    EXPECT_EQ(preferences.doubleValue("ratio"), 0.5);
    EXPECT_EQ(preferences.doubleValue("count"), 7.0);
    for (const char* broken : {"{not json", "[true]", "true", ""}) {
        writeRaw(broken);
        EXPECT_EQ(preferences.boolValue("flag"), std::nullopt) << broken;
    }
}

TEST_F(DevicePreferencesTest, WritesReplaceThePrivateFileAndKeepOtherKeys) {
    DevicePreferences preferences(file);
    preferences.setBool("tembra.transcription.streaming", false);
    preferences.setString("tembra.transcription.inputDeviceUID", "desk");
    preferences.setInteger("n", -3);
    preferences.setDouble("d", 1.25);
    EXPECT_EQ(preferences.boolValue("tembra.transcription.streaming"), false);
    EXPECT_EQ(preferences.stringValue("tembra.transcription.inputDeviceUID"), "desk");
    EXPECT_EQ(preferences.integerValue("n"), -3);
    EXPECT_EQ(preferences.doubleValue("d"), 1.25);
    EXPECT_EQ(DevicePreferences(file).stringValue("tembra.transcription.inputDeviceUID"), "desk")
        << "another store over the same file reads it";

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700);

    preferences.remove("n");
    EXPECT_EQ(preferences.integerValue("n"), std::nullopt);
    EXPECT_EQ(preferences.doubleValue("d"), 1.25);
    EXPECT_THROW(preferences.setDouble("d", INFINITY), std::invalid_argument);

    writeRaw("[1, 2]");
    preferences.setBool("fresh", true);
    EXPECT_EQ(preferences.boolValue("fresh"), true) << "a file that was not an object is replaced";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left behind";
}

TEST_F(DevicePreferencesTest, AnOversizedFileReadsAsEmpty) {
    writeRaw("{\"flag\": false, \"pad\": \"" + std::string(DevicePreferences::maxFileBytes, 'x') +
             "\"}");
    DevicePreferences preferences(file);
    EXPECT_EQ(preferences.boolValue("flag"), std::nullopt);
}

TEST_F(DevicePreferencesTest, ObserversHearChangesUntilTheirObservationEnds) {
    DevicePreferences preferences(file);
    std::vector<std::string> heard;
    {
        auto observation =
            preferences.observe([&](const std::string& key) { heard.push_back(key); });
        preferences.setBool("a", true);
        preferences.setBool("a", true);  // unchanged: no news
        preferences.setBool("a", false);
        preferences.remove("missing");
        preferences.remove("a");
    }
    preferences.setBool("b", true);
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "a", "a"}));
}

TEST_F(DevicePreferencesTest, ConcurrentWritersThroughOneStoreLoseNoUpdate) {
    DevicePreferences preferences(file);
    std::atomic<int> heard{0};
    auto observation = preferences.observe([&](const std::string&) { ++heard; });
    auto writer = [&](const std::string& prefix) {
        for (int i = 0; i < 20; ++i)
            preferences.setInteger(prefix + std::to_string(i), i);
    };
    std::thread first(writer, "a");
    std::thread second(writer, "b");
    first.join();
    second.join();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(preferences.integerValue("a" + std::to_string(i)), i);
        EXPECT_EQ(preferences.integerValue("b" + std::to_string(i)), i);
    }
    EXPECT_EQ(heard.load(), 40);
}

TEST_F(DevicePreferencesTest, DefaultFileFollowsXDGConfigHome) {
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> saved =
        previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
    EXPECT_EQ(DevicePreferences::defaultFile(), folder.path() / "Tembra" / "preferences.json");
    ::setenv("XDG_CONFIG_HOME", "relative/path", 1);
    const auto fallback = DevicePreferences::defaultFile();
    if (fallback) {
        EXPECT_TRUE(fallback->string().ends_with("/.config/Tembra/preferences.json"));
    }
    if (saved)
        ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace device_preferences_test
