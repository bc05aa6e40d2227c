#include "TembraCore/MeetingFlow/AutoStopPolicy.h"

#include <algorithm>
#include <vector>

namespace TembraCore {

std::set<std::string> AutoStopAssociationTracker::activeBundleIds(
    std::span<const AudioActivitySnapshot> snapshots) {
    std::set<std::string> ids;
    for (const AudioActivitySnapshot& s : snapshots) {
        if (s.inputActive || s.outputActive)
            ids.insert(s.bundleId);
    }
    return ids;
}

std::optional<std::string> AutoStopAssociationTracker::bestMicApp(
    std::span<const AudioActivitySnapshot> snapshots) {
    std::optional<MeetingAppCatalog::Entry> best;
    for (const AudioActivitySnapshot& s : snapshots) {
        if (!s.inputActive)
            continue;
        std::optional<MeetingAppCatalog::Entry> e = MeetingAppCatalog::entry(s.bundleId);
        if (!e)
            continue;
        if (!best || e->tier > best->tier ||
            (e->tier == best->tier && e->bundleId < best->bundleId))
            best = std::move(e);
    }
    if (!best)
        return std::nullopt;
    return best->bundleId;
}

AutoStopAssociationTracker::Event AutoStopAssociationTracker::observe(
    std::span<const AudioActivitySnapshot> snapshots, std::int64_t nowMs) {
    if (bundleId) {
        // Once adopted, the application stays for the whole recording; output alone keeps it
        // present.
        if (activeBundleIds(snapshots).contains(*bundleId))
            lastSeenAtMs = nowMs;
        return Event::none;
    }
    std::optional<std::string> best = bestMicApp(snapshots);
    if (!best)
        return Event::none;
    bundleId = std::move(best);
    lastSeenAtMs = nowMs;
    return Event::adopted;
}

namespace AutoStopPolicy {

namespace auto_stop_policy_detail {

std::vector<std::int64_t> legSilences(const Input& input) {
    std::vector<std::int64_t> silences;
    const CaptureAudibilitySnapshot& a = input.audibility;
    if (!a.sessionStartedAtMs)
        return silences;
    for (CaptureSource source : a.liveSources) {
        const auto it = a.lastAudibleAtMs.find(source);
        const std::int64_t since =
            it != a.lastAudibleAtMs.end() ? it->second : *a.sessionStartedAtMs;
        silences.push_back(std::max<std::int64_t>(0, input.now - since));
    }
    return silences;
}

std::optional<std::int64_t> latestAudible(const Input& input) {
    std::optional<std::int64_t> latest;
    for (const auto& entry : input.audibility.lastAudibleAtMs) {
        if (!latest || entry.second > *latest)
            latest = entry.second;
    }
    return latest;
}

std::int64_t halfWindowMs(const AutoStopSilenceWindow& window) {
    return window.milliseconds() / 2;
}

AutoStopDecision silenceDecision(const Input& input) {
    const std::vector<std::int64_t> silences = legSilences(input);
    if (silences.empty())
        return AutoStopDecision::none();
    const std::int64_t shortest = *std::min_element(silences.begin(), silences.end());
    const std::optional<std::int64_t> latest = latestAudible(input);

    // A veto holds until some leg was audible after it.
    if (input.vetoedAtMs && !(latest && *input.vetoedAtMs < *latest))
        return AutoStopDecision::none();

    const std::int64_t window = input.silenceWindow.milliseconds();
    if (shortest >= window) {
        return AutoStopDecision::offering(
            AutoStopTrigger::dualSilence(),
            AutoStopStage::terminal(input.now + Constants::terminalCountdownMs));
    }
    const std::int64_t half = halfWindowMs(input.silenceWindow);
    const bool advisoryFresh =
        !input.advisoryRetiredAtMs || (latest && *input.advisoryRetiredAtMs < *latest);
    if (half >= Constants::advisoryMinimumMs && shortest >= half && advisoryFresh)
        return AutoStopDecision::offering(AutoStopTrigger::dualSilence(),
                                          AutoStopStage::advisory());
    return AutoStopDecision::none();
}

}  // namespace auto_stop_policy_detail

AutoStopDecision decide(const Input& input) {
    if (!input.isEnabled || !input.isRecording || input.isPaused || input.hasRequestedStop)
        return AutoStopDecision::none();

    if (input.associatedBundleId && !input.activeBundleIds.contains(*input.associatedBundleId) &&
        input.appLastSeenAtMs && input.now - *input.appLastSeenAtMs >= Constants::appGoneMs &&
        (!input.vetoedAtMs || *input.vetoedAtMs < *input.appLastSeenAtMs)) {
        return AutoStopDecision::offering(
            AutoStopTrigger::applicationQuit(*input.associatedBundleId),
            AutoStopStage::terminal(input.now + Constants::terminalCountdownMs));
    }
    return auto_stop_policy_detail::silenceDecision(input);
}

std::optional<SilenceReading> silenceReading(const Input& input) {
    const std::vector<std::int64_t> silences = auto_stop_policy_detail::legSilences(input);
    if (silences.empty())
        return std::nullopt;
    return SilenceReading{*std::min_element(silences.begin(), silences.end()),
                          static_cast<int>(silences.size())};
}

std::optional<std::int64_t> silenceSeconds(const AutoStopTrigger& trigger,
                                           const AutoStopStage& stage, const Input& input) {
    if (trigger.kind == AutoStopTrigger::Kind::applicationQuit)
        return std::nullopt;
    if (stage.isTerminal())
        return input.silenceWindow.seconds;
    const std::int64_t half = auto_stop_policy_detail::halfWindowMs(input.silenceWindow);
    if (half < Constants::advisoryMinimumMs)
        return std::nullopt;
    return half / 1000;
}

}  // namespace AutoStopPolicy

namespace AutoStopSurfaceReducer {

AutoStopSurface reduce(const AutoStopSurface& current, const AutoStopDecision& decision) {
    if (!decision.offer)
        return AutoStopSurface::hidden();
    const AutoStopOffer& next = *decision.offer;
    if (!current.offer || !(current.offer->trigger == next.trigger))
        return AutoStopSurface{next};
    // Same trigger: a running terminal countdown keeps its fire time.
    if (current.offer->stage.isTerminal() && next.stage.isTerminal())
        return current;
    return AutoStopSurface{next};
}

AutoStopSurfaceChange change(const AutoStopSurface& from, const AutoStopSurface& to) {
    if (!to.offer)
        return from.offer ? AutoStopSurfaceChange::closed : AutoStopSurfaceChange::unchanged;
    if (from.offer && from.offer->trigger == to.offer->trigger &&
        from.offer->stage == to.offer->stage)
        return AutoStopSurfaceChange::unchanged;
    return to.offer->stage.isTerminal() ? AutoStopSurfaceChange::terminalOpened
                                        : AutoStopSurfaceChange::advisoryOpened;
}

}  // namespace AutoStopSurfaceReducer

namespace AutoStopCountdown {

std::int64_t secondsRemaining(std::int64_t fireAtMs, std::int64_t nowMs) {
    const std::int64_t padded = fireAtMs - nowMs + 999;
    return padded < 0 ? 0 : padded / 1000;
}

std::optional<std::int64_t> secondsRemaining(std::int64_t nowMs, const AutoStopSurface& surface) {
    if (!surface.offer || !surface.offer->stage.isTerminal())
        return std::nullopt;
    return secondsRemaining(surface.offer->stage.fireAtMs, nowMs);
}

bool isDue(std::int64_t nowMs, const AutoStopSurface& surface) {
    return surface.offer && surface.offer->stage.isTerminal() &&
           nowMs >= surface.offer->stage.fireAtMs;
}

}  // namespace AutoStopCountdown

}  // namespace TembraCore
