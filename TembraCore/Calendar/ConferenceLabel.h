#pragma once

// Which video-conference service a join link opens, for the labels of event rows and the live
// desk. The matched hosts are settings: the public meeting hosts by default.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TembraCore {

class URL;

// The meeting hosts a join link is matched against; a link on a subdomain of one matches too.
struct ConferenceHosts {
    std::string meet = "meet.google.com";
    std::string zoom = "zoom.us";
    std::string teams = "teams.microsoft.com";
    std::string teamsPersonal = "teams.live.com";  // meetings of personal Microsoft accounts

    static const ConferenceHosts& standard();
};

struct ConferenceLabel {
    enum Value { meet, zoom, teams, generic };

    constexpr ConferenceLabel(Value value) : value(value) {}  // NOLINT: a case is a label

    Value value;

    static const std::vector<ConferenceLabel>& allCases();
    std::string_view rawValue() const;
    static std::optional<ConferenceLabel> fromRawValue(std::string_view raw);
    // The wording key naming the service ("conference.label.meet", ...).
    std::string_view titleKey() const;

    // None for an absent or empty link; `generic` for any other link whose host is not one of
    // `hosts` (a link that is no address at all, or has no host, included).
    static std::optional<ConferenceLabel> detect(
        const std::optional<std::string>& joinURL,
        const ConferenceHosts& hosts = ConferenceHosts::standard());
    // Only links that open a meeting of the three known services: a Meet code or lookup, a Zoom
    // join or launch path, a Teams meeting path. Anything else (a generic link included) is none.
    static std::optional<ConferenceLabel> detectMeeting(
        const URL& url, const ConferenceHosts& hosts = ConferenceHosts::standard());

    friend bool operator==(ConferenceLabel, ConferenceLabel) = default;
};

}  // namespace TembraCore
