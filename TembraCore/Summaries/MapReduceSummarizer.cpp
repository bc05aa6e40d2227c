#include "TembraCore/Summaries/MapReduceSummarizer.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <set>

#include "TembraCore/ActionItems/DescriptionKey.h"
#include "TembraCore/Summaries/ModelPriceTable.h"
#include "TembraCore/Summaries/TranscriptChunker.h"

namespace TembraCore {

namespace map_reduce_summarizer_detail {

std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string text;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        if (index > 0)
            text += separator;
        text += pieces[index];
    }
    return text;
}

icu::UnicodeString lowercased(std::string_view text) {
    auto value = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    value.toLower(icu::Locale::getRoot());
    return value;
}

std::string utf8(const icu::UnicodeString& value) {
    std::string text;
    value.toUTF8String(text);
    return text;
}

// Lower-cased, with runs of white space between words made one blank and none at the ends.
std::string itemKey(std::string_view description) {
    const auto lower = lowercased(description);
    icu::UnicodeString key;
    icu::UnicodeString word;
    for (int32_t index = 0; index < lower.length();) {
        const UChar32 point = lower.char32At(index);
        index += U16_LENGTH(point);
        if (u_isUWhiteSpace(point)) {
            if (!word.isEmpty()) {
                if (!key.isEmpty())
                    key.append(u' ');
                key.append(word);
                word.remove();
            }
            continue;
        }
        word.append(point);
    }
    if (!word.isEmpty()) {
        if (!key.isEmpty())
            key.append(u' ');
        key.append(word);
    }
    return utf8(key);
}

std::string renderSection(const SummarySection& section) {
    std::vector<std::string> bullets;
    for (const auto& bullet : section.bullets) {
        std::string line = "  - " + bullet.text;
        if (!bullet.children.empty()) {
            std::vector<std::string> children;
            for (const auto& child : bullet.children)
                children.push_back("    - " + child);
            line += "\n" + joined(children, "\n");
        }
        bullets.push_back(std::move(line));
    }
    return "# " + section.heading + "\n" + joined(bullets, "\n");
}

}  // namespace map_reduce_summarizer_detail

std::string_view rawValue(MapReduceSummarizer::GenerationMode mode) {
    return mode == MapReduceSummarizer::GenerationMode::mapReduce ? "map_reduce" : "single";
}

MapReduceSummarizer::MapReduceSummarizer(std::shared_ptr<SummaryService> service, std::string model,
                                         std::int64_t maxOutputTokens, std::int64_t contextWindow,
                                         std::int64_t inputBudget, SummaryPromptRegister register_)
    : service(std::move(service)),
      model(std::move(model)),
      maxOutputTokens(maxOutputTokens),
      contextWindow(contextWindow),
      inputBudget(inputBudget),
      register_(register_) {}

std::int64_t MapReduceSummarizer::chunkBudget() const {
    return std::max<std::int64_t>(inputBudget - promptMarginTokens, 1);
}

std::int64_t MapReduceSummarizer::outputCap(std::string_view text) const {
    const std::int64_t room =
        contextWindow - TokenEstimator::estimateTokens(text) - promptMarginTokens;
    return std::max<std::int64_t>(std::min(room, maxOutputTokens), 1);
}

SummaryRequest MapReduceSummarizer::request(
    SummaryChunk::Role role, std::string text, const std::vector<ResolvedAttendee>& attendees,
    const std::optional<CaptureOccurrence>& occurrence) const {
    SummaryRequest request;
    request.maxOutputTokens = outputCap(text);
    request.chunk = {role, std::move(text)};
    request.attendees = attendees;
    request.model = model;
    request.register_ = register_;
    request.occurrence = occurrence;
    return request;
}

