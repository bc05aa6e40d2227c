#include "TembraDesignSystem/LiveRecording/LiveInterimModel.h"

namespace TembraDesignSystem {

LiveInterimModel::LiveInterimModel(std::function<std::int64_t()> now) : now_(std::move(now)) {}

void LiveInterimModel::show(InterimLine line) {
    if (line.text.empty())
        return;
    const TembraCore::Speaker speaker = line.speaker;
    auto updated = lines.peek();
    updated[speaker] = std::move(line);
    if (!shownAt_.contains(speaker))
        shownAt_[speaker] = now_ ? now_() : 0;
    lines.set(std::move(updated));
}

void LiveInterimModel::settle(TembraCore::Speaker speaker, std::int64_t throughMs) {
    const auto& current = lines.peek();
    const auto found = current.find(speaker);
    if (found == current.end() || throughMs < found->second.edgeMs)
        return;
    remove(speaker);
}

void LiveInterimModel::retractMic() {
    remove(TembraCore::Speaker::mic);
}

void LiveInterimModel::reset() {
    shownAt_.clear();
    lines.set({});
}

std::optional<std::int64_t> LiveInterimModel::shownAtMs(TembraCore::Speaker speaker) const {
    const auto found = shownAt_.find(speaker);
    if (found == shownAt_.end())
        return std::nullopt;
    return found->second;
}

void LiveInterimModel::remove(TembraCore::Speaker speaker) {
    auto updated = lines.peek();
    if (updated.erase(speaker) == 0)
        return;
    shownAt_.erase(speaker);
    lines.set(std::move(updated));
}

}  // namespace TembraDesignSystem
