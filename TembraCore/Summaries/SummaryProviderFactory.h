#pragma once

#include <memory>
#include <string>

#include "TembraCore/Auth/KeychainManaging.h"
#include "TembraCore/Networking/HTTPClient.h"
#include "TembraCore/Summaries/ModelPriceTable.h"
#include "TembraCore/Summaries/SummaryRoute.h"

namespace TembraCore {

// Where the two providers are reached: scheme and host, with no path. Settings, so tests can
// point them at a loopback server.
struct SummaryProviderHosts {
    std::string openAI = "https://api.openai.com";
    std::string gemini = "https://generativelanguage.googleapis.com";
};

// Builds the model service of the user's own key, afresh on every call.
class SummaryProviderFactory {
  public:
    SummaryProviderFactory(std::shared_ptr<HTTPClient> http,
                           std::shared_ptr<KeychainManaging> keychain,
                           SummaryProviderHosts hosts = {});

    // Nothing when no key, or an empty one, is stored (a key of blanks counts as present);
    // keychain failures pass on unchanged.
    std::shared_ptr<SummaryService> makeService(SummaryProviderKind provider) const;

    const std::shared_ptr<KeychainManaging>& keychain() const { return keychain_; }

  private:
    std::shared_ptr<HTTPClient> http_;
    std::shared_ptr<KeychainManaging> keychain_;
    SummaryProviderHosts hosts_;
};

}  // namespace TembraCore