Async::Task<MapReduceSummarizer::Output> MapReduceSummarizer::summarize(
    std::vector<std::string> lines, std::vector<ResolvedAttendee> attendees,
    std::optional<CaptureOccurrence> occurrence, std::vector<std::int64_t> lineEstimates) const {
    using map_reduce_summarizer_detail::joined;
    const std::int64_t budget = chunkBudget();
    if (lineEstimates.size() != lines.size())
        lineEstimates = TranscriptChunker::estimates(lines);
    const bool single = TranscriptChunker::fits(lineEstimates, budget);
    if (single) {
        SummaryRequest whole =
            request(SummaryChunk::Role::singlePass, joined(lines, "\n"), attendees, occurrence);
        SummaryResult result = co_await service->summarize(std::move(whole));
        log.debug("summary path=single chunks=1");
        Output output;
        output.body = std::move(result.body);
        output.mode = GenerationMode::single;
        output.chunkCount = 1;
        output.promptTokens = result.promptTokens.value_or(0);
        output.completionTokens = result.completionTokens.value_or(0);
        output.costUsd = result.costUsd;
        co_return output;
    }

    const auto chunks = TranscriptChunker::chunk(lines, lineEstimates, budget);
    Output output;
    output.mode = GenerationMode::mapReduce;
    output.chunkCount = static_cast<std::int64_t>(chunks.size());
    output.costUsd = 0.0;
    std::vector<std::string> partials;
    partials.reserve(chunks.size());
    auto add = [&output](const SummaryResult& result) {
        output.promptTokens += result.promptTokens.value_or(0);
        output.completionTokens += result.completionTokens.value_or(0);
        if (output.costUsd && result.costUsd)
            *output.costUsd += *result.costUsd;
        else
            output.costUsd.reset();
    };
    for (std::size_t index = 0; index < chunks.size(); ++index) {
        SummaryRequest mapRequest =
            request(SummaryChunk::Role::map, chunks[index].scrubbedText, attendees, occurrence);
        SummaryResult result = co_await service->summarize(std::move(mapRequest));
        add(result);
        partials.push_back(renderPartial(result.body, index));
    }
    SummaryRequest reduceRequest =
        request(SummaryChunk::Role::reduce, joined(partials, "\n\n"), attendees, occurrence);
    SummaryResult reduced = co_await service->summarize(std::move(reduceRequest));
    add(reduced);
    output.body = mergeDuplicates(std::move(reduced.body));
    log.debug("summary path=map_reduce chunks=" + std::to_string(chunks.size()) +
              " topics=" + std::to_string(output.body.keyTopics.size()) +
              " items=" + std::to_string(output.body.actionItems.size()));
    co_return output;
}

std::string MapReduceSummarizer::renderPartial(const SummaryBody& body, std::size_t index) {
    using namespace map_reduce_summarizer_detail;
    std::vector<std::string> sections;
    for (const auto& section : body.sections)
        sections.push_back(renderSection(section));
    std::vector<std::string> items;
    for (const auto& item : body.actionItems)
        items.push_back("- " + item.description);
    return "Part " + std::to_string(index + 1) + " summary:\n" + body.summary + "\nSections:\n" +
           joined(sections, "\n") + "\nTopics: " + joined(body.keyTopics, ", ") +
           "\nAction items:\n" + joined(items, "\n");
}

SummaryBody MapReduceSummarizer::mergeDuplicates(SummaryBody body) {
    using namespace map_reduce_summarizer_detail;
    std::set<std::string> seenTopics;
    std::vector<std::string> topics;
    for (auto& topic : body.keyTopics) {
        const auto key = trimmingWhitespaceAndNewlines(utf8(lowercased(topic)));
        if (seenTopics.insert(key).second)
            topics.push_back(std::move(topic));
    }
    body.keyTopics = std::move(topics);

    std::set<std::string> seenItems;
    std::vector<SummaryActionItem> items;
    for (auto& item : body.actionItems) {
        if (seenItems.insert(itemKey(item.description)).second)
            items.push_back(std::move(item));
    }
    body.actionItems = std::move(items);
    return body;
}

}  // namespace TembraCore
