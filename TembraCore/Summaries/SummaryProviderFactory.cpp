#include "TembraCore/Summaries/SummaryProviderFactory.h"

#include "TembraCore/Summaries/Providers/GeminiSummaryProvider.h"
#include "TembraCore/Summaries/Providers/OpenAISummaryProvider.h"

namespace TembraCore {

SummaryProviderFactory::SummaryProviderFactory(std::shared_ptr<HTTPClient> http,
                                               std::shared_ptr<KeychainManaging> keychain,
                                               SummaryProviderHosts hosts)
    : http_(std::move(http)), keychain_(std::move(keychain)), hosts_(std::move(hosts)) {}

std::shared_ptr<SummaryService> SummaryProviderFactory::makeService(
    SummaryProviderKind provider) const {
    const std::optional<std::string> key = keychain_->read(keychainKey(provider));
    if (!key || key->empty())
        return nullptr;
    if (provider == SummaryProviderKind::openai)
        return std::make_shared<OpenAISummaryProvider>(
            http_, *key, hosts_.openAI + "/v1/chat/completions", ProviderRetry::defaultBackoff());
    return std::make_shared<GeminiSummaryProvider>(http_, *key, hosts_.gemini + "/v1beta/models",
                                                   ProviderRetry::defaultBackoff());
}

}  // namespace TembraCore
