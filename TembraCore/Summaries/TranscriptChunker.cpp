#include "TembraCore/Summaries/TranscriptChunker.h"

#include <algorithm>
#include <stdexcept>

#include "TembraCore/Summaries/ModelPriceTable.h"

namespace TembraCore::TranscriptChunker {

namespace transcript_chunker_detail {

TranscriptChunk makeChunk(const std::vector<std::string>& lines, std::size_t first,
                          std::size_t end) {
    TranscriptChunk chunk;
    std::size_t length = 0;
    for (std::size_t index = first; index < end; ++index)
        length += lines[index].size() + 1;
    chunk.scrubbedText.reserve(length);
    for (std::size_t index = first; index < end; ++index) {
        if (index > first)
            chunk.scrubbedText += '\n';
        chunk.scrubbedText += lines[index];
    }
    chunk.segmentCount = static_cast<std::int64_t>(end - first);
    return chunk;
}

}  // namespace transcript_chunker_detail

std::vector<std::int64_t> estimates(const std::vector<std::string>& lines) {
    std::vector<std::int64_t> values;
    values.reserve(lines.size());
    for (const auto& line : lines)
        values.push_back(TokenEstimator::estimateTokens(line));
    return values;
}

bool fits(const std::vector<std::int64_t>& estimates, std::int64_t budget) {
    const std::int64_t limit = std::max<std::int64_t>(budget, 1);
    std::int64_t total = 0;
    for (const auto tokens : estimates) {
        total += tokens;
        if (total > limit)
            return false;
    }
    return true;
}

bool fits(const std::vector<std::string>& lines, std::int64_t budget) {
    return fits(estimates(lines), budget);
}

std::vector<TranscriptChunk> chunk(const std::vector<std::string>& lines,
                                   const std::vector<std::int64_t>& estimates,
                                   std::int64_t budget) {
    if (estimates.size() != lines.size())
        throw std::invalid_argument("transcript chunker: one estimate per line is needed");
    const std::int64_t limit = std::max<std::int64_t>(budget, 1);
    std::vector<TranscriptChunk> chunks;
    std::size_t first = 0;
    std::int64_t running = 0;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::int64_t tokens = estimates[index];
        if (running >= 1 && running + tokens > limit) {
            chunks.push_back(transcript_chunker_detail::makeChunk(lines, first, index));
            first = index;
            running = 0;
        }
        running += tokens;
    }
    if (first < lines.size())
        chunks.push_back(transcript_chunker_detail::makeChunk(lines, first, lines.size()));
    return chunks;
}

std::vector<TranscriptChunk> chunk(const std::vector<std::string>& lines, std::int64_t budget) {
    return chunk(lines, estimates(lines), budget);
}

}  // namespace TembraCore::TranscriptChunker
