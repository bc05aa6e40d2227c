#pragma once

// The one place where the progress lines of an OAuth flow are built, so a whole sign-in or
// calendar connection reads as one run of "oauth stage=" lines. They carry only fixed words and
// counts: never a code, state, token, client identifier, address or scope name. Callers write the
// lines to their own logger.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace TembraCore {

enum class OAuthFlowStage {
    start,
    redirectBound,
    authorizeURL,
    browserOpened,
    callback,
    refreshTokenAbsent,
    ended
};
enum class OAuthPurposeLabel { signIn, calendarConnect };
// The raw words are also the "prompt" values of the authorization request.
enum class OAuthPrompt { consent, selectAccount };

const std::vector<OAuthFlowStage>& allOAuthFlowStages();
const std::vector<OAuthPurposeLabel>& allOAuthPurposeLabels();
const std::vector<OAuthPrompt>& allOAuthPrompts();
std::string_view rawValue(OAuthFlowStage stage);
std::string_view rawValue(OAuthPurposeLabel purpose);
std::string_view rawValue(OAuthPrompt prompt);
std::optional<OAuthFlowStage> oauthFlowStageFromRawValue(std::string_view text);
std::optional<OAuthPurposeLabel> oauthPurposeLabelFromRawValue(std::string_view text);
std::optional<OAuthPrompt> oauthPromptFromRawValue(std::string_view text);

// What the redirect brought back. Only `code` carries text, which is never logged.
struct OAuthCallbackOutcome {
    struct Code {
        std::string value;
        bool operator==(const Code&) const = default;
    };
    enum Plain { accessDenied, providerError, stateMismatch, missingCode };

    std::variant<Code, Plain> value;

    OAuthCallbackOutcome(Code code) : value(std::move(code)) {}
    OAuthCallbackOutcome(Plain plain) : value(plain) {}
    bool operator==(const OAuthCallbackOutcome&) const = default;

    // "code", "accessDenied", "providerError", "stateMismatch", "missingCode".
    std::string_view logLabel() const;
};

namespace OAuthFlowLog {

enum class EndReason { deadline, cancelled };
const std::vector<EndReason>& allEndReasons();
std::string_view rawValue(EndReason reason);
std::optional<EndReason> endReasonFromRawValue(std::string_view text);

struct Fields {
    std::optional<OAuthPurposeLabel> purpose;
    std::optional<OAuthPrompt> prompt;
    std::optional<int> port;
    std::optional<int> params;  // query items of the authorization address
    std::optional<int> scopes;  // scopes requested

    bool operator==(const Fields&) const = default;

    // " purpose=… prompt=… port=… params=… scopes=…" for the fields present; empty for none.
    std::string rendered() const;
};

// "oauth stage=<stage><fields>" and " <detail>" when given.
std::string line(OAuthFlowStage stage, const Fields& fields = {},
                 const std::optional<std::string>& detail = std::nullopt);
// "oauth stage=callback outcome=<label>".
std::string callback(const OAuthCallbackOutcome& outcome);
// "oauth stage=ended reason=<reason>".
std::string ended(EndReason reason);

}  // namespace OAuthFlowLog

}  // namespace TembraCore
