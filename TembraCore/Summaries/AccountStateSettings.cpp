#include "TembraCore/Summaries/AccountStateSettings.h"

#include <charconv>
#include <cmath>

#include "TembraCore/Repositories/TableBindings.h"

namespace TembraCore {

namespace account_state_settings_detail {

std::string shortestDecimal(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (!std::isfinite(value))
        return text;
    // A whole number keeps a fractional part, so the stored text reads as a decimal everywhere.
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

}  // namespace account_state_settings_detail

std::string_view rawValue(AccountStateSettings::Key key) {
    using Key = AccountStateSettings::Key;
    switch (key) {
        case Key::sendTranscriptsToOpenai:
            return "send_transcripts_to_openai";
        case Key::summaryProvider:
            return "summary_provider";
        case Key::summaryModelId:
            return "summary_model_id";
        case Key::dailyCostCapUsd:
            return AccountStateValues::dailyCostCapUSDKey;
        case Key::enrollVoiceprints:
            return "enroll_voiceprints";
    }
    return {};
}

std::optional<AccountStateSettings::Key> accountStateKeyFromRawValue(std::string_view text) {
    for (const auto key : AccountStateSettings::allKeys)
        if (rawValue(key) == text)
            return key;
    return std::nullopt;
}

AccountStateSettings::AccountStateSettings(std::shared_ptr<AccountStateRepository> repository)
    : repository(std::move(repository)) {}

std::optional<AccountStateEntry> AccountStateSettings::entry(Key key) const {
    return repository->read([&](SQLite::Connection& db) -> std::optional<AccountStateEntry> {
        const auto row =
            db.fetchOne("SELECT * FROM account_state WHERE key = ? AND deleted_at IS NULL LIMIT 1",
                        {std::string(rawValue(key))});
        if (!row)
            return std::nullopt;
        return AccountStateEntry::fromRow(*row);
    });
}

void AccountStateSettings::set(Key key, const std::string& value) const {
    auto stored = entry(key);
    AccountStateEntry record =
        stored ? std::move(*stored) : AccountStateEntry::make(std::string(rawValue(key)), {});
    record.value = value;
    repository->insert(std::move(record));
}

bool AccountStateSettings::sendsTranscriptsToOpenAI() const {
    const auto stored = entry(Key::sendTranscriptsToOpenai);
    return stored && stored->value && AccountStateValues::boolean(*stored->value);
}

void AccountStateSettings::setSendsTranscriptsToOpenAI(bool sends) const {
    set(Key::sendTranscriptsToOpenai, sends ? "true" : "false");
}

SummaryProviderKind AccountStateSettings::summaryProvider() const {
    const auto stored = entry(Key::summaryProvider);
    return stored && stored->value == "openai" ? SummaryProviderKind::openai
                                               : SummaryProviderKind::gemini;
}

void AccountStateSettings::setSummaryProvider(SummaryProviderKind provider) const {
    set(Key::summaryProvider, std::string(rawValue(provider)));
}

std::string AccountStateSettings::summaryModelId() const {
    const auto stored = entry(Key::summaryModelId);
    if (stored && stored->value && !stored->value->empty())
        return *stored->value;
    return std::string(defaultModel(summaryProvider()));
}

void AccountStateSettings::setSummaryModelId(const std::string& model) const {
    set(Key::summaryModelId, model);
}

double AccountStateSettings::dailyCostCapUsd() const {
    const auto stored = entry(Key::dailyCostCapUsd);
    return AccountStateValues::dailyCostCapUSD(stored ? stored->value : std::nullopt);
}

void AccountStateSettings::setDailyCostCapUsd(double capUsd) const {
    set(Key::dailyCostCapUsd, account_state_settings_detail::shortestDecimal(capUsd));
}

bool AccountStateSettings::enrollsVoiceprints() const {
    const auto stored = entry(Key::enrollVoiceprints);
    return stored && stored->value && AccountStateValues::boolean(*stored->value);
}

void AccountStateSettings::setEnrollsVoiceprints(bool enrolls) const {
    set(Key::enrollVoiceprints, enrolls ? "true" : "false");
}

bool AccountStateSettings::hasAPIKey(SummaryProviderKind provider, KeychainManaging& keychain) {
    try {
        const auto stored = keychain.read(keychainKey(provider));
        return stored && !stored->empty();
    } catch (...) {
        return false;
    }
}

}  // namespace TembraCore
