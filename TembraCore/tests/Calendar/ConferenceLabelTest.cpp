#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TembraCore/Calendar/ConferenceLabel.h"
#include "TembraCore/Networking/URL.h"

namespace conference_label_test {

using TembraCore::ConferenceHosts;
using TembraCore::ConferenceLabel;
using TembraCore::URL;

TEST(ConferenceLabel, ClassifiesJoinLinksByHost) {
    struct Case {
        std::optional<std::string> link;
        std::optional<ConferenceLabel> label;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"https://meet.google.com/kfp-xnwr-bqd", ConferenceLabel::meet},
        {"https://acme.zoom.us/j/123", ConferenceLabel::zoom},
        {"https://ZOOM.US/j/123", ConferenceLabel::zoom},
        {"https://teams.microsoft.com/l/meetup-join/x", ConferenceLabel::teams},
        {"https://teams.live.com/meet/123", ConferenceLabel::teams},
        // Ends in the known host without a dot before it: another company's domain.
        {"https://notzoom.us/j/123", ConferenceLabel::generic},
        {"https://zoom.us.example.com/j/1", ConferenceLabel::generic},
        {"zoom.us/j/123", ConferenceLabel::generic},
        {"not a link at all", ConferenceLabel::generic},
        {"mailto:someone@zoom.us", ConferenceLabel::generic},
        {"https://webex.example.com/meet/x", ConferenceLabel::generic},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConferenceLabel::detect(c.link), c.label) << c.link.value_or("(none)");
    }
}

TEST(ConferenceLabel, HostsAreSettings) {
    ConferenceHosts hosts;
    hosts.zoom = "zoom.example.org";
    EXPECT_EQ(ConferenceLabel::detect(std::string("https://eu.zoom.example.org/j/1"), hosts),
              ConferenceLabel::zoom);
    EXPECT_EQ(ConferenceLabel::detect(std::string("https://zoom.us/j/1"), hosts),
              ConferenceLabel::generic);
}

TEST(ConferenceLabel, StrictMeetingLinks) {
    struct Case {
        const char* link;
        std::optional<ConferenceLabel> label;
    };
    const Case cases[] = {
        {"https://meet.google.com/kfp-xnwr-bqd", ConferenceLabel::meet},
        {"https://meet.google.com/KFP-XNWR-BQD?authuser=0", ConferenceLabel::meet},
        {"https://meet.google.com/lookup/abc", ConferenceLabel::meet},
        {"https://meet.google.com/kf1-xnwr-bqd", std::nullopt},
        {"https://meet.google.com/kfp-xnwr-bqd-abc", std::nullopt},
        {"https://meet.google.com/kfp--bqd", std::nullopt},
        {"https://meet.google.com/kfp-xnwr-", std::nullopt},
        {"https://meet.google.com/", std::nullopt},
        {"https://acme.zoom.us/j/123456", ConferenceLabel::zoom},
        {"https://zoom.us/launch/x", ConferenceLabel::zoom},
        {"https://zoom.us/webinar/register/1", std::nullopt},
        {"https://teams.microsoft.com/l/meetup-join/19%3ameeting", ConferenceLabel::teams},
        {"https://teams.live.com/meet/9876", ConferenceLabel::teams},
        {"https://teams.microsoft.com/l", std::nullopt},
        {"https://teams.microsoft.com/l/channel/x", std::nullopt},
        {"https://example.com/j/123", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto url = URL::parse(c.link);
        ASSERT_TRUE(url) << c.link;
        EXPECT_EQ(ConferenceLabel::detectMeeting(*url), c.label) << c.link;
    }
}

TEST(ConferenceLabel, RawValuesAndKeys) {
    ASSERT_EQ(ConferenceLabel::allCases().size(), 4u);
    for (const ConferenceLabel label : ConferenceLabel::allCases()) {
        EXPECT_EQ(ConferenceLabel::fromRawValue(label.rawValue()), label);
        EXPECT_EQ(label.titleKey(), "conference.label." + std::string(label.rawValue()));
    }
    EXPECT_EQ(ConferenceLabel::fromRawValue("Zoom"), std::nullopt);
    EXPECT_EQ(ConferenceLabel::fromRawValue(""), std::nullopt);
}

}  // namespace conference_label_test
