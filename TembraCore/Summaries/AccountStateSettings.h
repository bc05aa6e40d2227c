#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Summaries/ModelPriceTable.h"

namespace TembraCore {

class AccountStateRepository;
struct AccountStateEntry;

// The account's summary and voiceprint settings, kept as synced key/value rows so they follow the
// user to every device. Every getter reads the database anew; texts that cannot be interpreted
// read as the defaults. Database failures are thrown as TembraDatabaseError.
struct AccountStateSettings {
    enum class Key {
        sendTranscriptsToOpenai,  // "true"/"false"; absent is false
        summaryProvider,          // "openai"/"gemini"; anything else is gemini
        summaryModelId,           // absent or empty is the provider's default model
        dailyCostCapUsd,          // a finite number above 0; anything else is 2.0
        enrollVoiceprints,        // "true"/"false"; absent is false
    };

    static constexpr std::array<Key, 5> allKeys = {Key::sendTranscriptsToOpenai,
                                                   Key::summaryProvider, Key::summaryModelId,
                                                   Key::dailyCostCapUsd, Key::enrollVoiceprints};

    std::shared_ptr<AccountStateRepository> repository;
    TembraLogger log{"summary"};

    explicit AccountStateSettings(std::shared_ptr<AccountStateRepository> repository);

    bool sendsTranscriptsToOpenAI() const;
    void setSendsTranscriptsToOpenAI(bool sends) const;
    SummaryProviderKind summaryProvider() const;
    void setSummaryProvider(SummaryProviderKind provider) const;
    std::string summaryModelId() const;
    // Stored as given; an empty text then reads as the default.
    void setSummaryModelId(const std::string& model) const;
    double dailyCostCapUsd() const;  // US dollars
    // Stores the shortest text that reads back as the same number ("2.0", "0.5").
    void setDailyCostCapUsd(double capUsd) const;
    bool enrollsVoiceprints() const;
    void setEnrollsVoiceprints(bool enrolls) const;

    // Whether the provider's own key is stored and not empty; a keychain failure reads as no key.
    static bool hasAPIKey(SummaryProviderKind provider, KeychainManaging& keychain);

    // The live row of one key.
    std::optional<AccountStateEntry> entry(Key key) const;
    // Updates the key's live row, or creates it; the row is queued for sync either way. The read
    // and the write are two transactions: two first writes of one key at once leave one row, the
    // other failing on the unique live key.
    void set(Key key, const std::string& value) const;
};

// The stored key texts, e.g. "send_transcripts_to_openai".
std::string_view rawValue(AccountStateSettings::Key key);
// Exact, case-sensitive match.
std::optional<AccountStateSettings::Key> accountStateKeyFromRawValue(std::string_view text);

}  // namespace TembraCore
