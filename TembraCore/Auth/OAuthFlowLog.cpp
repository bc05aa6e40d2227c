#include "TembraCore/Auth/OAuthFlowLog.h"

#include <utility>

namespace TembraCore {

namespace oauth_flow_log_detail {

template <class Enum, std::size_t N>
std::string_view wordOf(const std::pair<Enum, std::string_view> (&table)[N], Enum value) {
    for (const auto& entry : table) {
        if (entry.first == value)
            return entry.second;
    }
    return {};
}

template <class Enum, std::size_t N>
std::optional<Enum> caseOf(const std::pair<Enum, std::string_view> (&table)[N],
                           std::string_view text) {
    for (const auto& entry : table) {
        if (entry.second == text)
            return entry.first;
    }
    return std::nullopt;
}

template <class Enum, std::size_t N>
std::vector<Enum> casesOf(const std::pair<Enum, std::string_view> (&table)[N]) {
    std::vector<Enum> cases;
    for (const auto& entry : table)
        cases.push_back(entry.first);
    return cases;
}

constexpr std::pair<OAuthFlowStage, std::string_view> stages[] = {
    {OAuthFlowStage::start, "start"},
    {OAuthFlowStage::redirectBound, "redirect-bound"},
    {OAuthFlowStage::authorizeURL, "authorize-url"},
    {OAuthFlowStage::browserOpened, "browser-opened"},
    {OAuthFlowStage::callback, "callback"},
    {OAuthFlowStage::refreshTokenAbsent, "refresh-token-absent"},
    {OAuthFlowStage::ended, "ended"},
};
constexpr std::pair<OAuthPurposeLabel, std::string_view> purposes[] = {
    {OAuthPurposeLabel::signIn, "signIn"},
    {OAuthPurposeLabel::calendarConnect, "calendarConnect"},
};
constexpr std::pair<OAuthPrompt, std::string_view> prompts[] = {
    {OAuthPrompt::consent, "consent"},
    {OAuthPrompt::selectAccount, "select_account"},
};
constexpr std::pair<OAuthFlowLog::EndReason, std::string_view> endReasons[] = {
    {OAuthFlowLog::EndReason::deadline, "deadline"},
    {OAuthFlowLog::EndReason::cancelled, "cancelled"},
};

}  // namespace oauth_flow_log_detail

const std::vector<OAuthFlowStage>& allOAuthFlowStages() {
    static const std::vector<OAuthFlowStage> all =
        oauth_flow_log_detail::casesOf(oauth_flow_log_detail::stages);
    return all;
}
const std::vector<OAuthPurposeLabel>& allOAuthPurposeLabels() {
    static const std::vector<OAuthPurposeLabel> all =
        oauth_flow_log_detail::casesOf(oauth_flow_log_detail::purposes);
    return all;
}
const std::vector<OAuthPrompt>& allOAuthPrompts() {
    static const std::vector<OAuthPrompt> all =
        oauth_flow_log_detail::casesOf(oauth_flow_log_detail::prompts);
    return all;
}
std::string_view rawValue(OAuthFlowStage stage) {
    return oauth_flow_log_detail::wordOf(oauth_flow_log_detail::stages, stage);
}
std::string_view rawValue(OAuthPurposeLabel purpose) {
    return oauth_flow_log_detail::wordOf(oauth_flow_log_detail::purposes, purpose);
}
std::string_view rawValue(OAuthPrompt prompt) {
    return oauth_flow_log_detail::wordOf(oauth_flow_log_detail::prompts, prompt);
}
std::optional<OAuthFlowStage> oauthFlowStageFromRawValue(std::string_view text) {
    return oauth_flow_log_detail::caseOf(oauth_flow_log_detail::stages, text);
}
std::optional<OAuthPurposeLabel> oauthPurposeLabelFromRawValue(std::string_view text) {
    return oauth_flow_log_detail::caseOf(oauth_flow_log_detail::purposes, text);
}
std::optional<OAuthPrompt> oauthPromptFromRawValue(std::string_view text) {
    return oauth_flow_log_detail::caseOf(oauth_flow_log_detail::prompts, text);
}

std::string_view OAuthCallbackOutcome::logLabel() const {
    if (std::holds_alternative<Code>(value))
        return "code";
    switch (std::get<Plain>(value)) {
        case accessDenied:
            return "accessDenied";
        case providerError:
            return "providerError";
        case stateMismatch:
            return "stateMismatch";
        case missingCode:
            return "missingCode";
    }
    return {};
}

namespace OAuthFlowLog {

const std::vector<EndReason>& allEndReasons() {
    static const std::vector<EndReason> all =
        oauth_flow_log_detail::casesOf(oauth_flow_log_detail::endReasons);
    return all;
}
std::string_view rawValue(EndReason reason) {
    return oauth_flow_log_detail::wordOf(oauth_flow_log_detail::endReasons, reason);
}
std::optional<EndReason> endReasonFromRawValue(std::string_view text) {
    return oauth_flow_log_detail::caseOf(oauth_flow_log_detail::endReasons, text);
}

std::string Fields::rendered() const {
    std::string text;
    if (purpose)
        text += " purpose=" + std::string(TembraCore::rawValue(*purpose));
    if (prompt)
        text += " prompt=" + std::string(TembraCore::rawValue(*prompt));
    if (port)
        text += " port=" + std::to_string(*port);
    if (params)
        text += " params=" + std::to_string(*params);
    if (scopes)
        text += " scopes=" + std::to_string(*scopes);
    return text;
}

std::string line(OAuthFlowStage stage, const Fields& fields,
                 const std::optional<std::string>& detail) {
    std::string text =
        "oauth stage=" + std::string(TembraCore::rawValue(stage)) + fields.rendered();
    if (detail)
        text += " " + *detail;
    return text;
}

std::string callback(const OAuthCallbackOutcome& outcome) {
    return line(OAuthFlowStage::callback, {}, "outcome=" + std::string(outcome.logLabel()));
}

std::string ended(EndReason reason) {
    return line(OAuthFlowStage::ended, {}, "reason=" + std::string(rawValue(reason)));
}

}  // namespace OAuthFlowLog

}  // namespace TembraCore
