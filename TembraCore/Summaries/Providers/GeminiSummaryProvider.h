#pragma once

#include <array>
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

// How much thinking a Gemini model is asked for.
enum class GeminiThinkingLevel { minimal, low };

inline constexpr std::array<GeminiThinkingLevel, 2> allGeminiThinkingLevels = {
    GeminiThinkingLevel::minimal, GeminiThinkingLevel::low};

// "minimal", "low".
std::string_view rawValue(GeminiThinkingLevel level);
std::optional<GeminiThinkingLevel> geminiThinkingLevelFromRawValue(std::string_view text);
// `minimal` for the two fast models (exact match), `low` for every other.
GeminiThinkingLevel geminiThinkingLevelForModel(std::string_view model);

// The request and reply formats of Gemini's generateContent.
namespace GeminiWireAdapter {

// Compact JSON with every object's keys sorted: "contents" (the user text), "generationConfig"
// (output cap, JSON reply, thinking level), "systemInstruction" (the system text, a correction at
// its end). Bytes that are not UTF-8 are written as U+FFFD, so encoding never fails.
std::string encodeRequest(const std::string& system, const std::string& user,
                          const std::string& model, std::int64_t maxOutputTokens,
                          const std::optional<std::string>& correction);
// The first candidate's first part text and the usage counts (completion = candidates + thoughts).
// Throws providerFailed(truncated) for "MAX_TOKENS" and providerFailed(unknown) for another shape.
ProviderRawResponse decodeResponse(std::string_view body);

// `baseURL` + "/" + the model as one percent-encoded path component + ":generateContent". The
// model id comes from synced settings: a "/", "?", "#" or "%" in it stays inside the component.
std::string generateContentURL(std::string_view baseURL, std::string_view model);

}  // namespace GeminiWireAdapter

// Summaries with the user's own Gemini key. The key goes only into the "x-goog-api-key" header and
// is never logged.
class GeminiSummaryProvider final : public SummaryService, public Async::Actor {
  public:
    GeminiSummaryProvider(std::shared_ptr<HTTPClient> http, std::string apiKey, std::string baseURL,
                          ProviderBackoff backoff);

    Async::Task<SummaryResult> summarize(SummaryRequest request) override;
    // One HTTP exchange.
    Async::Task<ProviderRawResponse> complete(std::string system, std::string user,
                                              SummaryRequest request,
                                              std::optional<std::string> correction);

  private:
    std::shared_ptr<HTTPClient> http_;
    std::string apiKey_;
    std::string baseURL_;  // the models collection, ".../v1beta/models"
    ProviderBackoff backoff_;
    TembraLogger log_;
};

}  // namespace TembraCore
