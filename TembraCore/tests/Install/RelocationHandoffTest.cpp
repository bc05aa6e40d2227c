#include "TembraCore/Install/RelocationHandoff.h"

#include <gtest/gtest.h>

#include <limits>

namespace TembraCore {
namespace {

using Arguments = std::vector<std::string>;
constexpr const char* program = "/opt/tembra/bin/tembra";
const std::string pidFlag(RelocationHandoff::relocatedFromPidFlag);
const std::string ejectFlag(RelocationHandoff::ejectVolumeFlag);

TEST(RelocationHandoff, ArgumentsNameThePidAndTheVolume) {
    EXPECT_EQ(pidFlag, "--tembra-relocated-from-pid");
    EXPECT_EQ(ejectFlag, "--tembra-eject-volume");

    EXPECT_EQ((RelocationHandoff{4242, std::nullopt}.arguments()), (Arguments{pidFlag, "4242"}));
    EXPECT_EQ((RelocationHandoff{-7, std::filesystem::path("/media/ada/Tembra 1")}.arguments()),
              (Arguments{pidFlag, "-7", ejectFlag, "/media/ada/Tembra 1"}));
}

TEST(RelocationHandoff, ArgumentsReadBackToAnEqualHandoff) {
    const RelocationHandoff handoffs[] = {
        {4242, std::nullopt},
        {0, std::nullopt},
        {std::numeric_limits<std::int32_t>::min(), std::nullopt},
        {std::numeric_limits<std::int32_t>::max(), std::filesystem::path("/media/ada/T%20x")},
    };
    for (const auto& handoff : handoffs) {
        SCOPED_TRACE(handoff.fromPid);
        auto arguments = handoff.arguments();
        arguments.insert(arguments.begin(), program);
        EXPECT_EQ(RelocationHandoff::fromArguments(arguments), handoff);
    }
}

TEST(RelocationHandoff, ParsesFlagsAnywhereAndTakesTheFirstOfEach) {
    struct Case {
        const char* name;
        Arguments arguments;
        RelocationHandoff expected;
    };
    const Case cases[] = {
        {"volume before pid, plus sign",
         {program, ejectFlag, "/media/v", pidFlag, "+17"},
         {17, std::filesystem::path("/media/v")}},
        {"eject flag last", {program, pidFlag, "17", ejectFlag}, {17, std::nullopt}},
        {"repetitions ignored",
         {program, "-psn_0_1", pidFlag, "17", pidFlag, "18", ejectFlag, "/a", ejectFlag, "/b"},
         {17, std::filesystem::path("/a")}},
        {"leading zeros and minus", {program, pidFlag, "-0042"}, {-42, std::nullopt}},
        {"lowest pid", {program, pidFlag, "-2147483648"}, {-2147483648, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RelocationHandoff::fromArguments(c.arguments), c.expected);
    }
}

TEST(RelocationHandoff, MalformedPidGivesNothingEvenWithAVolume) {
    const Arguments cases[] = {
        {program},
        {},
        {program, pidFlag},
        {program, pidFlag, ""},
        {program, pidFlag, "17x"},
        {program, pidFlag, "2147483648"},
        {program, pidFlag, "-2147483649"},
        {program, pidFlag, "99999999999999999999999"},
        {program, pidFlag, "+"},
        {program, pidFlag, "-"},
        {program, pidFlag, "+-17"},
        {program, pidFlag, " 17"},
        {program, pidFlag, "17 "},
        {program, pidFlag, "0x11"},
        {program, pidFlag, "\xd9\xa1\xd9\xa7"},  // non-ASCII digits
        {program, pidFlag, "abc", ejectFlag, "/media/v"},
        {program, "--tembra-relocated-from-pid=17"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.size() > 2 ? arguments[2] : "(short)");
        EXPECT_EQ(RelocationHandoff::fromArguments(arguments), std::nullopt);
    }
}

}  // namespace
}  // namespace TembraCore
