#include "TembraCore/Summaries/Providers/GeminiSummaryProvider.h"

#include <nlohmann/json.hpp>
#include <set>

#include "TembraCore/Summaries/Providers/ProviderExchange.h"
#include "TembraCore/Summaries/Providers/SummaryPromptBuilder.h"

namespace TembraCore {

namespace gemini_summary_provider_detail {

using nlohmann::json;

[[noreturn]] void unknownReply() {
    throw SummaryGenerationError::providerFailed(SummaryGenerationError::ProviderFailure::unknown);
}

std::optional<std::int64_t> integerCount(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer())
        return std::nullopt;
    if (found->is_number_unsigned() &&
        found->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return found->get<std::int64_t>();
}

}  // namespace gemini_summary_provider_detail

std::string_view rawValue(GeminiThinkingLevel level) {
    return level == GeminiThinkingLevel::minimal ? "minimal" : "low";
}

std::optional<GeminiThinkingLevel> geminiThinkingLevelFromRawValue(std::string_view text) {
    for (const auto level : allGeminiThinkingLevels)
        if (rawValue(level) == text)
            return level;
    return std::nullopt;
}

GeminiThinkingLevel geminiThinkingLevelForModel(std::string_view model) {
    static const std::set<std::string, std::less<>> minimalModels = {"gemini-3.6-flash",
                                                                     "gemini-3.5-flash-lite"};
    return minimalModels.contains(model) ? GeminiThinkingLevel::minimal : GeminiThinkingLevel::low;
}

namespace GeminiWireAdapter {

std::string encodeRequest(const std::string& system, const std::string& user,
                          const std::string& model, std::int64_t maxOutputTokens,
                          const std::optional<std::string>& correction) {
    using nlohmann::json;
    const json body = {
        {"contents", json::array({{{"parts", json::array({{{"text", user}}})}, {"role", "user"}}})},
        {"generationConfig",
         {{"maxOutputTokens", maxOutputTokens},
          {"responseMimeType", "application/json"},
          {"thinkingConfig",
           {{"thinkingLevel", std::string(rawValue(geminiThinkingLevelForModel(model)))}}}}},
        {"systemInstruction",
         {{"parts", json::array({{{"text", systemTextWithCorrection(system, correction)}}})}}},
    };
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

ProviderRawResponse decodeResponse(std::string_view body) {
    using namespace gemini_summary_provider_detail;
    const json document = json::parse(body, nullptr, false);
    if (!document.is_object())
        unknownReply();
    const auto candidates = document.find("candidates");
    if (candidates == document.end() || !candidates->is_array() || candidates->empty() ||
        !candidates->front().is_object())
        unknownReply();
    const json& candidate = candidates->front();
    const auto finish = candidate.find("finishReason");
    if (finish != candidate.end() && finish->is_string() && *finish == "MAX_TOKENS")
        throw SummaryGenerationError::providerFailed(
            SummaryGenerationError::ProviderFailure::truncated);
    const auto content = candidate.find("content");
    if (content == candidate.end() || !content->is_object())
        unknownReply();
    const auto parts = content->find("parts");
    if (parts == content->end() || !parts->is_array() || parts->empty() ||
        !parts->front().is_object())
        unknownReply();
    const auto text = parts->front().find("text");
    if (text == parts->front().end() || !text->is_string())
        unknownReply();
    ProviderRawResponse response;
    response.content = text->get<std::string>();
    const auto usage = document.find("usageMetadata");
    if (usage != document.end() && usage->is_object()) {
        response.promptTokens = integerCount(*usage, "promptTokenCount");
        const auto candidatesCount = integerCount(*usage, "candidatesTokenCount");
        if (candidatesCount) {
            const std::int64_t thoughts = integerCount(*usage, "thoughtsTokenCount").value_or(0);
            std::int64_t completion = 0;
            if (!__builtin_add_overflow(*candidatesCount, thoughts, &completion))
                response.completionTokens = completion;
        }
    }
    return response;
}

std::string generateContentURL(std::string_view baseURL, std::string_view model) {
    while (!baseURL.empty() && baseURL.back() == '/')
        baseURL.remove_suffix(1);
    return std::string(baseURL) + "/" + percentEncoded(model) + ":generateContent";
}

}  // namespace GeminiWireAdapter

GeminiSummaryProvider::GeminiSummaryProvider(std::shared_ptr<HTTPClient> http, std::string apiKey,
                                             std::string baseURL, ProviderBackoff backoff)
    : http_(std::move(http)),
      apiKey_(std::move(apiKey)),
      baseURL_(std::move(baseURL)),
      backoff_(std::move(backoff)),
      log_("summary") {}

Async::Task<SummaryResult> GeminiSummaryProvider::summarize(SummaryRequest request) {
    co_await enter();
    const AssembledPrompt prompt = SummaryPromptBuilder::build(request);
    ProviderOperation operation = [this, prompt, request](std::optional<std::string> correction) {
        return complete(prompt.system, prompt.user, request, std::move(correction));
    };
    auto attempts = ProviderRetry::withTransportRetry(log_, backoff_, std::move(operation));
    SummaryResult result = co_await std::move(attempts);
    co_return result;
}

Async::Task<ProviderRawResponse> GeminiSummaryProvider::complete(
    std::string system, std::string user, SummaryRequest request,
    std::optional<std::string> correction) {
    co_await enter();
    HTTPRequest call{HTTPRequest::Method::post,
                     GeminiWireAdapter::generateContentURL(baseURL_, request.model),
                     {{"Content-Type", "application/json"}, {"x-goog-api-key", apiKey_}},
                     GeminiWireAdapter::encodeRequest(system, user, request.model,
                                                      request.maxOutputTokens, correction)};
    auto exchange = sendModelCall(*http_, std::move(call));
    const std::string body = co_await std::move(exchange);
    co_return GeminiWireAdapter::decodeResponse(body);
}

}  // namespace TembraCore
