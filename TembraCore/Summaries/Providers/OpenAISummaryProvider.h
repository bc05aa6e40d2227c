#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Async/Actor.h"
#include "TembraCore/Logging/TembraLogger.h"
#include "TembraCore/Networking/HTTPClient.h"
#include "TembraCore/Summaries/Providers/ProviderRetry.h"
#include "TembraCore/Summaries/SummaryRoute.h"

namespace TembraCore {

// The request and reply formats of OpenAI's chat completions.
namespace OpenAIWireAdapter {

// Compact JSON with sorted keys: "max_tokens", "messages" (system, then user; a correction ends
// the system message), "model", "response_format" json_object, "temperature" 0.2. Bytes that are
// not UTF-8 are written as U+FFFD, so encoding never fails.
std::string encodeRequest(const std::string& system, const std::string& user,
                          const std::string& model, std::int64_t maxTokens,
                          const std::optional<std::string>& correction);
// The first choice's message content and the usage counts. Throws providerFailed(truncated) for
// the finish reason "length" and providerFailed(unknown) for any other shape.
ProviderRawResponse decodeResponse(std::string_view body);

}  // namespace OpenAIWireAdapter

// Summaries with the user's own OpenAI key. The key is sent as a bearer token and never logged.
class OpenAISummaryProvider final : public SummaryService, public Async::Actor {
  public:
    // `backoff` is the monotonic-clock sleep unless a test hands in one on virtual time.
    OpenAISummaryProvider(std::shared_ptr<HTTPClient> http, std::string apiKey,
                          std::string endpoint,
                          ProviderBackoff backoff = ProviderRetry::defaultBackoff());

    Async::Task<SummaryResult> summarize(SummaryRequest request) override;
    // One HTTP exchange.
    Async::Task<ProviderRawResponse> complete(std::string system, std::string user,
                                              SummaryRequest request,
                                              std::optional<std::string> correction);

  private:
    std::shared_ptr<HTTPClient> http_;
    std::string apiKey_;
    std::string endpoint_;  // the chat-completions address
    ProviderBackoff backoff_;
    TembraLogger log_;
};

}  // namespace TembraCore
