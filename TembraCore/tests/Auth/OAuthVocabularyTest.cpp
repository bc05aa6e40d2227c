#include <gtest/gtest.h>

#include "TembraCore/Auth/OAuthFlowLog.h"
#include "TembraCore/Auth/ScopeSatisfaction.h"

namespace TembraCore {
namespace oauth_vocabulary_test {

using ScopeSatisfaction::Scope;

const std::string emailURI = "https://www.googleapis.com/auth/userinfo.email";
const std::string profileURI = "https://www.googleapis.com/auth/userinfo.profile";
const std::string readonlyURI = "https://www.googleapis.com/auth/calendar.readonly";
const std::string eventsURI = "https://www.googleapis.com/auth/calendar.events";

TEST(OAuthFlowLog, BuildsLinesOfFixedWordsAndCounts) {
    EXPECT_EQ(OAuthFlowLog::line(OAuthFlowStage::start), "oauth stage=start");
    EXPECT_EQ(
        OAuthFlowLog::line(OAuthFlowStage::authorizeURL, {OAuthPurposeLabel::calendarConnect,
                                                          OAuthPrompt::selectAccount, 53682, 8, 5}),
        "oauth stage=authorize-url purpose=calendarConnect prompt=select_account "
        "port=53682 params=8 scopes=5");
    OAuthFlowLog::Fields scopesOnly;
    scopesOnly.scopes = 3;
    EXPECT_EQ(scopesOnly.rendered(), " scopes=3");
    OAuthFlowLog::Fields portZero;
    portZero.port = 0;
    EXPECT_EQ(portZero.rendered(), " port=0");
    EXPECT_EQ(OAuthFlowLog::Fields{}.rendered(), "");
    EXPECT_EQ(OAuthFlowLog::callback(OAuthCallbackOutcome::Code{"4/0Asecret"}),
              "oauth stage=callback outcome=code");
    EXPECT_EQ(OAuthFlowLog::callback(OAuthCallbackOutcome::stateMismatch),
              "oauth stage=callback outcome=stateMismatch");
    EXPECT_EQ(OAuthFlowLog::ended(OAuthFlowLog::EndReason::deadline),
              "oauth stage=ended reason=deadline");
    EXPECT_EQ(
        OAuthFlowLog::line(OAuthFlowStage::refreshTokenAbsent,
                           {OAuthPurposeLabel::signIn, OAuthPrompt::consent, {}, {}, {}}, "x=1"),
        "oauth stage=refresh-token-absent purpose=signIn prompt=consent x=1");
}

TEST(OAuthFlowLog, ReadsStagesOnlyFromTheirExactWords) {
    std::vector<std::string> words;
    for (const auto stage : allOAuthFlowStages()) {
        words.emplace_back(rawValue(stage));
        EXPECT_EQ(oauthFlowStageFromRawValue(rawValue(stage)), stage);
    }
    EXPECT_EQ(words, (std::vector<std::string>{"start", "redirect-bound", "authorize-url",
                                               "browser-opened", "callback", "refresh-token-absent",
                                               "ended"}));
    for (const char* text : {"authorizeURL", "Start", ""})
        EXPECT_EQ(oauthFlowStageFromRawValue(text), std::nullopt) << text;
    EXPECT_EQ(oauthPromptFromRawValue("select_account"), OAuthPrompt::selectAccount);
    EXPECT_EQ(oauthPurposeLabelFromRawValue("calendarConnect"), OAuthPurposeLabel::calendarConnect);
    EXPECT_EQ(OAuthFlowLog::endReasonFromRawValue("cancelled"), OAuthFlowLog::EndReason::cancelled);
}

TEST(ScopeSatisfaction, KnowsItsFiveScopesByTheirExactIdentifiers) {
    EXPECT_EQ(ScopeSatisfaction::allScopes(),
              (std::vector<Scope>{Scope::openid, Scope::email, Scope::profile,
                                  Scope::calendarReadonly, Scope::calendarEvents}));
    for (const Scope scope : ScopeSatisfaction::allScopes())
        EXPECT_EQ(ScopeSatisfaction::scopeFromRawValue(ScopeSatisfaction::rawValue(scope)), scope);
    EXPECT_EQ(ScopeSatisfaction::rawValue(Scope::email), emailURI);
    EXPECT_EQ(ScopeSatisfaction::rawValue(Scope::calendarEvents), eventsURI);
    for (const char* text : {"email", "profile", "OPENID", ""})
        EXPECT_EQ(ScopeSatisfaction::scopeFromRawValue(text), std::nullopt) << text;
}

TEST(ScopeSatisfaction, DecidesGrantsByTheirTokens) {
    const std::set<Scope> signIn = {Scope::openid, Scope::email, Scope::profile};
    const std::set<Scope> connect = {Scope::openid, Scope::email, Scope::profile,
                                     Scope::calendarReadonly};
    struct Case {
        std::set<Scope> required;
        std::string granted;
        std::vector<std::string> missing;
    };
    const Case cases[] = {
        {signIn, "openid email profile", {}},
        {signIn, "openid " + emailURI + " " + profileURI, {}},
        {signIn, profileURI + " openid email", {}},
        {signIn, "openid\t\temail\nprofile", {}},
        {signIn, "openid profile", {emailURI}},
        {signIn, "openid,email,profile", {emailURI, profileURI, "openid"}},
        {signIn, "openid EMAIL profile", {emailURI}},
        // A CR LF pair is one character and separates nothing; a lone CR stays in its token.
        {signIn, "openid email\r\nprofile", {emailURI, profileURI}},
        {signIn, "openid email\rprofile", {emailURI, profileURI}},
        // A space that carries a combining mark is no separator either.
        {signIn,
         "openid \xCC\x81"
         "email profile",
         {emailURI, "openid"}},
        {{Scope::calendarReadonly}, eventsURI, {readonlyURI}},
        {{Scope::calendarEvents}, readonlyURI, {eventsURI}},
        {connect, "   ", {readonlyURI, emailURI, profileURI, "openid"}},
        {connect, "", {readonlyURI, emailURI, profileURI, "openid"}},
        {{}, "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScopeSatisfaction::isSatisfied(c.required, c.granted), c.missing.empty())
            << c.granted;
        EXPECT_EQ(ScopeSatisfaction::missingScopes(c.required, c.granted), c.missing) << c.granted;
    }
}

TEST(ScopeSatisfaction, ListsGrantedTokensSortedWithDuplicates) {
    EXPECT_EQ(ScopeSatisfaction::grantedScopeList("profile openid profile"),
              (std::vector<std::string>{"openid", "profile", "profile"}));
    EXPECT_EQ(ScopeSatisfaction::grantedScopeList(" \n "), std::vector<std::string>{});
    EXPECT_EQ(ScopeSatisfaction::grantedScopeList("openid " + eventsURI),
              (std::vector<std::string>{eventsURI, "openid"}));
}

}  // namespace oauth_vocabulary_test
}  // namespace TembraCore
