#include "TembraCore/Summaries/TranscriptChunker.h"

#include <algorithm>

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

bool fits(const std::vector<std::string>& lines, std::int64_t budget) {
    const std::int64_t limit = std::max<std::int64_t>(budget, 1);
    std::int64_t total = 0;
    for (const auto& line : lines) {
        total += TokenEstimator::estimateTokens(line);
        if (total > limit)
            return false;
    }
    return true;
}

std::vector<TranscriptChunk> chunk(const std::vector<std::string>& lines, std::int64_t budget) {
    const std::int64_t limit = std::max<std::int64_t>(budget, 1);
    std::vector<TranscriptChunk> chunks;
    std::size_t first = 0;
    std::int64_t running = 0;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::int64_t tokens = TokenEstimator::estimateTokens(lines[index]);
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

}  // namespace TembraCore::TranscriptChunker
