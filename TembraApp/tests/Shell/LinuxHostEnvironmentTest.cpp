#include <gtest/gtest.h>

#include <map>

#include "TembraApp/Shell/LinuxHostEnvironment.h"

using TembraApp::LinuxHostEnvironment;

namespace {

std::optional<LinuxHostEnvironment> hostWith(std::map<std::string, std::string> variables) {
    return LinuxHostEnvironment::fromEnvironment([variables](const char* name) -> const char* {
        auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    });
}

}  // namespace

TEST(LinuxHostEnvironment, FollowsTheXdgBaseDirectoriesWithHomeDefaults) {
    const auto defaults = hostWith({{"HOME", "/home/ada"}});
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->applicationSupportDirectory(), "/home/ada/.local/share");
    EXPECT_EQ(defaults->logsDirectory(), "/home/ada/.local/state/Tembra");
    EXPECT_EQ(defaults->cachesDirectory(), "/home/ada/.cache/Tembra");
    EXPECT_EQ(defaults->appSupportDirectory(), "/home/ada/.local/share/Tembra");
    EXPECT_EQ(defaults->sharedContainerDirectory(), "/home/ada/.local/share");

    const auto custom = hostWith({{"HOME", "/home/ada"},
                                  {"XDG_STATE_HOME", "/srv/state"},
                                  {"XDG_DATA_HOME", "relative/data"}});
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->logsDirectory(), "/srv/state/Tembra");
    EXPECT_EQ(custom->applicationSupportDirectory(),
              "/home/ada/.local/share");  // relative: ignored
}

TEST(LinuxHostEnvironment, HasNoFoldersWithoutAnAbsoluteHome) {
    EXPECT_FALSE(hostWith({}));
    EXPECT_FALSE(hostWith({{"HOME", "relative"}}));
    EXPECT_TRUE(
        hostWith({{"XDG_DATA_HOME", "/d"}, {"XDG_STATE_HOME", "/s"}, {"XDG_CACHE_HOME", "/c"}}));
}
