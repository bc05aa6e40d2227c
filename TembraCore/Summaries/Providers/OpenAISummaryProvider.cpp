#include "TembraCore/Summaries/Providers/OpenAISummaryProvider.h"

#include <nlohmann/json.hpp>

#include "TembraCore/Summaries/Providers/ProviderExchange.h"
#include "TembraCore/Summaries/Providers/SummaryPromptBuilder.h"

namespace TembraCore {

namespace openai_summary_provider_detail {

using nlohmann::json;

[[noreturn]] void unknownShape() {
    throw SummaryGenerationError::providerFailed(SummaryGenerationError::ProviderFailure::unknown);
}

std::optional<std::int64_t> integerMember(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    if (found->is_number_integer() && !found->is_number_unsigned())
        return found->get<std::int64_t>();
    if (found->is_number_unsigned() &&
        found->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(found->get<std::uint64_t>());
    return std::nullopt;
}

}  // namespace openai_summary_provider_detail

namespace OpenAIWireAdapter {

std::string encodeRequest(const std::string& system, const std::string& user,
                          const std::string& model, std::int64_t maxTokens,
                          const std::optional<std::string>& correction) {
    using nlohmann::json;
    // nlohmann's objects keep their keys sorted, which is the order the body is written in.
    const json body = {
        {"max_tokens", maxTokens},
        {"messages", json::array({{{"content", systemTextWithCorrection(system, correction)},
                                   {"role", "system"}},
                                  {{"content", user}, {"role", "user"}}})},
        {"model", model},
        {"response_format", {{"type", "json_object"}}},
        {"temperature", 0.2},
    };
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

ProviderRawResponse decodeResponse(std::string_view body) {
    using namespace openai_summary_provider_detail;
    const json document = json::parse(body, nullptr, false);
    if (!document.is_object())
        unknownShape();
    const auto choices = document.find("choices");
    if (choices == document.end() || !choices->is_array() || choices->empty() ||
        !choices->front().is_object())
        unknownShape();
    const json& choice = choices->front();
    const auto finish = choice.find("finish_reason");
    if (finish != choice.end() && finish->is_string() && *finish == "length")
        throw SummaryGenerationError::providerFailed(
            SummaryGenerationError::ProviderFailure::truncated);
    const auto message = choice.find("message");
    if (message == choice.end() || !message->is_object())
        unknownShape();
    const auto content = message->find("content");
    if (content == message->end() || !content->is_string())
        unknownShape();
    ProviderRawResponse response;
    response.content = content->get<std::string>();
    const auto usage = document.find("usage");
    if (usage != document.end() && usage->is_object()) {
        response.promptTokens = integerMember(*usage, "prompt_tokens");
        response.completionTokens = integerMember(*usage, "completion_tokens");
    }
    return response;
}

}  // namespace OpenAIWireAdapter

OpenAISummaryProvider::OpenAISummaryProvider(std::shared_ptr<HTTPClient> http, std::string apiKey,
                                             std::string endpoint, ProviderBackoff backoff)
    : http_(std::move(http)),
      apiKey_(std::move(apiKey)),
      endpoint_(std::move(endpoint)),
      backoff_(std::move(backoff)),
      log_("summary") {}

Async::Task<SummaryResult> OpenAISummaryProvider::summarize(SummaryRequest request) {
    co_await enter();
    const AssembledPrompt prompt = SummaryPromptBuilder::build(request);
    ProviderOperation operation = [this, prompt, request](std::optional<std::string> correction) {
        return complete(prompt.system, prompt.user, request, std::move(correction));
    };
    auto attempts = ProviderRetry::withTransportRetry(log_, backoff_, std::move(operation));
    SummaryResult result = co_await std::move(attempts);
    co_return result;
}

Async::Task<ProviderRawResponse> OpenAISummaryProvider::complete(
    std::string system, std::string user, SummaryRequest request,
    std::optional<std::string> correction) {
    co_await enter();
    HTTPRequest call{HTTPRequest::Method::post,
                     endpoint_,
                     {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + apiKey_}},
                     OpenAIWireAdapter::encodeRequest(system, user, request.model,
                                                      request.maxOutputTokens, correction)};
    auto exchange = sendModelCall(*http_, std::move(call));
    const std::string body = co_await std::move(exchange);
    co_return OpenAIWireAdapter::decodeResponse(body);
}

}  // namespace TembraCore
