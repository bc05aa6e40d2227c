#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "TessaronCore/Logging/Logging.h"

using namespace TessaronCore;

namespace {

// Captures what the shared logger delivers; restores the silent initial state afterwards.
class LoggingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Logging::updateCallback([this](const std::string& text) {
            std::lock_guard lock(mutex_);
            lines_.push_back(text);
        });
    }
    void TearDown() override {
        Logging::updateLogLevel(Logging::LogLevel::none);
        Logging::updateCallback(nullptr);
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace

TEST_F(LoggingTest, SilentUntilALevelIsSet) {
    EXPECT_FALSE(Logging::loggingEnabled());
    Logging::debug("d");
    Logging::info("i");
    Logging::error("e");
    EXPECT_TRUE(lines().empty());
}

TEST_F(LoggingTest, FiltersByLevelAndMessageType) {
    using Type = Logging::MessageType;
    struct Case {
        Logging::LogLevel level;
        Type type;
        bool delivered;
    };
    const std::vector<Case> cases = {
        {Logging::LogLevel::debug, Type::debug, true},
        {Logging::LogLevel::debug, Type::defaultType, true},
        {Logging::LogLevel::info, Type::debug, false},
        {Logging::LogLevel::info, Type::info, true},
        {Logging::LogLevel::info, Type::error, true},
        {Logging::LogLevel::info, Type::defaultType, true},
        {Logging::LogLevel::error, Type::info, false},
        {Logging::LogLevel::error, Type::defaultType, false},
        {Logging::LogLevel::error, Type::fault, true},
        {Logging::LogLevel::none, Type::fault, false},
    };
    for (const auto& c : cases) {
        Logging::updateLogLevel(c.level);
        const auto before = lines().size();
        Logging::shared().log({"message"}, " ", std::nullopt, c.type);
        EXPECT_EQ(lines().size() - before, c.delivered ? 1u : 0u)
            << "level " << static_cast<int>(c.level) << " type " << static_cast<int>(c.type);
    }
    Logging::updateLogLevel(Logging::LogLevel::info);
    EXPECT_FALSE(Logging::loggingEnabled(Logging::LogLevel::debug));
    EXPECT_TRUE(Logging::loggingEnabled(Logging::LogLevel::error));
}

TEST_F(LoggingTest, JoinsItemDescriptionsWithSeparatorAndTerminator) {
    Logging::updateLogLevel(Logging::LogLevel::debug);
    Logging::info(1, "a", 2.5);
    Logging::shared().log({"1", "a", "2.5"}, " ", "\n", Logging::MessageType::info);
    Logging::debug(2.0f, true, "Transcribing");
    EXPECT_EQ(lines(), (std::vector<std::string>{"1 a 2.5", "1 a 2.5\n", "2.0 true Transcribing"}));
}

TEST_F(LoggingTest, CallbackMayLogAgainWithoutDeadlock) {
    Logging::updateLogLevel(Logging::LogLevel::info);
    std::vector<std::string> seen;
    Logging::updateCallback([&](const std::string& text) {
        seen.push_back(text);
        if (seen.size() == 1)
            Logging::info("nested");
    });
    Logging::info("outer");
    EXPECT_EQ(seen, (std::vector<std::string>{"outer", "nested"}));
}

TEST_F(LoggingTest, MemoryLineIsDebugOnly) {
    Logging::updateLogLevel(Logging::LogLevel::info);
    Logging::logCurrentMemoryUsage("Transcribing");
    EXPECT_TRUE(lines().empty());
    Logging::updateLogLevel(Logging::LogLevel::debug);
    Logging::logCurrentMemoryUsage("Transcribing");
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0].rfind("Transcribing - Memory usage: ", 0), 0u);
    EXPECT_EQ(lines()[0].substr(lines()[0].size() - 3), " MB");
    EXPECT_GT(Logging::getMemoryUsage(), 0u);
}

TEST(LoggingFormatTest, TimeWithPercentage) {
    EXPECT_EQ(Logging::formatTimeWithPercentage(1.5, 3, 6000),
              " 1500.00 ms /      3 runs (  500.00 ms/run) 25.00%");
    EXPECT_EQ(Logging::formatTimeWithPercentage(0.25, 0, 1000),
              "  250.00 ms /      0 runs (    0.00 ms/run) 25.00%");
}

TEST(LoggingFormatTest, LevelsFromRawValues) {
    EXPECT_EQ(Logging::logLevelFromRawValue(1), Logging::LogLevel::debug);
    EXPECT_EQ(Logging::logLevelFromRawValue(4), Logging::LogLevel::none);
    for (int raw : {0, 5, -1})
        EXPECT_FALSE(Logging::logLevelFromRawValue(raw).has_value()) << raw;
}
