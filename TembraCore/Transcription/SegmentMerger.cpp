#include "TembraCore/Transcription/SegmentMerger.h"

#include <algorithm>

namespace TembraCore {

int compareInMergeOrder(const TranscribedSegment& a, const TranscribedSegment& b) {
    if (a.startWall != b.startWall)
        return a.startWall < b.startWall ? -1 : 1;
    if (const int bySpeaker = rawValue(a.speaker).compare(rawValue(b.speaker)); bySpeaker != 0)
        return bySpeaker < 0 ? -1 : 1;
    if (a.endWall != b.endWall)
        return a.endWall < b.endWall ? -1 : 1;
    if (const int byText = a.text.compare(b.text); byText != 0)
        return byText < 0 ? -1 : 1;
    return 0;
}

std::optional<std::int64_t> SegmentMerger::watermark() const {
    if (channelFloor_.empty())
        return std::nullopt;
    std::int64_t lowest = channelFloor_.begin()->second;
    for (const auto& entry : channelFloor_)
        lowest = std::min(lowest, entry.second);
    return lowest;
}

void SegmentMerger::insert(TranscribedSegment segment) {
    // Scanning from the newest end makes an in-order arrival a single comparison; equal segments
    // stay in arrival order because the scan stops at the first one not greater.
    auto position = buffer_.end();
    while (position != buffer_.begin()) {
        auto previous = std::prev(position);
        if (compareInMergeOrder(*previous, segment) <= 0)
            break;
        position = previous;
    }
    buffer_.insert(position, std::move(segment));
}

void SegmentMerger::raiseFloor(Speaker speaker, std::int64_t wallMs) {
    auto [entry, inserted] = channelFloor_.try_emplace(speaker, wallMs);
    if (!inserted)
        entry->second = std::max(entry->second, wallMs);
}

std::vector<TranscribedSegment> SegmentMerger::releaseUpToWatermark() {
    std::vector<TranscribedSegment> released;
    if (const auto mark = watermark()) {
        while (!buffer_.empty() && buffer_.front().startWall < *mark) {
            released.push_back(std::move(buffer_.front()));
            buffer_.pop_front();
        }
    }
    while (buffer_.size() > maxBufferedSegments) {
        released.push_back(std::move(buffer_.front()));
        buffer_.pop_front();
        ++overflowReleaseCount_;
    }
    if (!released.empty())
        lastReleasedStartWall_ = released.back().startWall;
    return released;
}

std::vector<TranscribedSegment> SegmentMerger::ingest(TranscribedSegment segment) {
    raiseFloor(segment.speaker, segment.startWall);
    if (lastReleasedStartWall_ && segment.startWall < *lastReleasedStartWall_)
        ++breachCount_;
    insert(std::move(segment));
    return releaseUpToWatermark();
}

std::vector<TranscribedSegment> SegmentMerger::advance(Speaker speaker, std::int64_t markWallMs) {
    raiseFloor(speaker, markWallMs);
    return releaseUpToWatermark();
}

std::vector<TranscribedSegment> SegmentMerger::retire(Speaker speaker) {
    channelFloor_.erase(speaker);
    return releaseUpToWatermark();
}

std::vector<TranscribedSegment> SegmentMerger::drain() {
    std::vector<TranscribedSegment> released(std::make_move_iterator(buffer_.begin()),
                                             std::make_move_iterator(buffer_.end()));
    buffer_.clear();
    if (!released.empty())
        lastReleasedStartWall_ = released.back().startWall;
    return released;
}

}  // namespace TembraCore
