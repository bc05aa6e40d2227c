#include "TembraCore/Calendar/ConferenceLabel.h"

#include <algorithm>
#include <cctype>

#include "TembraCore/Networking/URL.h"

namespace TembraCore {

namespace conference_label_detail {

std::string lowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The host itself, or a subdomain of it (a dot right before it).
bool isOnHost(const std::string& host, const std::string& known) {
    if (known.empty()) {
        return false;
    }
    if (host == known) {
        return true;
    }
    return host.size() > known.size() &&
           host.compare(host.size() - known.size(), known.size(), known) == 0 &&
           host[host.size() - known.size() - 1] == '.';
}

// The path's segments, decoded and lower-cased; empty segments (a leading "/", "//") dropped.
std::vector<std::string> pathComponents(const std::string& path) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) {
            const std::string_view raw(path.data() + start, end - start);
            const auto decoded = percentDecoded(raw);
            components.push_back(lowercased(decoded ? *decoded : raw));
        }
        start = end + 1;
    }
    return components;
}

bool isASCIILetters(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// Three letter groups of 3, 4 and 3 joined by "-" ("kfp-xnwr-bqd").
bool isMeetCode(const std::string& component) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t dash = component.find('-', start);
        const std::size_t end = dash == std::string::npos ? component.size() : dash;
        pieces.emplace_back(component.data() + start, end - start);
        if (dash == std::string::npos) {
            break;
        }
        start = dash + 1;
    }
    const std::size_t lengths[] = {3, 4, 3};
    if (pieces.size() != 3) {
        return false;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (pieces[i].size() != lengths[i] || !isASCIILetters(pieces[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace conference_label_detail

const ConferenceHosts& ConferenceHosts::standard() {
    static const ConferenceHosts hosts;
    return hosts;
}

const std::vector<ConferenceLabel>& ConferenceLabel::allCases() {
    static const std::vector<ConferenceLabel> all{ConferenceLabel::meet, ConferenceLabel::zoom,
                                                  ConferenceLabel::teams, ConferenceLabel::generic};
    return all;
}

std::string_view ConferenceLabel::rawValue() const {
    switch (value) {
        case ConferenceLabel::meet:
            return "meet";
        case ConferenceLabel::zoom:
            return "zoom";
        case ConferenceLabel::teams:
            return "teams";
        case ConferenceLabel::generic:
            break;
    }
    return "generic";
}

std::optional<ConferenceLabel> ConferenceLabel::fromRawValue(std::string_view raw) {
    for (const ConferenceLabel label : allCases()) {
        if (label.rawValue() == raw) {
            return label;
        }
    }
    return std::nullopt;
}

std::string_view ConferenceLabel::titleKey() const {
    switch (value) {
        case ConferenceLabel::meet:
            return "conference.label.meet";
        case ConferenceLabel::zoom:
            return "conference.label.zoom";
        case ConferenceLabel::teams:
            return "conference.label.teams";
        case ConferenceLabel::generic:
            break;
    }
    return "conference.label.generic";
}

std::optional<ConferenceLabel> ConferenceLabel::detect(const std::optional<std::string>& joinURL,
                                                       const ConferenceHosts& hosts) {
    using conference_label_detail::isOnHost;
    if (!joinURL || joinURL->empty()) {
        return std::nullopt;
    }
    const std::optional<URL> url = URL::parse(*joinURL);
    if (!url || url->host().empty()) {
        return ConferenceLabel::generic;
    }
    const std::string host = conference_label_detail::lowercased(url->host());
    if (isOnHost(host, conference_label_detail::lowercased(hosts.meet))) {
        return ConferenceLabel::meet;
    }
    if (isOnHost(host, conference_label_detail::lowercased(hosts.zoom))) {
        return ConferenceLabel::zoom;
    }
    if (isOnHost(host, conference_label_detail::lowercased(hosts.teams)) ||
        isOnHost(host, conference_label_detail::lowercased(hosts.teamsPersonal))) {
        return ConferenceLabel::teams;
    }
    return ConferenceLabel::generic;
}

std::optional<ConferenceLabel> ConferenceLabel::detectMeeting(const URL& url,
                                                              const ConferenceHosts& hosts) {
    const std::optional<ConferenceLabel> label = detect(url.string(), hosts);
    if (!label) {
        return std::nullopt;
    }
    const std::vector<std::string> components = conference_label_detail::pathComponents(url.path());
    if (components.empty()) {
        return std::nullopt;
    }
    const std::string& first = components.front();
    switch (label->value) {
        case ConferenceLabel::meet:
            if (first == "lookup" || std::any_of(components.begin(), components.end(),
                                                 conference_label_detail::isMeetCode)) {
                return ConferenceLabel::meet;
            }
            return std::nullopt;
        case ConferenceLabel::zoom: {
            static const char* const joinPaths[] = {"j", "w", "my", "s", "wc", "launch"};
            if (std::find(std::begin(joinPaths), std::end(joinPaths), first) !=
                std::end(joinPaths)) {
                return ConferenceLabel::zoom;
            }
            return std::nullopt;
        }
        case ConferenceLabel::teams:
            if (first == "meet" ||
                (first == "l" && components.size() > 1 && components[1] == "meetup-join")) {
                return ConferenceLabel::teams;
            }
            return std::nullopt;
        case ConferenceLabel::generic:
            break;
    }
    return std::nullopt;
}

}  // namespace TembraCore
